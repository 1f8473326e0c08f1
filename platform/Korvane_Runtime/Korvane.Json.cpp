#include "Korvane.Json.h"
#include "Korvane.JsonMembers.h"
#include "Korvane.Sanitizers.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// The wide whitespace skip reads whole 16-byte groups within a page, past the
// end of the text's allocation; the sanitizers rightly see that as touching
// memory that is not the text's, so their builds skip byte by byte.
#if defined(KV_ASAN) || defined(KV_TSAN)
#define KV_JSON_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define KV_JSON_SANITIZED 1
#endif
#endif
#if defined(__SSE2__) && !defined(KV_JSON_SANITIZED)
#include <emmintrin.h>
#define KV_JSON_SSE2 1
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "Korvane.Filer.h"
#include "Korvane.SafeFile.h"
#include "System.SysUtils.h"

namespace Korvane {

// The exceptions of Korvane.Json.h.
KV_EXCEPTION_IMPL(EJsonParseError)

namespace {

using rapidjson::Document;
using rapidjson::SizeType;
using rapidjson::Value;
using TDoc = std::shared_ptr<Document>;

// Deeper documents are refused before parsing: writing and reading them walk recursively.
constexpr int32_t MaxNesting = MaxStreamNesting;

// A text as documents hold and write it: UTF-8 as it is; any other with each
// byte that begins no valid UTF-8 sequence replaced by U+FFFD, as NextUTF8
// reads it. Bytes that are no UTF-8 written into a file would make the whole
// file read as Windows-1252 (and the text of every other string change).
class TWrittenText {
public:
  explicit TWrittenText(std::string_view AText) : FText(AText) {
    for (size_t i = 0; i < AText.size();) {
      if (i + 8 <= AText.size()) { // eight ASCII bytes at once, the common case
        uint64_t eight;
        std::memcpy(&eight, AText.data() + i, 8);
        if ((eight & 0x8080808080808080u) == 0) {
          i += 8;
          continue;
        }
      }
      if (static_cast<unsigned char>(AText[i]) < 0x80) {
        ++i;
        continue;
      }
      const size_t at = i;
      if (NextUTF8(AText, i) == 0xFFFD && i == at + 1) { // a byte that begins no sequence
        FFixed.reserve(AText.size() + 8);
        FFixed.assign(AText.data(), at);
        for (i = at; i < AText.size();) AppendUTF8(FFixed, NextUTF8(AText, i));
        FText = FFixed;
        break;
      }
    }
  }
  TWrittenText(const TWrittenText&) = delete;
  TWrittenText& operator=(const TWrittenText&) = delete;
  const char* data() const noexcept { return FText.data(); }
  SizeType size() const noexcept { return static_cast<SizeType>(FText.size()); }
  std::string_view View() const noexcept { return FText; }

private:
  std::string_view FText;
  String FFixed;
};

Value MakeString(const String& AText, Document::AllocatorType& AAlloc) {
  const TWrittenText text(AText);
  return Value(text.data(), text.size(), AAlloc);
}

String ToStr(const Value& AValue) { return String(AValue.GetString(), AValue.GetStringLength()); }

const char* KindName(const Value& AValue) {
  switch (AValue.GetType()) {
  case rapidjson::kNullType: return "null";
  case rapidjson::kFalseType:
  case rapidjson::kTrueType: return "a Boolean";
  case rapidjson::kObjectType: return "an object";
  case rapidjson::kArrayType: return "an array";
  case rapidjson::kStringType: return "a string";
  case rapidjson::kNumberType: return "a number";
  }
  return "?";
}

[[noreturn]] void RaiseType(const String& APath, const Value& AValue, const char* AExpected) {
  throw EReadError("JSON member " + APath + " is " + KindName(AValue) + ", " + AExpected + " was expected");
}

bool SameValue(const Value& A, const Value& B) {
  if (A.GetType() != B.GetType()) return false;
  switch (A.GetType()) {
  case rapidjson::kNumberType:
    if (A.IsDouble() || B.IsDouble()) return A.GetDouble() == B.GetDouble();
    if (A.IsInt64() && B.IsInt64()) return A.GetInt64() == B.GetInt64();
    return A.IsUint64() && B.IsUint64() && A.GetUint64() == B.GetUint64();
  case rapidjson::kStringType:
    return A.GetStringLength() == B.GetStringLength() &&
           std::memcmp(A.GetString(), B.GetString(), A.GetStringLength()) == 0;
  case rapidjson::kArrayType:
    if (A.Size() != B.Size()) return false;
    for (SizeType i = 0; i < A.Size(); ++i)
      if (!SameValue(A[i], B[i])) return false;
    return true;
  case rapidjson::kObjectType: {
    if (A.MemberCount() != B.MemberCount()) return false;
    for (auto a = A.MemberBegin(), b = B.MemberBegin(); a != A.MemberEnd(); ++a, ++b)
      if (!SameValue(a->name, b->name) || !SameValue(a->value, b->value)) return false;
    return true;
  }
  default: return true;
  }
}

double NumberOrSpecial(const Value& AValue, const String& APath) {
  if (AValue.IsNumber()) return AValue.GetDouble();
  if (AValue.IsString()) {
    String s = ToStr(AValue);
    if (s == "NaN") return std::nan("");
    if (s == "INF") return HUGE_VAL;
    if (s == "-INF") return -HUGE_VAL;
  }
  RaiseType(APath, AValue, "a number");
}

// Whether a number that does not fit a double is too small rather than too
// large: the decimal exponent of its first non-zero digit is negative.
bool NumberUnderflows(const char* AText, const char* AEnd) {
  const char* p = AText;
  if (p < AEnd && *p == '-') ++p;
  int64_t lead = 0;
  bool found = false;
  const char* intStart = p;
  while (p < AEnd && *p >= '0' && *p <= '9') ++p;
  for (const char* q = intStart; q < p && !found; ++q)
    if (*q != '0') {
      lead = p - q - 1;
      found = true;
    }
  if (p < AEnd && *p == '.') {
    const char* fracStart = ++p;
    while (p < AEnd && *p >= '0' && *p <= '9') ++p;
    for (const char* q = fracStart; q < p && !found; ++q)
      if (*q != '0') {
        lead = -(q - fracStart) - 1;
        found = true;
      }
  }
  if (!found) return true;
  int64_t exponent = 0;
  if (p < AEnd && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p < AEnd && *p == '-';
    if (p < AEnd && (*p == '+' || *p == '-')) ++p;
    for (; p < AEnd && *p >= '0' && *p <= '9'; ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1000000000);
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

// Passes RapidJSON's events to the document, but for numbers: those arrive as
// their text (RapidJSON's own full-precision conversion reads outside its
// table of powers for some long numbers with large exponents, and misreads
// some long fractions) and are converted here, correctly rounded, into the
// kinds RapidJSON would give: Int, Uint, Int64, Uint64 while the integer fits,
// else Double; too small a value reads as a signed zero, too large one fails.
//
// Objects and arrays nest at most MaxNesting deep: the feeder stops the parse
// at the first bracket past it (RapidJSON recurses per level), so a deeper
// text fails before it is read any further.
struct TDocumentFeeder {
  // A surrogate code point in UTF-8 form (ED A0..BF xx): what RapidJSON makes
  // of the escape of a low surrogate (DC00..DFFF) that no high surrogate
  // precedes (a lone high one it refuses). Such bytes are no UTF-8; written
  // into a diagram file they would make the whole file read as Windows-1252.
  static bool HasSurrogate(const char* s, SizeType n) {
    for (SizeType i = 0; i + 1 < n; ++i)
      if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0) return true;
    return false;
  }
  // The text with each such code point replaced by U+FFFD (as AppendUTF8
  // replaces one), which is as long.
  static std::string WithoutSurrogates(const char* s, SizeType n) {
    std::string text(s, n);
    for (size_t i = 0; i + 2 < text.size(); ++i)
      if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0)
        text.replace(i, 3, "\xEF\xBF\xBD");
    return text;
  }

  Document& Doc;
  rapidjson::ParseErrorCode Error = rapidjson::kParseErrorNone;
  int32_t Depth = 0;
  bool TooDeep = false;

  bool Null() { return Doc.Null(); }
  bool Bool(bool b) { return Doc.Bool(b); }
  bool Int(int i) { return Doc.Int(i); }
  bool Uint(unsigned u) { return Doc.Uint(u); }
  bool Int64(int64_t i) { return Doc.Int64(i); }
  bool Uint64(uint64_t u) { return Doc.Uint64(u); }
  bool Double(double d) { return Doc.Double(d); }
  bool String(const char* s, SizeType n, bool copy) {
    if (!HasSurrogate(s, n)) return Doc.String(s, n, copy);
    const std::string text = WithoutSurrogates(s, n);
    return Doc.String(text.data(), n, true);
  }
  bool StartObject() { return Enter() && Doc.StartObject(); }
  bool Key(const char* s, SizeType n, bool copy) {
    if (!HasSurrogate(s, n)) return Doc.Key(s, n, copy);
    const std::string text = WithoutSurrogates(s, n);
    return Doc.Key(text.data(), n, true);
  }
  bool EndObject(SizeType n) { return --Depth, Doc.EndObject(n); }
  bool StartArray() { return Enter() && Doc.StartArray(); }
  bool EndArray(SizeType n) { return --Depth, Doc.EndArray(n); }
  bool Enter() {
    if (++Depth <= MaxNesting) return true;
    TooDeep = true;
    return false;
  }

  bool RawNumber(const char* s, SizeType n, bool) {
    const char* end = s + n;
    if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
      // Up to 18 digits fit without overflow: the usual case, read here.
      const bool negative = *s == '-';
      if (const char* p = s + negative; p < end && end - p <= 18) {
        uint64_t v = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint64_t(*p - '0');
        if (p == end) {
          if (negative) {
            const int64_t i = -int64_t(v);
            return i >= std::numeric_limits<int32_t>::min() ? Doc.Int(int32_t(i)) : Doc.Int64(i);
          }
          return v <= std::numeric_limits<uint32_t>::max() ? Doc.Uint(uint32_t(v)) : Doc.Uint64(v);
        }
      }
      if (*s == '-') {
        int64_t v = 0;
        auto [at, ec] = std::from_chars(s, end, v);
        if (ec == std::errc() && at == end)
          return v >= std::numeric_limits<int32_t>::min() ? Doc.Int(int32_t(v)) : Doc.Int64(v);
      } else {
        uint64_t v = 0;
        auto [at, ec] = std::from_chars(s, end, v);
        if (ec == std::errc() && at == end)
          return v <= std::numeric_limits<uint32_t>::max() ? Doc.Uint(uint32_t(v)) : Doc.Uint64(v);
      }
    }
    double d = 0;
    auto [at, ec] = std::from_chars(s, end, d);
    if (ec == std::errc() && at == end && std::isfinite(d)) return Doc.Double(d);
    if (at == end && (ec == std::errc() || ec == std::errc::result_out_of_range) && NumberUnderflows(s, end))
      return Doc.Double(*s == '-' ? -0.0 : 0.0);
    Error = rapidjson::kParseErrorNumberTooBig;
    return false;
  }
};

// The text being parsed, as RapidJSON reads an input stream: up to the null
// character that ends it.
struct TTextStream {
  using Ch = char;
  explicit TTextStream(const char* AText) : Src(AText), Head(AText) {}
  Ch Peek() const { return *Src; }
  Ch Take() { return *Src++; }
  size_t Tell() const { return static_cast<size_t>(Src - Head); }
  Ch* PutBegin() { return nullptr; } // never written (the parse is not in place)
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }
  const Ch* Src;
  const Ch* Head;
};

