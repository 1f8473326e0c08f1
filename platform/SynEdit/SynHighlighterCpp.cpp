#include "SynHighlighterCpp.h"

#include <algorithm>
#include <set>

#include <QChar>

#include "SynEdit.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TSynHighlighterAttributes)
KV_CLASS_IMPL(TSynCustomHighlighter)
KV_CLASS_IMPL(TSynCppSyn)

TSynCustomHighlighter::TSynCustomHighlighter(TComponent* AOwner) : TComponent(AOwner) {}

TSynCustomHighlighter::~TSynCustomHighlighter() {
  for (TSynHighlighterAttributes* a : FAttributes) a->Free();
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(const String& AName) {
  TSynHighlighterAttributes* a = TSynHighlighterAttributes::Create(AName);
  a->OnChange = TNotifyEvent(this, &TSynCustomHighlighter::AttributeChanged);
  FAttributes.push_back(a);
  return a;
}

void TSynCustomHighlighter::AddEditor(TComponent* AEditor) {
  if (std::find(FEditors.begin(), FEditors.end(), AEditor) == FEditors.end()) FEditors.push_back(AEditor);
}

void TSynCustomHighlighter::RemoveEditor(TComponent* AEditor) { std::erase(FEditors, AEditor); }

void TSynCustomHighlighter::AttributeChanged(TObject*) {
  for (TComponent* e : FEditors)
    if (auto* edit = dynamic_cast<TSynEdit*>(e)) edit->HighlighterChanged();
}

// ---------------------------------------------------------------------------

namespace {

// Line end states: code, inside a block comment, a directive, a line comment
// or a string that a backslash at the line end carries on to the next line,
// or inside a raw string (KStateRawString plus the index of its delimiter).
enum : int32_t {
  KStateNormal = 0,
  KStateComment = 1,
  KStateDirective = 2,
  KStateLineComment = 3,
  KStateString = 4,
  KStateRawString = 5
};

const std::set<std::u16string>& KeyWords() {
  static const std::set<std::u16string> words = {
      u"alignas", u"alignof", u"asm", u"auto", u"bool", u"break", u"case", u"catch", u"char", u"char16_t",
      u"char32_t", u"char8_t", u"class", u"concept", u"const", u"consteval", u"constexpr", u"constinit",
      u"const_cast", u"continue", u"co_await", u"co_return", u"co_yield", u"decltype", u"default", u"delete",
      u"do", u"double", u"dynamic_cast", u"else", u"enum", u"explicit", u"export", u"extern", u"false", u"float",
      u"for", u"friend", u"goto", u"if", u"inline", u"int", u"long", u"mutable", u"namespace", u"new",
      u"noexcept", u"nullptr", u"operator", u"private", u"protected", u"public", u"register",
      u"reinterpret_cast", u"requires", u"return", u"short", u"signed", u"sizeof", u"static", u"static_assert",
      u"static_cast", u"struct", u"switch", u"template", u"this", u"thread_local", u"throw", u"true", u"try",
      u"typedef", u"typeid", u"typename", u"union", u"unsigned", u"using", u"virtual", u"void", u"volatile",
      u"wchar_t", u"while"};
  return words;
}

bool IsIdentStart(char16_t C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; }
bool IsDigit(char16_t C) { return C >= '0' && C <= '9'; }
bool IsIdent(char16_t C) { return IsIdentStart(C) || IsDigit(C); }
bool IsSpace(char16_t C) { return C == ' ' || C == '\t'; }
bool IsHexDigit(char16_t C) { return IsDigit(C) || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'); }

// The code units of the identifier character at AAt (0: none there). Letters,
// digits and marks of any script belong to identifiers, as the compiler reads
// them; a digit never starts one.
int32_t IdentCharAt(const std::u16string& L, int32_t AAt, bool AStart) {
  const char16_t c = L[size_t(AAt)];
  if (c < 0x80) return (AStart ? IsIdentStart(c) : IsIdent(c)) ? 1 : 0;
  char32_t code = c;
  int32_t width = 1;
  if (QChar::isHighSurrogate(c) && size_t(AAt) + 1 < L.size() && QChar::isLowSurrogate(L[size_t(AAt) + 1])) {
    code = QChar::surrogateToUcs4(c, L[size_t(AAt) + 1]);
    width = 2;
  }
  switch (QChar::category(code)) {
  case QChar::Letter_Uppercase:
  case QChar::Letter_Lowercase:
  case QChar::Letter_Titlecase:
  case QChar::Letter_Modifier:
  case QChar::Letter_Other:
  case QChar::Number_Letter:
    return width;
  case QChar::Mark_NonSpacing:
  case QChar::Mark_SpacingCombining:
  case QChar::Number_DecimalDigit:
  case QChar::Punctuation_Connector:
    return AStart ? 0 : width;
  default:
    return 0;
  }
}

// A raw string's delimiter: at most 16 characters, none of them a blank,
// a parenthesis or a backslash.
bool IsRawDelimiterChar(char16_t C) { return C > ' ' && C < 0x7F && C != '(' && C != ')' && C != '\\'; }
bool IsRawPrefix(const std::u16string& P) { return P == u"R" || P == u"LR" || P == u"uR" || P == u"UR" || P == u"u8R"; }

} // namespace

TSynCppSyn::TSynCppSyn(TComponent* AOwner) : TSynCustomHighlighter(AOwner) {
  FComment = AddAttribute("Comment");
  FDirec = AddAttribute("Preprocessor");
  FKey = AddAttribute("Reserved word");
  FFloat = AddAttribute("Float");
  FNumber = AddAttribute("Number");
  FString = AddAttribute("String");
  FChar = AddAttribute("Character");
  FIdentifier = AddAttribute("Identifier");
  FSymbol = AddAttribute("Symbol");
  FSpace = AddAttribute("Space");
}

int32_t TSynCppSyn::ScanLine(const std::u16string& L, int32_t AState, std::vector<TSynToken>& ATokens) {
  const int32_t n = int32_t(L.size());
  int32_t i = 0;
  auto addRun = [&](int32_t AStart, int32_t AEnd, TSynHighlighterAttributes* A) {
    if (AEnd > AStart) ATokens.push_back({AStart, AEnd - AStart, A});
  };
  // The rest of a block comment that began on an earlier line.
  auto blockComment = [&](int32_t AFrom) {
    const size_t close = L.find(u"*/", size_t(AFrom));
    const int32_t end = close == std::u16string::npos ? n : int32_t(close) + 2;
    addRun(AFrom - (AFrom >= 2 && AState == KStateNormal ? 2 : 0), end, FComment);
    i = end;
    return close == std::u16string::npos;
  };
  // The rest of a raw string from AFrom, ended by ")delimiter\"".
  auto rawString = [&](int32_t AStart, int32_t AFrom, size_t ADelimiter) {
    const size_t close = L.find(u")" + FRawDelimiters[ADelimiter] + u"\"", size_t(AFrom));
    const int32_t end = close == std::u16string::npos ? n : int32_t(close + FRawDelimiters[ADelimiter].size()) + 2;
    addRun(AStart, end, FString);
    i = end;
    return close == std::u16string::npos;
  };
  // A backslash last on the line joins the next line to it.
  const bool spliced = n > 0 && L[size_t(n - 1)] == '\\';
  // The rest of a quoted string or character from AFrom; true when a
  // backslash at the line end carries it on.
  auto quoted = [&](int32_t AStart, int32_t AFrom, char16_t AQuote) {
    i = AFrom;
    bool carried = false;
    while (i < n && L[size_t(i)] != AQuote)
      if (L[size_t(i)] == '\\') {
        carried = i + 1 == n;
        i += 2;
      } else {
        ++i;
      }
    i = std::min(i + 1, n);
    addRun(AStart, i, AQuote == '"' ? FString : FChar);
    return carried;
  };
  if (AState == KStateComment && blockComment(0)) return KStateComment;
  if (AState >= KStateRawString && size_t(AState - KStateRawString) < FRawDelimiters.size() &&
      rawString(0, 0, size_t(AState - KStateRawString)))
    return AState;
  if (AState == KStateLineComment) {
    addRun(0, n, FComment);
    return spliced ? KStateLineComment : KStateNormal;
  }
  if (AState == KStateString && quoted(0, 0, '"')) return KStateString;
  const bool directiveGoesOn = AState == KStateDirective;
  AState = KStateNormal;
  int32_t first = 0;
  while (first < n && IsSpace(L[size_t(first)])) ++first;
  const bool directive = directiveGoesOn || (first < n && L[size_t(first)] == '#' && i <= first);
  bool directiveToEnd = false;
  while (i < n) {
    const int32_t start = i;
    const char16_t c = L[size_t(i)];
    const char16_t next = i + 1 < n ? L[size_t(i + 1)] : 0;
    if (c == '/' && next == '/') {
      addRun(i, n, FComment);
      return spliced ? KStateLineComment : KStateNormal;
    }
    if (c == '/' && next == '*') {
      i += 2;
      if (blockComment(i)) return KStateComment;
      continue;
    }
    if (directive && i >= first) {
      // The directive runs to the line end or a comment; comment marks in
      // a quoted string or character of it ("http://...") start none.
      while (i < n && !(L[size_t(i)] == '/' && i + 1 < n && (L[size_t(i + 1)] == '/' || L[size_t(i + 1)] == '*'))) {
        const char16_t q = L[size_t(i)];
        int32_t close = i + 1;
        if (q == '"' || q == '\'')
          while (close < n && L[size_t(close)] != q) close += L[size_t(close)] == '\\' ? 2 : 1;
        // A quote without its close (don't) is a character as any other.
        i = (q == '"' || q == '\'') && close < n ? close + 1 : i + 1;
      }
      addRun(start, i, FDirec);
      directiveToEnd = i == n;
      continue;
    }
    if (IsSpace(c)) {
      while (i < n && IsSpace(L[size_t(i)])) ++i;
      addRun(start, i, FSpace);
    } else if (c == '"' || c == '\'') {
      if (quoted(start, i + 1, c) && c == '"') return KStateString;
    } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
      bool isFloat = false;
      if (c == '0' && (next == 'x' || next == 'X')) {
        i += 2;
        // Digits, suffixes, and a separator ' between two digits.
        while (i < n && (IsIdent(L[size_t(i)]) ||
                         (L[size_t(i)] == '\'' && IsHexDigit(L[size_t(i - 1)]) && i + 1 < n &&
                          IsHexDigit(L[size_t(i + 1)]))))
          ++i;
      } else {
        while (i < n) {
          const char16_t d = L[size_t(i)];
          if (IsDigit(d) || d == '\'') ++i;
          else if (d == '.') isFloat = true, ++i;
          else if ((d == 'e' || d == 'E') && i + 1 < n &&
                   (IsDigit(L[size_t(i + 1)]) || L[size_t(i + 1)] == '-' || L[size_t(i + 1)] == '+'))
            isFloat = true, i += 2;
          else if (d == 'f' || d == 'F') isFloat = true, ++i;
          else if (IsIdent(d)) ++i; // suffixes u, l, ...
          else break;
        }
      }
      addRun(start, i, isFloat ? FFloat : FNumber);
    } else if (const int32_t w = IdentCharAt(L, i, true)) {
      i += w;
      while (i < n)
        if (const int32_t more = IdentCharAt(L, i, false)) i += more;
        else break;
      const std::u16string word = L.substr(size_t(start), size_t(i - start));
      if (i < n && L[size_t(i)] == '"' && IsRawPrefix(word)) {
        // A raw string: R"delimiter( ... )delimiter", lines apart maybe.
        int32_t open = i + 1;
        while (open < n && open - i - 1 <= 16 && IsRawDelimiterChar(L[size_t(open)])) ++open;
        if (open < n && open - i - 1 <= 16 && L[size_t(open)] == '(') {
          const std::u16string delimiter = L.substr(size_t(i + 1), size_t(open - i - 1));
          auto known = std::find(FRawDelimiters.begin(), FRawDelimiters.end(), delimiter);
          if (known == FRawDelimiters.end()) known = FRawDelimiters.insert(known, delimiter);
          const size_t index = size_t(known - FRawDelimiters.begin());
          if (rawString(start, open + 1, index)) return KStateRawString + int32_t(index);
          continue;
        }
      }
      addRun(start, i, KeyWords().count(word) ? FKey : FIdentifier);
    } else {
      ++i;
      addRun(start, i, FSymbol);
    }
  }
  return directiveToEnd && spliced ? KStateDirective : KStateNormal;
}

} // namespace Korvane
