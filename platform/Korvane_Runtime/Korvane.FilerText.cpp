/*
 * Translates the text form of an object tree into its binary stream form in a single pass.
 * ObjectTextToBinary writes the signature, then a recursive descent parser walks the text and
 * sends each piece to the TWriter as soon as it is read, so no tree is built in between. Object,
 * Property and Value call each other for nested content and share one position and one depth
 * counter. The order of writer calls is the stream layout, so moving a call changes the output.
 * Bad syntax raises EParserError with a line number.
 */
#include <cctype>
#include <cstring>

#include "Korvane.Filer.h"
#include "System.SysUtils.h"

namespace Korvane {

namespace {

// A small scanner over the text form: identifiers, numbers, strings, symbols.
class TTextParser {
public:
  TTextParser(const String& AText, TWriter* AWriter) : FText(AText), FWriter(AWriter) {}

  void Object() {
    // The guard comes first because Object calls itself, so the depth bound also limits the use of
    // the stack.
    TNesting nesting(this);
    ExpectWord("object");
    String first = Identifier();
    String name, cls;
    // The class comes after the name in the text but before it in the stream: "object Button1:
    // TButton" writes TButton, then Button1. With no colon the single word is the class and the
    // name is written empty.
    if (Skip(':')) {
      name = first;
      cls = Identifier();
    } else {
      cls = first;
    }
    FWriter->WriteStr(Name(cls));
    FWriter->WriteStr(Name(name));
    // Properties must precede nested objects. Once a nested object has been read, only another one
    // or "end" is accepted.
    while (!PeekWord("end") && !PeekWord("object")) {
      if (AtEnd()) Fail("'end' expected");
      Property();
    }
    // Closes the property list; the second WriteListEnd below closes the list of nested objects,
    // and is written even when there are none.
    FWriter->WriteListEnd();
    while (PeekWord("object")) Object();
    ExpectWord("end");
    FWriter->WriteListEnd();
  }

  void Property() {
    String name = Identifier();
    while (Skip('.')) name += "." + Identifier();
    Expect('=');
    FWriter->WritePropName(Name(name));
    Value();
  }

  void Value() {
    SkipBlanks();
    char c = Peek();
    if (c == '\'' || c == '#') {
      FWriter->WriteString(StringValue());
    } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
      Number();
    } else if (c == '[') {
      ++FPos;
      FWriter->WriteValue(vaSet);
      SkipBlanks();
      while (Peek() != ']') {
        FWriter->WriteStr(Name(Identifier()));
        SkipBlanks();
        if (!Skip(',')) break;
      }
      Expect(']');
      // The empty name ends the set, so [akLeft, akTop] is written as akLeft, akTop and "", and []
      // as "" alone.
      FWriter->WriteStr("");
    } else if (c == '{') {
      ++FPos;
      TBytes data;
      String hex;
      // Blanks are skipped before each digit, so line breaks may fall anywhere, even within a
      // pair. {0A FF} gives the bytes 10 and 255.
      for (SkipBlanks(); Peek() != '}'; SkipBlanks()) {
        if (AtEnd()) Fail("'}' expected");
        hex += FText[FPos++];
        if (hex.size() == 2) {
          // Both characters are checked first because std::stoi alone would take "+1", or stop
          // early at "1g" without an error.
          if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
            Fail("Invalid binary value");
          data.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
          hex.clear();
        }
      }
      // A digit left over means an odd number of them.
      if (!hex.empty()) Fail("Invalid binary value");
      ++FPos;
      FWriter->WriteBinary(data);
    } else if (c == '<') {
      TNesting nesting(this);
      ++FPos;
      FWriter->WriteCollection();
      while (PeekWord("item")) {
        ExpectWord("item");
        FWriter->WriteListBegin();
        while (!PeekWord("end")) {
          if (AtEnd()) Fail("'end' expected");
          Property();
        }
        ExpectWord("end");
        FWriter->WriteListEnd();
      }
      Expect('>');
      FWriter->WriteListEnd();
    } else if (c == '(') {
      TNesting nesting(this);
      ++FPos;
      FWriter->WriteListBegin();
      // List values have no separator but blanks; each may itself be a list or collection.
      for (SkipBlanks(); Peek() != ')'; SkipBlanks()) {
        if (AtEnd()) Fail("')' expected");
        Value();
      }
      ++FPos;
      FWriter->WriteListEnd();
    } else {
      // A reference to a component of another owner names the path to it.
      String ident = Identifier();
      // No blanks are skipped here, so a dot must touch the word before it, unlike in a property
      // name.
      while (Peek() == '.') {
        ++FPos;
        ident += "." + Identifier();
      }
      FWriter->WriteIdent(Name(ident));
    }
  }