bool IsJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// RapidJSON's reader finds this by argument-dependent look-up: skips the
// whitespace (mostly the indentation of a written document) 16 bytes at a
// time. Loads stay within the page of the current byte, so none reads
// memory that may not be there; the null character at the end stops it.
void SkipWhitespace(TTextStream& AStream) {
  const char* p = AStream.Src;
#ifdef KV_JSON_SSE2
  if (IsJsonSpace(*p)) {
    const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  tab = _mm_set1_epi8('\t');
    for (;;) {
      if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 16) { // near the end of a page: one byte
        if (!IsJsonSpace(*p)) break;
        ++p;
        continue;
      }
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(s, space), _mm_cmpeq_epi8(s, lf)),
                                      _mm_or_si128(_mm_cmpeq_epi8(s, cr), _mm_cmpeq_epi8(s, tab)));
      const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & 0xFFFFu;
      if (other) {
        p += std::countr_zero(other);
        break;
      }
      p += 16;
    }
  }
#else
  while (IsJsonSpace(*p)) ++p;
#endif
  AStream.Src = p;
}

// Parses AText, which a null character ends (as the end of a String does),
// into ADoc; the result tells the failure and where it lies (ATooDeep: the
// text nests deeper than MaxNesting). A null character inside the text ends
// it as the end does.
rapidjson::ParseResult ParseDocument(Document& ADoc, const char* AText, bool& ATooDeep) {
  rapidjson::ParseResult result;
  auto feed = [&](Document& ADocument) {
    TDocumentFeeder feeder{ADocument};
    TTextStream input(AText);
    rapidjson::Reader reader;
    result = reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(input, feeder);
    if (result.IsError() && feeder.Error != rapidjson::kParseErrorNone) result.Set(feeder.Error, result.Offset());
    ATooDeep = feeder.TooDeep;
    return !result.IsError();
  };
  ADoc.Populate(feed);
  return result;
}

