// The classic component stream: filers that write and read values as tagged
// items (one value-kind byte, then the data, little-endian), the way objects
// store non-published data through DefineProperties.
//
// Value kinds: 0x00 end of list, 0x01 list, 0x02/0x03/0x04 8/16/32-bit
// integers, 0x05 80-bit extended float, 0x06 short string (length byte),
// 0x07 identifier (length byte), 0x08 False, 0x09 True, 0x0A binary (32-bit
// length), 0x0B set, 0x0C long string (32-bit length), 0x0D nil, 0x0E
// collection, 0x0F single, 0x13 64-bit integer, 0x14 UTF-8 string (32-bit
// length), 0x15 double. A stored component stream starts with "TPF0".
//
// Integers are written with the smallest tag that holds them; a Single
// property as a single, a Double or Extended one as a double; identifiers
// "False", "True" and "nil" are written as their tags, "Null" as 0x00. An
// enumeration value is written as its name, or as an integer when its type
// registers none for it (both read back); a set member likewise as its name,
// or as its number in text when it has none. A character (and a Byte) is
// written as its code and read from a one-character string too, as older
// files store it. Extended
// floats are narrowed and widened by hand (sign, 15-bit exponent, explicit
// integer bit), not through long double.
//
// A component's owned components are stored nested in it; one that another
// of them holds (its GetParentComponent, a control's parent) is stored nested
// in its holder instead, after the holder's own. A flags byte before the class
// name marks a held component: 0xF8 held by the component it is nested in,
// 0xFC held by it and owned by that one's owner. The reader makes it with its
// owner and gives it its holder through SetParentComponent before it reads
// its state; other flags raise. Streams without flags read as ever.
//
// A reader raises EReadError naming the offset on a wrong tag, on data that
// ends early, on a length larger than the rest of the stream, on components,
// lists and collections nested deeper than MaxStreamNesting (the bound of JSON
// documents), on a property stored twice for one object, and on a finite value
// beyond Single's range for a Single (a property, or ReadSingle), as documents
// refuse it. A component
// reference is resolved once the whole root is read, by its name or by the
// path to a component of another owner (Frame1.Button1), nil clearing it
// (unless a component bears that name); one that names a
// read-only property is skipped, and one whose setter raises fails the read
// (EReadError naming the property). A failed read (a Loaded that raises
// fails it too) frees every component it made, those it added to a given root
// (or to that root's owner) too; a root given to it is kept, with its other
// components, in the loading state it had.
//
// Text properties marked StoredProtectedAttribute are written and read in the
// protected form of Korvane.DataProtection.h.
//
// Defined properties in JSON documents: each one becomes a member named as
// defined whose value is the base64 of its tagged value (without "TPF0"); see
// WriteDefinedProperties below.
#pragma once

#include "Korvane.Serialization.h"

namespace Korvane {

enum TValueType : uint8_t {
  vaNull = 0x00,
  vaList = 0x01,
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaExtended = 0x05,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,
  vaSet = 0x0B,
  vaLString = 0x0C,
  vaNil = 0x0D,
  vaCollection = 0x0E,
  vaSingle = 0x0F,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
  vaDouble = 0x15,
};

class TReader;
class TWriter;

// How deep components, lists and collections may nest in a stream (and
// objects and arrays in a JSON document): reading walks them recursively.
inline constexpr int32_t MaxStreamNesting = 512;
using TReaderProc = TProc<TReader*>;
using TWriterProc = TProc<TWriter*>;
using TStreamProc = TProc<TStream*>;

// What DefineProperties is given: a filer that either writes or reads.
class TFiler : public TObject {
  KV_CLASS(TFiler, TObject)
public:
  explicit TFiler(TStream* AStream) : FStream(AStream) {}
  TStream* Stream() const noexcept { return FStream; }
  // A property stored as tagged values: AWriteData writes it when AHasData;
  // AReadData reads it when the stream holds it.
  virtual void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                              bool AHasData) = 0;
  // A property stored as one binary block (tag 0x0A, 32-bit length, bytes).
  virtual void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                                    bool AHasData) = 0;
  // Prefix of the property names written (collection items empty it).
  const String& PropPath() const noexcept { return FPropPath; }
  void SetPropPath(const String& APath) { FPropPath = APath; }