  void End() {
    SkipBlanks();
    if (!AtEnd()) Fail("End of text expected");
  }

private:
  // One level of objects, collections or lists; the stream's bound applies.
  class TNesting {
  public:
    explicit TNesting(TTextParser* AParser) : FParser(AParser) {
      // Checked before counting: when Fail throws here the destructor does not run, so the depth
      // must not have been raised yet.
      if (FParser->FDepth >= MaxStreamNesting) FParser->Fail(Format("Nested deeper than %d levels", {MaxStreamNesting}));
      ++FParser->FDepth;
    }
    ~TNesting() { --FParser->FDepth; }
    // A copy would lower the depth twice.
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

  private:
    TTextParser* FParser;
  };

  bool AtEnd() const { return FPos >= FText.size(); }
  // The null character stands for the end, so callers can compare with a symbol without a bounds
  // check.
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
  [[noreturn]] void Fail(const String& AWhat) {
    int32_t line = 1;
    // Counts the line breaks before FPos. CR LF counts once, at its LF, and a lone CR counts as a
    // break too.
    for (size_t i = 0; i < FPos && i < FText.size(); ++i)
      if (FText[i] == '\n' || (FText[i] == '\r' && (i + 1 >= FText.size() || FText[i + 1] != '\n'))) ++line;
    throw EParserError(Format("%s on line %d", {AWhat, line}));
  }
  void SkipBlanks() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
  }
  bool Skip(char C) {
    SkipBlanks();
    if (Peek() != C) return false;
    ++FPos;
    return true;
  }
  // A name as the stream holds it, after a length byte: at most 255 bytes.
  const String& Name(const String& AName) {
    // The argument itself is returned, so a temporary passed in must be used within the same
    // expression.
    if (AName.size() > 255) Fail(Format("Name '%s...' is longer than 255 bytes", {AName.substr(0, 32)}));
    return AName;
  }
  void Expect(char C) {
    if (!Skip(C)) Fail(Format("'%s' expected", {String(1, C)}));
  }
  String Identifier() {
    SkipBlanks();
    size_t start = FPos;
    while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_')) ++FPos;
    if (start == FPos || std::isdigit(static_cast<unsigned char>(FText[start]))) Fail("Identifier expected");
    return FText.substr(start, FPos - start);
  }
  bool PeekWord(const char* AWord) {
    SkipBlanks();
    size_t n = std::strlen(AWord);
    if (FText.size() - FPos < n || !SameText(FText.substr(FPos, n), AWord)) return false;
    // The word must end here, so that "ending" is not taken for "end".
    return FPos + n == FText.size() ||
           !(std::isalnum(static_cast<unsigned char>(FText[FPos + n])) || FText[FPos + n] == '_');
  }
  void ExpectWord(const char* AWord) {
    if (!PeekWord(AWord)) Fail(Format("'%s' expected", {String(AWord)}));
    FPos += std::strlen(AWord);
  }
  // 'text' parts with '' for a quote, #nnn character codes (UTF-8 encoded),
  // joined where they touch or across a "+".
  // Codes are UTF-16 units: a high surrogate and the low one after it (also
  // over a "+") are one character; an unpaired one is U+FFFD.
  String StringValue() {
    String result;
    char32_t high = 0; // a high surrogate waiting for its low one
    auto flushHigh = [&] {
      if (high) AppendUTF8(result, 0xFFFD);
      high = 0;
    };
    for (;;) {
      char c = Peek();
      if (c == '\'') {
        flushHigh();
        ++FPos;
        for (;;) {
          if (AtEnd() || FText[FPos] == '\n' || FText[FPos] == '\r') Fail("Unterminated string");
          if (FText[FPos] == '\'') {
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              result += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          result += FText[FPos++];
        }
      } else if (c == '#') {
        ++FPos;
        size_t start = FPos;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) ++FPos;
        // Seven digits are enough for 0x10FFFF (1114111) and keep std::stol from overflowing.
        if (start == FPos || FPos - start > 7) Fail("Invalid character code");
        long code = std::stol(FText.substr(start, FPos - start));
        if (code > 0x10FFFF) Fail("Invalid character code");
        if (code >= 0xDC00 && code <= 0xDFFF && high) {
          // For example #55357#56832 is D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
          AppendUTF8(result, 0x10000 + ((high - 0xD800) << 10) + (static_cast<char32_t>(code) - 0xDC00));
          high = 0;
        } else {
          flushHigh();
          if (code >= 0xD800 && code <= 0xDBFF) high = static_cast<char32_t>(code);
          else AppendUTF8(result, static_cast<char32_t>(code));
        }
      } else {
        flushHigh();
        return result;
      }
      // Parts that touch are one string; a "+" between parts continues it
      // over lines. A part set apart by blanks alone is the next value (the
      // next line of a list of strings).
      if (Peek() == '\'' || Peek() == '#') continue;
      // In a list, 'a' 'b' is two strings while 'a' + 'b' is one. Without a "+" the position goes
      // back to just after the last part.
      size_t save = FPos;
      SkipBlanks();
      if (Peek() == '+') {
        const size_t plus = ++FPos;
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') {
          FPos = plus; // the line of the "+"
          Fail("String expected after '+'");
        }
      } else {
        FPos = save;
        flushHigh();
        return result;
      }
    }
  }
  void Number() {
    size_t start = FPos;
    if (Peek() == '-' || Peek() == '+') ++FPos;
    bool isFloat = false;
    while (!AtEnd()) {
      // The scan is loose: 1.2.3 is gathered whole and left to the conversion below to judge.
      char c = FText[FPos];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        ++FPos;
      } else if (c == '.' || c == 'e' || c == 'E') {
        isFloat = true;
        ++FPos;
        if ((c == 'e' || c == 'E') && (Peek() == '-' || Peek() == '+')) ++FPos;
      } else {
        break;
      }
    }
    String text = FText.substr(start, FPos - start);
    // Older files mark a float's type by a letter after it: s Single, d date,
    // c currency (given in ten-thousandths), f Extended.
    char type = 0;
    // The letter counts only when no identifier character follows it.
    if (FPos < FText.size() && std::strchr("sSdDcCfF", FText[FPos]) &&
        !(FPos + 1 < FText.size() && IsIdentChar(FText[FPos + 1])))
      type = static_cast<char>(std::tolower(static_cast<unsigned char>(FText[FPos++])));
    double value = 0;
    try {
      TFormatSettings settings;
      // The text form uses a point whatever the system's own separator is.
      settings.DecimalSeparator = '.';
      // Plain integers skip the double, which would lose digits beyond 2^53.
      if (!isFloat && !type) {
        FWriter->WriteInteger(StrToInt64(text));
        return;
      }
      value = StrToFloat(text, settings);
    } catch (const EConvertError&) {
      Fail("Invalid number '" + text + "'");
    }
    switch (type) {
    case 's':
      // Checked before the cast, since converting a double outside float's range is undefined.
      if (!SingleInRange(value)) Fail("Number '" + text + "' is out of the range of Single");
      FWriter->WriteSingle(static_cast<float>(value));
      break;
    // 15000c is written as 1.5.
    case 'c': FWriter->WriteDouble(value / 10000); break;
    case 'd': FWriter->WriteDouble(value); break;
    // Reached without a letter and with f.
    default: FWriter->WriteFloat(value);
    }
  }
  static bool IsIdentChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

  // Held by reference: the text must outlive the parser.
  const String& FText;
  TWriter* FWriter;
  size_t FPos = 0;
  int32_t FDepth = 0;
};

} // namespace

void ObjectTextToBinary(const String& AText, TStream* AOutput) {
  TWriter* writer = TWriter::Create(AOutput);
  try {
    writer->WriteSignature();
    TTextParser parser(AText, writer);
    parser.Object();
    // Only blanks may follow the root object.
    parser.End();
  } catch (...) {
    // The writer is freed on failure too, before the error goes on to the caller; nothing here
    // rolls AOutput back.
    writer->Free();
    throw;
  }
  writer->Free();
}

} // namespace Korvane