class TJsonElement : public TInterfacedObject, public IJsonElement {
  KV_CLASS_INLINE(TJsonElement, TInterfacedObject, IJsonElement)
public:
  TJsonElement(TDoc ADoc, Value* AValue) : FDoc(std::move(ADoc)), FValue(AValue) {}

  TJsonKind Kind() override { return detail::JsonKindOf(*FValue); }
  String ToJson(bool AIndented) override {
    rapidjson::StringBuffer buffer;
    if (AIndented) {
      rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
      writer.SetIndent(' ', 2);
      FValue->Accept(writer);
    } else {
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      FValue->Accept(writer);
    }
    return String(buffer.GetString(), buffer.GetSize());
  }
  bool Equals(IJsonElement* AOther) override {
    auto* other = dynamic_cast<TJsonElement*>(InterfaceToObject(AOther));
    return other && SameValue(*FValue, *other->FValue);
  }
  String AsString() override {
    if (!FValue->IsString()) RaiseType("$", *FValue, "a string");
    return ToStr(*FValue);
  }
  double AsNumber() override { return NumberOrSpecial(*FValue, "$"); }
  bool AsBoolean() override {
    if (!FValue->IsBool()) RaiseType("$", *FValue, "a Boolean");
    return FValue->GetBool();
  }
  int32_t Count() override {
    if (FValue->IsObject()) return static_cast<int32_t>(FValue->MemberCount());
    if (FValue->IsArray()) return static_cast<int32_t>(FValue->Size());
    return 0;
  }
  String MemberName(int32_t AIndex) override {
    CheckIndex(AIndex, true);
    return ToStr((FValue->MemberBegin() + AIndex)->name);
  }
  Ref<IJsonElement> Item(int32_t AIndex) override {
    CheckIndex(AIndex, false);
    Value* v = FValue->IsObject() ? &(FValue->MemberBegin() + AIndex)->value : &(*FValue)[static_cast<SizeType>(AIndex)];
    return Ref<IJsonElement>(TJsonElement::Create(FDoc, v));
  }
  Ref<IJsonElement> Find(const String& AName) override {
    if (!FValue->IsObject()) return {};
    for (Value::MemberIterator m = FValue->MemberBegin(), e = FValue->MemberEnd(); m < e; ++m)
      if (ToStr(m->name) == AName) return Ref<IJsonElement>(TJsonElement::Create(FDoc, &m->value));
    return {};
  }
  void AddMember(const String& AName, IJsonElement* AValue) override {
    if (!FValue->IsObject()) throw EInvalidOperation("Members can only be added to a JSON object");
    auto* other = dynamic_cast<TJsonElement*>(InterfaceToObject(AValue));
    if (!other) throw EArgumentNilException();
    auto& alloc = FDoc->GetAllocator();
    Value copy(*other->FValue, alloc);
    FValue->AddMember(MakeString(AName, alloc), copy, alloc);
  }

  const TDoc& Doc() const { return FDoc; }
  Value* Raw() const { return FValue; }

private:
  void CheckIndex(int32_t AIndex, bool AObjectOnly) {
    if ((AObjectOnly && !FValue->IsObject()) || AIndex < 0 || AIndex >= Count())
      throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  }
  TDoc FDoc;
  Value* FValue;
};

TJsonElement* AsElement(IJsonElement* AElement) {
  auto* e = AElement ? dynamic_cast<TJsonElement*>(InterfaceToObject(AElement)) : nullptr;
  if (!e) throw EArgumentNilException();
  return e;
}

class TJsonArrayWriter;

// The member or element a reusing writer's next one stands beside: of the
// kind asked for, else none.
const Value* PreviousOfKind(const Value* AValue, rapidjson::Type AType) {
  return AValue && AValue->GetType() == AType ? AValue : nullptr;
}

class TJsonWriter : public TInterfacedObject, public IWriter {
  KV_CLASS_INLINE(TJsonWriter, TInterfacedObject, IWriter)
public:
  // APrevious: the object this one is written beside (a reusing writer's), or nullptr.
  TJsonWriter(TDoc ADoc, Value* AObject, const Value* APrevious = nullptr)
      : FDoc(std::move(ADoc)), FObject(AObject), FPrevious(APrevious) {}

  void WriteString(const String& AName, const String& AValue) override { Add(AName, MakeString(AValue, Alloc())); }
  void WriteInteger(const String& AName, int64_t AValue) override { Add(AName, Value(AValue)); }
  void WriteNumber(const String& AName, double AValue) override { Add(AName, Number(AValue, Alloc())); }
  void WriteBoolean(const String& AName, bool AValue) override { Add(AName, Value(AValue)); }
  void WriteBinary(const String& AName, const TBytes& AValue) override { WriteString(AName, EncodeBase64(AValue)); }
  void WriteNull(const String& AName) override { Add(AName, Value()); }
  void WriteObject(const String& AName, const TObjectWriteProc& AProc) override {
    const Value* previous = PreviousMember(AName, rapidjson::kObjectType);
    Value* v = Add(AName, Value(rapidjson::kObjectType));
    Ref<IWriter> nested(TJsonWriter::Create(FDoc, v, previous));
    AProc(nested.Get());
  }
  void WriteArray(const String& AName, const TArrayWriteProc& AProc) override;
  Ref<IJsonElement> Element() override { return Ref<IJsonElement>(TJsonElement::Create(FDoc, FObject)); }
  void KeepPrevious(TDoc APreviousDoc) { FPreviousDoc = std::move(APreviousDoc); }