protected:
  TStream* FStream;
  String FPropPath;
};

class TWriter : public TFiler {
  KV_CLASS(TWriter, TFiler)
public:
  using TFiler::TFiler;
  void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                            bool AHasData) override;

  void WriteValue(TValueType AValue);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteInteger(int64_t AValue);
  void WriteSingle(float AValue);
  void WriteDouble(double AValue);
  // An 80-bit extended float.
  void WriteFloat(double AValue);
  void WriteString(const String& AValue);
  void WriteIdent(const String& AIdent);
  void WriteBoolean(bool AValue) { WriteValue(AValue ? vaTrue : vaFalse); }
  void WriteBinary(const TBytes& AData);
  // The collection marker.
  void WriteCollection() { WriteValue(vaCollection); }
  // A property name (length byte), prefixed by the property path.
  void WritePropName(const String& AName);
  // Published properties (stored ones whose value is not the default, nested
  // groups as "Group.Member", collections as collection values), then
  // DefineProperties; no end of list.
  void WriteProperties(TPersistent* AInstance);
  // "TPF0", then the component: class name, name, properties, end of list,
  // owned components (and held ones, see above), end of list.
  void WriteRootComponent(TComponent* ARoot);
  void WriteComponent(TComponent* AComponent);
  // "TPF0", the start of a stored component stream.
  void WriteSignature() { WriteBytes("TPF0", 4); }
  // A length byte and the bytes (names, class names, set members).
  void WriteStr(const String& AText);

protected:
  struct THeldComponents;
  // AComponent nested in another (ALevel: the components of its owner that
  // others of them hold; nil for the root); AHeld: it is one of those.
  void WriteComponent(TComponent* AComponent, const THeldComponents* ALevel, bool AHeld);
  // The binary tag, then what AWriteData writes into a block, with its length.
  void WriteBinaryData(const TStreamProc& AWriteData);
  void WriteBytes(const void* AData, size_t ACount) { FStream->WriteBuffer(AData, static_cast<int64_t>(ACount)); }
  // The class of the component or item being written, which a read makes
  // anew: its declared defaults are left out unless it is made with another
  // value (IsMadeOtherThanDefault, System.Classes.h).
  const TMadeValues* FMade = nullptr;
};

class TReader : public TFiler {
  KV_CLASS(TReader, TFiler)
public:
  using TFiler::TFiler;
  void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                            bool AHasData) override;

  TValueType ReadValue();
  // The next kind without taking it.
  TValueType NextValue();
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  bool EndOfList() { return NextValue() == vaNull; }
  int64_t ReadInt64();
  int32_t ReadInteger();
  double ReadFloat(); // extended, double or single
  float ReadSingle();
  double ReadDouble() { return ReadFloat(); }
  String ReadString();
  String ReadIdent();
  bool ReadBoolean();
  TBytes ReadBinary();
  // Skips one value of any kind (lists and collections whole).
  void SkipValue();
  String ReadStr(); // length byte + bytes
  // Reads what WriteProperties wrote, up to the end of the list (which is
  // left for the caller); unknown names raise.
  void ReadProperties(TPersistent* AInstance);
  // Reads what WriteRootComponent wrote into ARoot (class name checked), or a
  // new instance of the stored class (which must derive from TComponent) when ARoot is nil.
  // Each component read is read by its ReadState, then told Loaded (or handed
  // to the global loading state while it is entered, System.Classes.h).
  TComponent* ReadRootComponent(TComponent* ARoot);
  // A component's data (TComponent::ReadState's base): its properties, the
  // end of their list, then its owned components, read with this reader's
  // Parent set to AInstance; the Parent is restored afterwards.
  void ReadData(TComponent* AInstance);
  // The component the one being read belongs under: what the caller gives
  // (the root a stored component is read for), else, while owned components
  // are read, the component that owns them. nullptr for a root read alone.
  TComponent* Parent() const noexcept { return FParent; }
  void SetParent(TComponent* AParent) { FParent = AParent; }
  // The component ReadRootComponent is reading (the stored root), while it reads.
  TComponent* Root() const noexcept { return FRoot; }
  // The offset of the next byte, for error messages.
  int64_t Offset() { return FStream->Position(); }