  static Value Number(double AValue, Document::AllocatorType& AAlloc) {
    if (std::isnan(AValue)) return Value("NaN", AAlloc);
    if (std::isinf(AValue)) return Value(AValue > 0 ? "INF" : "-INF", AAlloc);
    return Value(AValue);
  }

private:
  Document::AllocatorType& Alloc() { return FDoc->GetAllocator(); }
  // The new member's value; stays valid while no member is added to this object.
  Value* Add(const String& AName, Value&& AValue) {
    FObject->AddMember(MakeString(AName, Alloc()), AValue, Alloc());
    return &(FObject->MemberEnd() - 1)->value;
  }
  // The previous object's member at the place of the next one, when it has this name and kind.
  const Value* PreviousMember(const String& AName, rapidjson::Type AType) const {
    if (!FPrevious) return nullptr;
    const SizeType at = FObject->MemberCount();
    if (at >= FPrevious->MemberCount()) return nullptr;
    const auto& m = FPrevious->MemberBegin()[at];
    if (m.name.GetStringLength() != AName.size() || std::memcmp(m.name.GetString(), AName.data(), AName.size()) != 0)
      return nullptr;
    return PreviousOfKind(&m.value, AType);
  }
  TDoc FDoc;
  Value* FObject;
  const Value* FPrevious;
  TDoc FPreviousDoc;
};

// Compares what it is given with an expected object or array, member by
// member or element by element, writing nothing. Strict: numbers match only
// in the same form (a double, bit for bit, or an integer), so a copy of the
// expected value is the value a writer would have made; otherwise as the
// elements' equality compares. After the first difference it asks for nothing
// more (nested procedures are not run).
class TJsonCompareWriter final : public TInterfacedObject, public IWriter, public IArrayWriter {
  KV_CLASS_INLINE(TJsonCompareWriter, TInterfacedObject, IWriter, IArrayWriter)
public:
  struct TState {
    bool Strict = false;
    bool Differs = false;
    bool AskedForElement = false; // the written document was asked for: not answered by comparing
  };
  TJsonCompareWriter(const Value* AExpected, TState* AState) : FExpected(AExpected), FState(AState) {}

  // Runs AProc over a comparer of AExpected (an object); true when it wrote exactly AExpected.
  // AAsked: set when AProc asked for the written document (the answer is then false).
  static bool SameObject(const Value& AExpected, const TObjectWriteProc& AProc, bool AStrict, bool* AAsked = nullptr) {
    TState state{AStrict, false, false};
    Ref<TJsonCompareWriter> writer(TJsonCompareWriter::Create(&AExpected, &state));
    AProc(static_cast<IWriter*>(writer.Get()));
    if (AAsked) *AAsked = state.AskedForElement;
    return writer->Complete();
  }

  void WriteString(const String& AName, const String& AValue) override {
    const TWrittenText text(AValue);
    Match(NextMember(AName), Value(rapidjson::StringRef(text.data(), text.size())));
  }
  void WriteInteger(const String& AName, int64_t AValue) override { Match(NextMember(AName), Value(AValue)); }
  void WriteNumber(const String& AName, double AValue) override { Match(NextMember(AName), Number(AValue)); }
  void WriteBoolean(const String& AName, bool AValue) override { Match(NextMember(AName), Value(AValue)); }
  void WriteBinary(const String& AName, const TBytes& AValue) override { WriteString(AName, EncodeBase64(AValue)); }
  void WriteNull(const String& AName) override { Match(NextMember(AName), Value()); }
  void WriteObject(const String& AName, const TObjectWriteProc& AProc) override {
    Nest(NextMember(AName), rapidjson::kObjectType, [&](TJsonCompareWriter* W) { AProc(static_cast<IWriter*>(W)); });
  }
  void WriteArray(const String& AName, const TArrayWriteProc& AProc) override {
    Nest(NextMember(AName), rapidjson::kArrayType, [&](TJsonCompareWriter* W) { AProc(static_cast<IArrayWriter*>(W)); });
  }
  // Nothing is written here: a procedure that asks for the document is taken as writing another.
  Ref<IJsonElement> Element() override {
    FState->Differs = FState->AskedForElement = true;
    return TJson::NewObject();
  }
  void AddObject(const TObjectWriteProc& AProc) override {
    Nest(NextElement(), rapidjson::kObjectType, [&](TJsonCompareWriter* W) { AProc(static_cast<IWriter*>(W)); });
  }
  void AddString(const String& AValue) override {
    const TWrittenText text(AValue);
    Match(NextElement(), Value(rapidjson::StringRef(text.data(), text.size())));
  }
  void AddNumber(double AValue) override { Match(NextElement(), Number(AValue)); }
  // The expected element here counts as met, when it is an object.
  bool SkipObject() {
    if (FState->Differs || !FExpected->IsArray() || FIndex >= FExpected->Size() || !(*FExpected)[FIndex].IsObject())
      return false;
    ++FIndex;
    return true;
  }

  // Whether everything expected was met and nothing else.
  bool Complete() const {
    if (FState->Differs) return false;
    return FIndex == (FExpected->IsObject() ? FExpected->MemberCount() : FExpected->Size());
  }

private:
  static Value Number(double AValue) {
    if (std::isnan(AValue)) return Value(rapidjson::StringRef("NaN"));
    if (std::isinf(AValue)) return Value(rapidjson::StringRef(AValue > 0 ? "INF" : "-INF"));
    return Value(AValue);
  }
  const Value* NextMember(const String& AName) {
    if (FState->Differs) return nullptr;
    if (!FExpected->IsObject() || FIndex >= FExpected->MemberCount()) return Differ();
    const auto& m = FExpected->MemberBegin()[FIndex++];
    const TWrittenText name(AName);
    if (std::string_view(m.name.GetString(), m.name.GetStringLength()) != name.View()) return Differ();
    return &m.value;
  }
  const Value* NextElement() {
    if (FState->Differs) return nullptr;
    if (!FExpected->IsArray() || FIndex >= FExpected->Size()) return Differ();
    return &(*FExpected)[FIndex++];
  }
  const Value* Differ() {
    FState->Differs = true;
    return nullptr;
  }
  void Match(const Value* AExpected, const Value& AValue) {
    if (!AExpected) return;
    if (FState->Strict && AValue.IsNumber() && AExpected->IsNumber()) {
      if (AValue.IsDouble() != AExpected->IsDouble()) {
        Differ();
        return;
      }
      if (AValue.IsDouble()) {
        const double a = AValue.GetDouble(), b = AExpected->GetDouble();
        if (std::memcmp(&a, &b, sizeof a) != 0) Differ();
        return;
      }
    }
    if (!SameValue(AValue, *AExpected)) Differ();
  }
  template <class F> void Nest(const Value* AExpected, rapidjson::Type AType, const F& AFill) {
    if (!AExpected) return;
    if (AExpected->GetType() != AType) {
      Differ();
      return;
    }
    Ref<TJsonCompareWriter> nested(TJsonCompareWriter::Create(AExpected, FState));
    AFill(nested.Get());
    if (!nested->Complete()) Differ();
  }
  const Value* FExpected;
  TState* FState;
  SizeType FIndex = 0;
};

class TJsonArrayWriter : public TInterfacedObject, public IArrayWriter {
  KV_CLASS_INLINE(TJsonArrayWriter, TInterfacedObject, IArrayWriter)
public:
  TJsonArrayWriter(TDoc ADoc, Value* AArray, const Value* APrevious = nullptr)
      : FDoc(std::move(ADoc)), FArray(AArray), FPrevious(APrevious) {}
  void AddObject(const TObjectWriteProc& AProc) override {
    const Value* previous = PreviousElement();
    FArray->PushBack(Value(rapidjson::kObjectType), FDoc->GetAllocator());
    Ref<IWriter> nested(TJsonWriter::Create(FDoc, &(*FArray)[FArray->Size() - 1], previous));
    AProc(nested.Get());
  }
  // A copy of the previous element at this place when AProc writes it again exactly.
  bool AddCopyIfSame(const TObjectWriteProc& AProc) {
    const Value* previous = PreviousElement();
    if (!previous || !TJsonCompareWriter::SameObject(*previous, AProc, true)) return false;
    FArray->PushBack(Value(*previous, FDoc->GetAllocator()), FDoc->GetAllocator());
    return true;
  }
  // A copy of the previous element at this place, when there is one.
  bool AddPreviousCopy() {
    const Value* previous = PreviousElement();
    if (!previous) return false;
    FArray->PushBack(Value(*previous, FDoc->GetAllocator()), FDoc->GetAllocator());
    return true;
  }
  void AddString(const String& AValue) override {
    FArray->PushBack(MakeString(AValue, FDoc->GetAllocator()), FDoc->GetAllocator());
  }
  void AddNumber(double AValue) override {
    FArray->PushBack(TJsonWriter::Number(AValue, FDoc->GetAllocator()), FDoc->GetAllocator());
  }

private:
  const Value* PreviousElement() const {
    const SizeType at = FArray->Size();
    return FPrevious && at < FPrevious->Size() ? PreviousOfKind(&(*FPrevious)[at], rapidjson::kObjectType) : nullptr;
  }
  TDoc FDoc;
  Value* FArray;
  const Value* FPrevious;
};

void TJsonWriter::WriteArray(const String& AName, const TArrayWriteProc& AProc) {
  const Value* previous = PreviousMember(AName, rapidjson::kArrayType);
  Value* v = Add(AName, Value(rapidjson::kArrayType));
  Ref<IArrayWriter> nested(TJsonArrayWriter::Create(FDoc, v, previous));
  AProc(nested.Get());
}

// Writes the members straight to indented text, event by event: the text
// ToJson(true) gives of the document the same calls fill, without the
// document. A nested object or array is written by this same writer while its
// procedure runs, so its members land inside it.
class TJsonTextWriter : public TInterfacedObject, public IWriter, public IArrayWriter {
  KV_CLASS_INLINE(TJsonTextWriter, TInterfacedObject, IWriter, IArrayWriter)
public:
  TJsonTextWriter() : FWriter(FBuffer) { FWriter.SetIndent(' ', 2); }

  void WriteString(const String& AName, const String& AValue) override {
    Key(AName);
    AddString(AValue);
  }
  void WriteInteger(const String& AName, int64_t AValue) override {
    Key(AName);
    FWriter.Int64(AValue);
  }
  void WriteNumber(const String& AName, double AValue) override {
    Key(AName);
    AddNumber(AValue);
  }
  void WriteBoolean(const String& AName, bool AValue) override {
    Key(AName);
    FWriter.Bool(AValue);
  }
  void WriteBinary(const String& AName, const TBytes& AValue) override { WriteString(AName, EncodeBase64(AValue)); }
  void WriteNull(const String& AName) override {
    Key(AName);
    FWriter.Null();
  }
  void WriteObject(const String& AName, const TObjectWriteProc& AProc) override {
    Key(AName);
    AddObject(AProc);
  }
  void WriteArray(const String& AName, const TArrayWriteProc& AProc) override {
    Key(AName);
    FWriter.StartArray();
    AProc(static_cast<IArrayWriter*>(this));
    FWriter.EndArray();
  }
  Ref<IJsonElement> Element() override {
    throw EInvalidOperation("A document written straight to text has no element");
  }

  void AddObject(const TObjectWriteProc& AProc) override {
    FWriter.StartObject();
    AProc(static_cast<IWriter*>(this));
    FWriter.EndObject();
  }
  void AddString(const String& AValue) override {
    const TWrittenText text(AValue);
    FWriter.String(text.data(), text.size());
  }
  void AddNumber(double AValue) override {
    if (std::isnan(AValue)) FWriter.String("NaN", 3);
    else if (std::isinf(AValue)) AValue > 0 ? FWriter.String("INF", 3) : FWriter.String("-INF", 4);
    else FWriter.Double(AValue);
  }

  void Begin() { FWriter.StartObject(); }
  String End() {
    FWriter.EndObject();
    return String(FBuffer.GetString(), FBuffer.GetSize());
  }

private:
  void Key(const String& AName) {
    const TWrittenText name(AName);
    FWriter.Key(name.data(), name.size());
  }
  rapidjson::StringBuffer FBuffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> FWriter;
};