protected:
  [[noreturn]] void RaiseAt(const String& AText);
  void CheckValue(TValueType AExpected);
  void ReadBytes(void* AData, int64_t ACount);
  // One value of T as it is stored (little-endian, packed).
  template <class T> T ReadRaw() {
    T x{};
    ReadBytes(&x, sizeof x);
    return x;
  }
  // A length that must fit in what is left of the stream.
  int64_t ReadLength();
  TComponent* ReadComponent(TComponent* AOwner, TComponent* AExisting);
  void ReadProperty(TPersistent* AInstance, const String& AName);
  // Names already read for one object (lower case, older names resolved).
  using TStoredNames = std::vector<String>;
  void ReadNamedProperty(TPersistent* AInstance, const String& AName, TStoredNames& ASeen);
  // Counts one level of nesting while it lives; raises past MaxStreamNesting.
  class TNestingGuard {
  public:
    explicit TNestingGuard(TReader* AReader, bool ANests = true);
    ~TNestingGuard();
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

  private:
    TReader* FReader;
  };

  struct TFixup {
    TPersistent* Instance;
    const TPublishedProperty* Property;
    String Name;
  };
  std::vector<TFixup> FFixups; // component references, resolved when the root is read
  String FDefining; // the name of the property being read, while DefineProperties runs
  bool FDefined = false;
  int32_t FNesting = 0;
  TComponent* FParent = nullptr;
  TComponent* FRoot = nullptr;
};

// Defined properties in IWriter / IReader documents: one base64 member per
// defined property (the tagged value, no "TPF0"). ReadDefinedProperties
// reads those of ANames that the object defines.
void WriteDefinedProperties(TPersistent* AInstance, IWriter* AWriter);
void ReadDefinedProperties(TPersistent* AInstance, IReader* AReader, const std::vector<String>& ANames);
// Whether AInstance defines a property named AName (with data or without).
bool DefinesProperty(TPersistent* AInstance, const String& AName);

// 80-bit extended floats by hand: an extended narrows to the nearest double
// (ties to even), and a double widened narrows back bit for bit, a NaN too.
void DoubleToExtended(double AValue, uint8_t AResult[10]);
double ExtendedToDouble(const uint8_t AValue[10]);

} // namespace Korvane

namespace Korvane {

// The textual component form, as older files store it:
//   object Name: TClass
//     Count = 5
//     Caption = 'It''s'#13#10'two lines'
//     Options = [opA, opB]
//     Data = {0A0B}
//     Source = Frame1.Button1
//     Items = <
//       item
//         Gain = 2.5
//       end>
//     object Child: TOther
//     end
//   end
// converted to the tagged stream (with "TPF0") that TReader::ReadRootComponent
// reads. A #nnn code is a UTF-16 unit: a surrogate pair is one character, an
// unpaired surrogate U+FFFD. A float may carry its type's letter: 0.5s a
// Single, 45000.5d a date, 12345c a currency in ten-thousandths (1.2345),
// 1.5f an Extended. Lines may end in CR, LF or CR LF. Raises EParserError
// naming the line, also for objects, collections and lists nested deeper than
// MaxStreamNesting.
KV_EXCEPTION(EParserError, EReadError, "Parser error")
void ObjectTextToBinary(const String& AText, TStream* AOutput);

} // namespace Korvane