// What the readers of one document share: the root reader holds it, the
// nested ones reach it through their parents (which they keep).
struct TReadShared {
  TDoc Doc;
  TRenameMap Renames;
};

class TJsonReader final : public TInterfacedObject, public IReader {
  KV_CLASS_INLINE(TJsonReader, TInterfacedObject, IReader)
public:
  // The document's root ("$").
  TJsonReader(std::shared_ptr<TReadShared> AShared, const Value* AObject)
      : FRootShared(std::move(AShared)), FShared(FRootShared.get()), FObject(AObject), FIndex(-1) {
    if (AObject->MemberCount() > InlineMembers) FUsedMore.assign(AObject->MemberCount(), false);
  }
  // AParent: the reader whose member (AName, element AIndex of it when not
  // negative) this object is.
  TJsonReader(const Value* AObject, TJsonReader* AParent, String AName, int32_t AIndex)
      : FShared(AParent->FShared), FObject(AObject), FParent(AParent), FName(std::move(AName)), FIndex(AIndex) {
    if (AObject->MemberCount() > InlineMembers) FUsedMore.assign(AObject->MemberCount(), false);
  }

  bool ReadString(const String& AName, String& AValue) override {
    const Value* v = Take(AName);
    if (!v) return false;
    if (!v->IsString()) RaiseType(Where(AName), *v, "a string");
    AValue = ToStr(*v);
    return true;
  }
  bool ReadInteger(const String& AName, int64_t& AValue) override {
    const Value* v = Take(AName);
    if (!v) return false;
    if (v->IsInt64()) AValue = v->GetInt64();
    else if (v->IsDouble() && std::trunc(v->GetDouble()) == v->GetDouble() && std::fabs(v->GetDouble()) < 9.2e18)
      AValue = static_cast<int64_t>(v->GetDouble());
    else RaiseType(Where(AName), *v, "an integer");
    return true;
  }
  bool ReadNumber(const String& AName, double& AValue) override {
    const Value* v = Take(AName);
    if (!v) return false;
    AValue = v->IsNumber() ? v->GetDouble() : NumberOrSpecial(*v, Where(AName));
    return true;
  }
  bool ReadBoolean(const String& AName, bool& AValue) override {
    const Value* v = Take(AName);
    if (!v) return false;
    if (!v->IsBool()) RaiseType(Where(AName), *v, "a Boolean");
    AValue = v->GetBool();
    return true;
  }
  bool ReadBinary(const String& AName, TBytes& AValue) override {
    String text;
    if (!ReadString(AName, text)) return false;
    try {
      AValue = DecodeBase64(text);
    } catch (const EConvertError& e) {
      throw EReadError("JSON member " + Where(AName) + ": " + e.Message());
    }
    return true;
  }
  bool ReadObject(const String& AName, const TObjectReadProc& AProc) override {
    return ReadObjectWith(AName, detail::ReadCallOf<IReader>(AProc));
  }
  bool ReadObjectWith(const String& AName, detail::TReadCall<IReader> ACall) {
    const Value* v = Take(AName);
    if (!v) return false;
    if (!v->IsObject()) RaiseType(Where(AName), *v, "an object");
    Ref<IReader> nested(TJsonReader::Create(v, this, AName, -1));
    ACall(nested.Get());
    return true;
  }
  bool ReadArray(std::initializer_list<String> ANames, const TArrayReadProc& AProc) override;
  bool ReadArrayWith(const String& AName, detail::TReadCall<IArrayReader> ACall);
  String ReadClassName() override {
    if (FObject->MemberCount() == 0) throw EReadError("JSON object " + Path() + " is empty, a class name was expected");
    return ToStr(FObject->MemberBegin()->name);
  }
  std::vector<String> MemberNames() override {
    std::vector<String> names;
    for (auto m = FObject->MemberBegin(); m != FObject->MemberEnd(); ++m) names.push_back(ToStr(m->name));
    return names;
  }
  // Made when asked (for messages), from the parents' names.
  String Path() override {
    if (!FParent) return "$";
    String path = FParent->Path() + "." + FName;
    if (FIndex >= 0) path += "[" + IntToStr(FIndex) + "]";
    return path;
  }
  TRenameMap& RenameMap() override { return FShared->Renames; }
  Ref<IJsonElement> Element() override {
    return Ref<IJsonElement>(TJsonElement::Create(FShared->Doc, const_cast<Value*>(FObject)));
  }

  String Where(const String& AName) { return Path() + "." + AName; }

private:
  // The next unread member of that name. Members are mostly read in document
  // order, so the search starts at the first unread one.
  const Value* Take(const String& AName) {
    const SizeType count = FObject->MemberCount();
    while (FFirstUnread < count && Used(FFirstUnread)) ++FFirstUnread;
    auto m = FObject->MemberBegin() + FFirstUnread;
    if (FFirstUnread < count && SameName(m->name, AName)) {
      SetUsed(FFirstUnread);
      return &m->value;
    }
    for (SizeType i = FFirstUnread; i < count; ++i, ++m) {
      if (!SameName(m->name, AName) || Used(i)) continue;
      SetUsed(i);
      return &m->value;
    }
    return nullptr;
  }
  static bool SameName(const Value& AName, const String& AOther) {
    return AName.GetStringLength() == AOther.size() &&
           (AOther.empty() || (AName.GetString()[0] == AOther[0] &&
                               std::memcmp(AName.GetString(), AOther.data(), AOther.size()) == 0));
  }
  // Which members were read: bits for the first InlineMembers, a vector past them.
  static constexpr SizeType InlineMembers = 64;
  bool Used(SizeType AIndex) const {
    return AIndex < InlineMembers ? (FUsedInline >> AIndex) & 1 : FUsedMore[AIndex];
  }
  void SetUsed(SizeType AIndex) {
    if (AIndex < InlineMembers) FUsedInline |= uint64_t(1) << AIndex;
    else FUsedMore[AIndex] = true;
  }
  friend class TJsonArrayReader;
  std::shared_ptr<TReadShared> FRootShared; // the root's; nullptr in nested readers
  TReadShared* FShared;
  const Value* FObject;
  Ref<TJsonReader> FParent; // kept for the path and FShared
  String FName;
  int32_t FIndex;
  uint64_t FUsedInline = 0;
  std::vector<bool> FUsedMore;
  SizeType FFirstUnread = 0; // no member before it is unread
  friend const rapidjson::Value* detail::JsonReaderObject(IReader* AReader);
  friend void detail::JsonReaderTake(IReader* AReader, rapidjson::SizeType AIndex);
};

class TJsonArrayReader final : public TInterfacedObject, public IArrayReader {
  KV_CLASS_INLINE(TJsonArrayReader, TInterfacedObject, IArrayReader)
public:
  TJsonArrayReader(TJsonReader* AOwner, const Value* AArray, String AName)
      : FOwner(AOwner), FArray(AArray), FName(std::move(AName)) {}
  bool HasMore() override { return FIndex < FArray->Size(); }
  int32_t Count() override { return static_cast<int32_t>(FArray->Size()); }
  void ReadObject(const TObjectReadProc& AProc) override { ReadObjectWith(detail::ReadCallOf<IReader>(AProc)); }
  void ReadObjectWith(detail::TReadCall<IReader> ACall) {
    const Value& v = Next();
    if (!v.IsObject()) RaiseType(ElementPath(), v, "an object");
    Ref<IReader> nested(TJsonReader::Create(&v, FOwner.Get(), FName, static_cast<int32_t>(FIndex)));
    ++FIndex;
    ACall(nested.Get());
  }
  String ReadString() override {
    const Value& v = Next();
    if (!v.IsString()) RaiseType(ElementPath(), v, "a string");
    ++FIndex;
    return ToStr(v);
  }
  double ReadNumber() override {
    const Value& v = Next();
    double d = v.IsNumber() ? v.GetDouble() : NumberOrSpecial(v, ElementPath());
    ++FIndex;
    return d;
  }

private:
  const Value& Next() {
    if (!HasMore())
      throw EReadError("JSON array " + FOwner->Where(FName) + " has no element " + IntToStr(static_cast<int32_t>(FIndex)));
    return (*FArray)[FIndex];
  }
  String ElementPath() const { return FOwner->Where(FName) + "[" + IntToStr(static_cast<int32_t>(FIndex)) + "]"; }
  Ref<TJsonReader> FOwner; // kept for the path
  const Value* FArray;
  String FName;
  SizeType FIndex = 0;
};

bool TJsonReader::ReadArray(std::initializer_list<String> ANames, const TArrayReadProc& AProc) {
  for (const String& name : ANames)
    if (ReadArrayWith(name, detail::ReadCallOf<IArrayReader>(AProc))) return true;
  return false;
}

bool TJsonReader::ReadArrayWith(const String& AName, detail::TReadCall<IArrayReader> ACall) {
  const Value* v = Take(AName);
  if (!v) return false;
  if (!v->IsArray()) RaiseType(Where(AName), *v, "an array");
  Ref<IArrayReader> nested(TJsonArrayReader::Create(this, v, AName));
  ACall(nested.Get());
  return true;
}

// The JSON reader AReader is, or nullptr (no other class derives from it).
TJsonReader* AsJsonReader(IReader* AReader) {
  return AReader && typeid(*AReader) == typeid(TJsonReader) ? static_cast<TJsonReader*>(AReader) : nullptr;
}

constexpr char Base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

const rapidjson::Value* detail::JsonReaderObject(IReader* AReader) {
  TJsonReader* reader = AsJsonReader(AReader);
  return reader ? reader->FObject : nullptr;
}

bool detail::JsonReaderReadObject(IReader* AReader, const String& AName, TReadCall<IReader> ACall) {
  if (TJsonReader* reader = AsJsonReader(AReader)) return reader->ReadObjectWith(AName, ACall);
  return AReader->ReadObject(AName, [ACall](IReader* ANested) { ACall(ANested); });
}

bool detail::JsonReaderReadArray(IReader* AReader, const String& AName, TReadCall<IArrayReader> ACall) {
  if (TJsonReader* reader = AsJsonReader(AReader)) return reader->ReadArrayWith(AName, ACall);
  return AReader->ReadArray({AName}, [ACall](IArrayReader* ANested) { ACall(ANested); });
}

void detail::JsonArrayReadObject(IArrayReader* AArray, TReadCall<IReader> ACall) {
  if (AArray && typeid(*AArray) == typeid(TJsonArrayReader)) static_cast<TJsonArrayReader*>(AArray)->ReadObjectWith(ACall);
  else AArray->ReadObject([ACall](IReader* ANested) { ACall(ANested); });
}

void detail::JsonReaderTake(IReader* AReader, rapidjson::SizeType AIndex) {
  static_cast<TJsonReader*>(AReader)->SetUsed(AIndex);
}

TJsonKind detail::JsonKindOf(const rapidjson::Value& AValue) {
  switch (AValue.GetType()) {
  case rapidjson::kNullType: return jkNull;
  case rapidjson::kFalseType:
  case rapidjson::kTrueType: return jkBoolean;
  case rapidjson::kObjectType: return jkObject;
  case rapidjson::kArrayType: return jkArray;
  case rapidjson::kStringType: return jkString;
  case rapidjson::kNumberType: return jkNumber;
  }
  return jkNull;
}

Ref<IJsonElement> TJson::Parse(const String& AText) {
  std::string_view text = AText;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto doc = std::make_shared<Document>();
  bool tooDeep = false;
  const rapidjson::ParseResult parsed = ParseDocument(*doc, text.data(), tooDeep); // AText's end ends text
  if (parsed.IsError()) {
    size_t offset = parsed.Offset();
    int32_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    if (tooDeep)
      throw EJsonParseError(Format("Invalid JSON at line %d: nested deeper than %d levels", {line, MaxNesting}));
    throw EJsonParseError(Format("Invalid JSON at line %d, column %d: %s",
                                 {line, column, String(rapidjson::GetParseError_En(parsed.Code()))}));
  }
  Value* root = doc.get();
  return Ref<IJsonElement>(TJsonElement::Create(std::move(doc), root));
}

Ref<IJsonElement> TJson::NewObject() {
  auto doc = std::make_shared<Document>(rapidjson::kObjectType);
  Value* root = doc.get();
  return Ref<IJsonElement>(TJsonElement::Create(std::move(doc), root));
}

Ref<IJsonElement> TJson::NewNull() {
  auto doc = std::make_shared<Document>();
  Value* root = doc.get();
  return Ref<IJsonElement>(TJsonElement::Create(std::move(doc), root));
}

Ref<IJsonElement> TJson::NewString(const String& AText) {
  auto doc = std::make_shared<Document>();
  const TWrittenText text(AText);
  doc->SetString(text.data(), text.size(), doc->GetAllocator());
  Value* root = doc.get();
  return Ref<IJsonElement>(TJsonElement::Create(std::move(doc), root));
}

Ref<IWriter> TJson::CreateWriter() { return CreateWriter(NewObject().Get()); }

Ref<IWriter> TJson::CreateWriter(IJsonElement* AObject) {
  TJsonElement* e = AsElement(AObject);
  if (!e->Raw()->IsObject()) RaiseType("$", *e->Raw(), "an object");
  return Ref<IWriter>(TJsonWriter::Create(e->Doc(), e->Raw()));
}

Ref<IWriter> TJson::CreateReusingWriter(IJsonElement* APrevious) {
  const Value* previous = APrevious ? PreviousOfKind(AsElement(APrevious)->Raw(), rapidjson::kObjectType) : nullptr;
  auto doc = std::make_shared<Document>(rapidjson::kObjectType);
  Value* root = doc.get();
  Ref<TJsonWriter> writer(TJsonWriter::Create(std::move(doc), root, previous));
  // The previous document stays while the new one is written: the writer keeps it.
  if (previous) writer->KeepPrevious(AsElement(APrevious)->Doc());
  return Ref<IWriter>(writer.Get());
}

void TJson::AddObjectReusing(IArrayWriter* AArray, const TObjectWriteProc& AProc) {
  if (!AArray) throw EArgumentNilException();
  if (typeid(*AArray) == typeid(TJsonArrayWriter) && static_cast<TJsonArrayWriter*>(AArray)->AddCopyIfSame(AProc)) return;
  AArray->AddObject(AProc);
}

bool TJson::AddPreviousUnchanged(IArrayWriter* AArray) {
  if (!AArray) throw EArgumentNilException();
  if (typeid(*AArray) == typeid(TJsonArrayWriter)) return static_cast<TJsonArrayWriter*>(AArray)->AddPreviousCopy();
  if (typeid(*AArray) == typeid(TJsonCompareWriter)) return static_cast<TJsonCompareWriter*>(AArray)->SkipObject();
  return false;
}

bool TJson::WritesSame(IJsonElement* AExpected, const TObjectWriteProc& AProc) {
  TJsonElement* e = AsElement(AExpected);
  if (!e->Raw()->IsObject()) RaiseType("$", *e->Raw(), "an object");
  bool asked = false;
  if (TJsonCompareWriter::SameObject(*e->Raw(), AProc, false, &asked)) return true;
  if (!asked) return false;
  // A procedure that reads back what it wrote is answered by writing it.
  Ref<IWriter> writer = CreateWriter();
  AProc(writer.Get());
  return AExpected->Equals(writer->Element().Get());
}

Ref<IReader> TJson::CreateReader(IJsonElement* AObject) {
  TJsonElement* e = AsElement(AObject);
  if (!e->Raw()->IsObject()) RaiseType("$", *e->Raw(), "an object");
  return Ref<IReader>(TJsonReader::Create(std::make_shared<TReadShared>(TReadShared{e->Doc(), {}}), e->Raw()));
}

void TJson::SaveToFile(const String& AFileName, const String& AText) { WriteFileAtomically(AFileName, AText); }

String EncodeBase64(const TBytes& AData) {
  String out;
  out.reserve((AData.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < AData.size(); i += 3) {
    uint32_t n = (uint32_t(AData[i]) << 16) | (uint32_t(AData[i + 1]) << 8) | AData[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += Base64Chars[(n >> s) & 63];
  }
  if (i < AData.size()) {
    uint32_t n = uint32_t(AData[i]) << 16;
    if (i + 1 < AData.size()) n |= uint32_t(AData[i + 1]) << 8;
    out += Base64Chars[(n >> 18) & 63];
    out += Base64Chars[(n >> 12) & 63];
    out += i + 1 < AData.size() ? Base64Chars[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

TBytes DecodeBase64(const String& AText) {
  if (AText.size() % 4 != 0) throw EConvertError("Invalid base64 length");
  TBytes out;
  out.reserve(AText.size() / 4 * 3);
  for (size_t i = 0; i < AText.size(); i += 4) {
    uint32_t n = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = AText[i + k];
      const char* p = c ? std::strchr(Base64Chars, c) : nullptr;
      if (c == '=' && i + 4 == AText.size() && k >= 2) {
        ++pad;
        n <<= 6;
        continue;
      }
      if (!p || pad) throw EConvertError("Invalid base64 character at " + IntToStr(static_cast<int32_t>(i + k)));
      n = (n << 6) | static_cast<uint32_t>(p - Base64Chars);
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

Ref<IJsonElement> TJsonSerialize::ToJson(TObject* AObject, TSerializeOptions AOptions,
                                         IObjectArrayList* ASelectedObjects) {
  Ref<IWriter> writer = TJson::CreateWriter();
  if (ISerializable* self = GetSerializable(AObject)) self->SerializationWrite(writer.Get(), AOptions, ASelectedObjects);
  else TSerialize::Serialize(AObject, writer.Get(), ASelectedObjects, AOptions);
  return writer->Element();
}

String TJsonSerialize::ToJsonText(TObject* AObject, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) {
  Ref<TJsonTextWriter> writer(TJsonTextWriter::Create());
  writer->Begin();
  if (ISerializable* self = GetSerializable(AObject)) self->SerializationWrite(writer.Get(), AOptions, ASelectedObjects);
  else TSerialize::Serialize(AObject, writer.Get(), ASelectedObjects, AOptions);
  return writer->End();
}

void TJsonSerialize::FromJson(IJsonElement* AElement, TObject* AObject) {
  if (!AObject) throw EArgumentNilException();
  Ref<IReader> reader = TJson::CreateReader(AElement);
  if (ISerializable* self = GetSerializable(AObject)) self->SerializationRead(reader.Get());
  else TSerialize::Deserialize(reader.Get(), AObject->ClassType(), AObject);
}

} // namespace Korvane
