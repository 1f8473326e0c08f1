/*
 * Turns trees of components into a binary stream and back, and carries the properties that objects
 * define for themselves to and from documents. A value is a kind byte followed by its data; a
 * component is its class name, its own name, a list of named properties and a list of nested
 * components, and reading goes through the same steps in the same order. References between
 * components are stored as names, collected while the tree is read and set once the whole tree
 * exists. The writer and the reader keep the current place in member fields such as the property
 * path or the name being looked for, so nested calls save and restore them, also when an exception
 * passes.
 */
#include "Korvane.Filer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Korvane.DataProtection.h"
#include "System.SysUtils.h"

namespace Korvane {

// The exceptions of Korvane.Filer.h.
KV_EXCEPTION_IMPL(EParserError)

KV_CLASS_IMPL(TFiler)
KV_CLASS_IMPL(TWriter)
KV_CLASS_IMPL(TReader)

namespace {

// Text of these kinds is stored as it stands. The kinds that no branch of WriteProperties handles
// go through ToString instead, and come back through FromString.
bool IsTextKind(TTypeKind AKind) { return AKind == tkUString || AKind == tkString || AKind == tkLString || AKind == tkWString; }
// Characters count as integers here and are stored as their code, so 'A' goes out as the number
// 65.
bool IsIntegerKind(TTypeKind AKind) {
  return AKind == tkInteger || AKind == tkInt64 || AKind == tkChar || AKind == tkWChar;
}
// Boolean is an enumeration by kind, so WriteProperties and ReadProperty must test for it before
// they test for enumerations.
bool IsBooleanType(const TTypeInfo* AType) { return AType->Kind() == tkEnumeration && AType->Name() == "Boolean"; }

// Characters, and the Byte that older files knew as an 8-bit character.
bool HoldsCharacters(const TTypeInfo* AType) {
  // Decides whether ReadProperty accepts a string where a number is expected. A signed 8-bit
  // integer is not among these types and must be stored as a number.
  return AType->Kind() == tkChar || AType->Kind() == tkWChar ||
         (AType->Kind() == tkInteger && AType->Size() == 1 && AType->IsUnsigned());
}

// The code of the one character AText holds (a single byte as itself, else
// UTF-8 of one UTF-16 unit); -1 when it holds none or more.
int64_t CharacterCode(const String& AText) {
  if (AText.size() == 1) return static_cast<unsigned char>(AText[0]);
  // Converting back and comparing refuses text that the conversion had to alter. The two bytes C3
  // A9 give one unit and the code 233, while a character outside the 16-bit range needs two units
  // and gives -1.
  const std::u16string units = ToUTF16(AText);
  return units.size() == 1 && FromUTF16(units) == AText ? units[0] : -1;
}

TValue OrdinalValue(const TTypeInfo* AType, int64_t AValue) {
  // WriteOrdinal stores the number in the form AType uses, and the value is then made with that
  // type instead of int64_t. The zeroed buffer leaves no undefined bytes behind a narrow type.
  alignas(16) unsigned char buffer[16] = {};
  AType->WriteOrdinal(buffer, AValue);
  return TValue::Make(buffer, AType);
}

} // namespace

// Widens a double to the ten bytes of an x87 extended, low byte first: a 64-bit mantissa with an
// explicit leading one, then sign and exponent. For 1.0 the exponent field 1023 becomes 1023 -
// 1023 + 16383 = 16383, so the result is seven zero bytes, 80, FF, 3F. Nothing is rounded, and a
// zero keeps its sign.
void DoubleToExtended(double AValue, uint8_t AResult[10]) {
  uint64_t bits = std::bit_cast<uint64_t>(AValue);
  uint16_t sign = static_cast<uint16_t>(bits >> 63);
  int32_t exp = static_cast<int32_t>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  uint64_t mant = 0;
  int32_t e80 = 0;
  if (exp == 0 && frac == 0) {
    // zero
  } else if (exp == 0x7FF) {
    // Infinity and NaN keep the all-ones exponent. The fraction moves up by 11 bits, as 52 bits go
    // into the 63 below the leading one.
    e80 = 0x7FFF;
    mant = (uint64_t(1) << 63) | (frac << 11);
  } else if (exp == 0) {
    int32_t top = 63 - std::countl_zero(frac); // subnormal: frac * 2^-1074
    // The extended format has exponents to spare, so a subnormal double becomes a normal number
    // with its highest set bit moved to bit 63. For frac = 1, top is 0, mant is 2^63 and e80 is
    // -1074 + 16383 = 15309.
    mant = frac << (63 - top);
    e80 = top - 1074 + 16383;
  } else {
    mant = (uint64_t(1) << 63) | (frac << 11);
    e80 = exp - 1023 + 16383;
  }
  for (int i = 0; i < 8; ++i) AResult[i] = static_cast<uint8_t>(mant >> (8 * i));
  uint16_t se = static_cast<uint16_t>((sign << 15) | e80);
  AResult[8] = static_cast<uint8_t>(se);
  AResult[9] = static_cast<uint8_t>(se >> 8);
}

// The reverse of DoubleToExtended, which also takes extended values with more digits or range than
// a double has. Those are rounded to nearest, become infinity when too large and zero when too
// small.
double ExtendedToDouble(const uint8_t AValue[10]) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= uint64_t(AValue[i]) << (8 * i);
  uint16_t se = static_cast<uint16_t>(AValue[8] | (AValue[9] << 8));
  bool negative = se & 0x8000;
  int32_t e80 = se & 0x7FFF;
  double r;
  if (e80 == 0x7FFF) {
    // The shift drops the explicit leading bit, so infinity is recognised whether that bit is set
    // or not.
    if ((mant << 1) == 0) {
      r = HUGE_VAL;
    } else {
      // A NaN keeps its sign and the top 52 bits of its payload, the
      // signalling bit among them, so a widened double comes back bit for bit;
      // one whose payload lies below them stays a NaN, a quiet one.
      uint64_t frac = (mant >> 11) & ((uint64_t(1) << 52) - 1);
      // With an all-ones exponent a zero fraction would mean infinity, so a bit has to be set for
      // the value to remain a NaN.
      if (frac == 0) frac = uint64_t(1) << 51;
      return std::bit_cast<double>((uint64_t(negative) << 63) | (uint64_t(0x7FF) << 52) | frac);
    }
  } else if (mant == 0) {
    r = 0.0;
  } else {
    // The value is mant * 2^exp (a denormal's exponent is that of the smallest normal).
    const int32_t exp = (e80 == 0 ? 1 : e80) - 16383 - 63;
    // Below the double's normal range the bits past 2^-1074 are rounded off
    // here, once, to nearest and ties to even: rounding to 53 bits first
    // could make a tie that the second rounding then breaks the wrong way.
    const int32_t top = exp + 63 - std::countl_zero(mant);
    // Number of low mantissa bits that lie below the smallest double, 2^-1074. For the stored form
    // of that double, exp is 15309 - 16383 - 63 = -1137, so drop is 63 and 2^63 >> 63 leaves one
    // unit.
    const int32_t drop = -1074 - exp;
    if (top < -1022 && drop > 0) {
      uint64_t units = 0;
      if (drop < 64) {
        units = mant >> drop;
        const uint64_t rest = mant & ((uint64_t(1) << drop) - 1), half = uint64_t(1) << (drop - 1);
        // Rounds up above the half, and on an exact half only when units is odd. Units of 5 with a
        // rest of exactly half becomes 6, units of 4 stays 4.
        if (rest > half || (rest == half && (units & 1))) ++units;
      } else if (drop == 64 && mant > (uint64_t(1) << 63)) {
        // With 64 bits dropped, half a unit is 2^63. More than that rounds to one unit; exactly
        // that is a tie and goes to the even 0. With more than 64 bits dropped the value is below
        // half a unit and units stays 0.
        units = 1;
      }
      r = std::ldexp(static_cast<double>(units), -1074);
    } else {
      // The conversion to double does the one rounding to 53 bits here; ldexp then only moves the
      // exponent, giving infinity when the result is too large.
      r = std::ldexp(static_cast<double>(mant), exp);
    }
  }
  return negative ? -r : r;
}

// ---------------------------------------------------------------------------
// TWriter

void TWriter::DefineProperty(const String& AName, const TReaderProc&, const TWriterProc& AWriteData, bool AHasData) {
  // Without data not even the name goes out: the reader expects a value after each name and would
  // take the following bytes for it.
  if (!AHasData) return;
  WritePropName(AName);
  AWriteData(this);
}

void TWriter::DefineBinaryProperty(const String& AName, const TStreamProc&, const TStreamProc& AWriteData,
                                   bool AHasData) {
  if (!AHasData) return;
  WritePropName(AName);
  WriteBinaryData(AWriteData);
}

// The length stands before the bytes in the stream, so the callback first writes into memory. If
// it raises, none of its data has reached the real stream.
void TWriter::WriteBinaryData(const TStreamProc& AWriteData) {
  TBytesStream* data = TBytesStream::Create();
  try {
    AWriteData(data);
    WriteBinary(data->Bytes());
  } catch (...) {
    data->Free();
    throw;
  }
  data->Free();
}

void TWriter::WriteValue(TValueType AValue) { WriteBytes(&AValue, 1); }

// Takes the narrowest kind that holds the number: 127 fits vaInt8, 200 needs vaInt16. The reader's
// ReadInt64 accepts each of the four, so a property may be stored in another width than its type
// has.
void TWriter::WriteInteger(int64_t AValue) {
  if (AValue >= INT8_MIN && AValue <= INT8_MAX) {
    WriteValue(vaInt8);
    int8_t v = static_cast<int8_t>(AValue);
    WriteBytes(&v, 1);
  } else if (AValue >= INT16_MIN && AValue <= INT16_MAX) {
    WriteValue(vaInt16);
    int16_t v = static_cast<int16_t>(AValue);
    WriteBytes(&v, 2);
  } else if (AValue >= INT32_MIN && AValue <= INT32_MAX) {
    WriteValue(vaInt32);
    int32_t v = static_cast<int32_t>(AValue);
    WriteBytes(&v, 4);
  } else {
    WriteValue(vaInt64);
    WriteBytes(&AValue, 8);
  }
}

void TWriter::WriteSingle(float AValue) {
  WriteValue(vaSingle);
  WriteBytes(&AValue, 4);
}

void TWriter::WriteDouble(double AValue) {
  WriteValue(vaDouble);
  WriteBytes(&AValue, 8);
}

// Stores the ten-byte form, unlike WriteDouble. ReadFloat tells the forms apart by the kind byte,
// so a caller may use either one.
void TWriter::WriteFloat(double AValue) {
  uint8_t ext[10];
  DoubleToExtended(AValue, ext);
  WriteValue(vaExtended);
  WriteBytes(ext, 10);
}

void TWriter::WriteString(const String& AValue) {
  // Short ASCII text gets a one-byte length, longer ASCII text a four-byte one. Text with a byte
  // of 0x80 or above is marked as UTF-8 whatever its length, and its bytes are written unchanged.
  bool ascii = std::all_of(AValue.begin(), AValue.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && AValue.size() <= 255) {
    WriteValue(vaString);
    WriteStr(AValue);
    return;
  }
  WriteValue(ascii ? vaLString : vaUTF8String);
  int32_t size = static_cast<int32_t>(AValue.size());
  WriteBytes(&size, 4);
  WriteBytes(AValue.data(), AValue.size());
}

// These four words have a kind of their own and carry no text, so their spelling is not kept:
// "TRUE" is read back as "True".
void TWriter::WriteIdent(const String& AIdent) {
  if (SameText(AIdent, "False")) WriteValue(vaFalse);
  else if (SameText(AIdent, "True")) WriteValue(vaTrue);
  else if (SameText(AIdent, "nil")) WriteValue(vaNil);
  else if (SameText(AIdent, "Null")) WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(AIdent);
  }
}

void TWriter::WriteBinary(const TBytes& AData) {
  WriteValue(vaBinary);
  int32_t size = static_cast<int32_t>(AData.size());
  WriteBytes(&size, 4);
  WriteBytes(AData.data(), AData.size());
}

void TWriter::WriteStr(const String& AText) {
  // The length has one byte. A name of 256 bytes would be stored with length 0, and its text would
  // then be read as whatever should follow the name.
  if (AText.size() > 255) throw EWriteError("Name '" + AText.substr(0, 32) + "...' is longer than 255 bytes");
  uint8_t size = static_cast<uint8_t>(AText.size());
  WriteBytes(&size, 1);
  WriteBytes(AText.data(), AText.size());
}

// The path of the enclosing groups is part of the name, as in "Font.Size", and ReadProperty takes
// it apart again at the dots. The limit of 255 bytes holds for path and name together.
void TWriter::WritePropName(const String& AName) { WriteStr(FPropPath + AName); }

// Writes the published properties and then what the object defines itself, as pairs of name and
// value. It writes no end mark, because it also calls itself for groups inside an unfinished list;
// the caller closes the list.
void TWriter::WriteProperties(TPersistent* AInstance) {
  for (const TPublishedProperty* prop : GetPublishedProperties(AInstance->ClassType())) {
    if (!prop->IsReadable() || !prop->IsStored(AInstance)) continue;
    const TTypeInfo* type = prop->PropType();
    TTypeKind kind = type->Kind();
    if (kind == tkMethod || kind == tkProcedure) continue;
    if (kind == tkClass) {
      // The order of the casts below matters. A component is a TPersistent too, so testing for
      // that first would spread the whole component out as a group instead of naming it.
      TObject* value = prop->GetValue(AInstance).AsObject();
      if (!value) continue;
      if (auto* component = dynamic_cast<TComponent*>(value)) {
        WritePropName(prop->Name());
        // Just the name is stored. The reader looks it up after the whole tree has been made, so
        // the component may come later in the stream.
        WriteIdent(component->Name());
      } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
        if (collection->Count() == 0) continue;
        WritePropName(prop->Name());
        WriteCollection();
        String saved = FPropPath;
        const TMadeValues* savedMade = FMade;
        // Names within an item are relative to the item, because the reader passes them to the
        // item itself. With the outer path left in place it would look for a group the item does
        // not have.
        FPropPath.clear();
        try {
          for (int32_t i = 0; i < collection->Count(); ++i) {
            WriteListBegin();
            TCollectionItem* item = collection->Items(i);
            if (item->ClassType() != collection->ItemClass()) {
              // An item of a derived class names its class first.
              WritePropName("_");
              WriteIdent(item->ClassName());
            }
            FMade = nullptr; // an item is written as it always was
            WriteProperties(item);
            WriteListEnd();
          }
        } catch (...) {
          FPropPath = saved;
          FMade = savedMade;
          throw;
        }
        FPropPath = saved;
        FMade = savedMade;
        WriteListEnd();
      } else if (auto* group = dynamic_cast<TPersistent*>(value)) {
        String saved = FPropPath;
        // A group has no value of its own in the stream: its properties are written into the same
        // list under longer names. FMade stays in force, since it is asked together with the path.
        FPropPath += prop->Name() + ".";
        try {
          WriteProperties(group);
        } catch (...) {
          FPropPath = saved;
          throw;
        }
        FPropPath = saved;
      }
      continue;
    }
    // A value at its default is left out, and the reader leaves such a property as construction
    // made it. Where FMade tells that construction gives something else, the default has to be
    // written or it would be lost.
    if (prop->IsDefault(AInstance) && !IsMadeOtherThanDefault(FMade, FPropPath, prop)) continue;
    TValue value = prop->GetValue(AInstance);
    WritePropName(prop->Name());
    if (IsIntegerKind(kind)) {
      WriteInteger(value.AsOrdinal());
    } else if (IsBooleanType(type)) {
      WriteBoolean(value.AsOrdinal() != 0);
    } else if (kind == tkEnumeration) {
      // A value without a name goes as its number, which the reader takes.
      const String name = GetEnumName(type, value.AsOrdinal());
      if (name.empty()) WriteInteger(value.AsOrdinal());
      else WriteIdent(name);
    } else if (kind == tkFloat) {
      const double v = value.AsExtended();
      if (type->FloatType() == ftSingle) WriteSingle(static_cast<float>(v));
      else WriteDouble(v);
    } else if (kind == tkSet) {
      WriteValue(vaSet);
      // The set as a bit mask, with bit i for the member of ordinal i. Bits 0 and 2 set, with no
      // name for 2, are stored as the name of member 0, then "2", then the empty text that ends
      // the set.
      uint64_t bits = type->Ops().GetSetBits(value.GetReferenceToRawData());
      // A member without a name goes as its number: an empty name would end
      // the set there, and the rest of the properties with it.
      for (int32_t i = 0; i < 64; ++i)
        if (bits & (uint64_t(1) << i)) {
          const String name = GetEnumName(type->ElementType(), i);
          WriteStr(name.empty() ? IntToStr(i) : name);
        }
      WriteStr("");
    } else if (IsTextKind(kind)) {
      // ReadProperty asks the same IsStoredProtected question to undo this, so the answer for a
      // property has to be the same when writing and when reading.
      WriteString(IsStoredProtected(prop) ? ProtectData(value.AsString()) : value.AsString());
    } else {
      WriteString(value.ToString());
    }
  }
  // Calls back into DefineProperty and DefineBinaryProperty of this writer while FPropPath is
  // still set, so the defined properties of a group get its prefix as well.
  AInstance->DefineProperties(this);
}

namespace {

// A class name's length byte never reaches 0xF0: a byte from there up before
// a component is its flags byte (flags in the low four bits).
constexpr uint8_t FlagsMark = 0xF0;
// The component is held by the one it is nested in (its parent component).
constexpr uint8_t FlagHeld = 0x08;
// It is owned by that one's owner.
constexpr uint8_t FlagOwnedAbove = 0x04;

// The component that holds AChild among AOwner's other components, if any
// (AChild is then written nested in it).
TComponent* HolderAmong(TComponent* AChild, TComponent* AOwner) {
  // A button on a panel, both owned by one form, has the panel as its holder. A button directly on
  // the form gives null, since its parent is the owner itself, and so does one whose parent
  // belongs to another owner.
  if (!AChild->HasParent()) return nullptr;
  TComponent* holder = AChild->GetParentComponent();
  return holder && holder != AOwner && holder->Owner() == AOwner ? holder : nullptr;
}

} // namespace

// The components of one owner held by others of its components, by holder,
// in ownership order.
struct TWriter::THeldComponents {
  std::unordered_map<TComponent*, std::vector<TComponent*>> ByHolder;
};

// A null level marks a root, which gets no flags byte and no held components of an owner's level.
void TWriter::WriteComponent(TComponent* AComponent) { WriteComponent(AComponent, nullptr, false); }

// ALevel lists which components of this one's owner are nested in others; AHeld is true when this
// one is being written inside such a holder instead of directly inside its owner. The layout is an
// optional flags byte, class name, name, properties, end mark, nested components, end mark, which
// ReadComponent and ReadData follow exactly.
void TWriter::WriteComponent(TComponent* AComponent, const THeldComponents* ALevel, bool AHeld) {
  AComponent->IncludeState(csWriting);
  try {
    // (Nested components only: a root is read for what its caller gives.)
    if (ALevel && (AHeld || (AComponent->HasParent() && AComponent->GetParentComponent() == AComponent->Owner()))) {
      // Gives 0xF8 for a component whose owner is also its parent, and 0xFC for one nested in its
      // holder but owned by the holder's owner.
      const uint8_t flags = FlagsMark | FlagHeld | (AHeld ? FlagOwnedAbove : 0);
      WriteBytes(&flags, 1);
    }
    WriteStr(AComponent->ClassName());
    WriteStr(AComponent->Name());
    const TMadeValues* savedMade = FMade;
    // Belongs to this component's class alone. Nested components set their own, so the previous
    // value returns as soon as the properties are written.
    FMade = GetMadeValues(AComponent->ClassType());
    try {
      WriteProperties(AComponent);
    } catch (...) {
      FMade = savedMade;
      throw;
    }
    FMade = savedMade;
    // Closes the properties. The nested components follow as a second list, ended by the
    // WriteListEnd further down, even when there are none.
    WriteListEnd();
    // Owned components in the order the component gives them (a list reordered
    // by the user keeps its order), then those it does not report, in ownership
    // order; one that another of them holds goes nested in its holder.
    THeldComponents held;
    // The map must be complete before the first child is written, because each child receives it
    // and looks up there what to nest in itself.
    for (int32_t i = 0; i < AComponent->ComponentCount(); ++i) {
      TComponent* child = AComponent->Components(i);
      if (TComponent* holder = HolderAmong(child, AComponent)) held.ByHolder[holder].push_back(child);
    }
    std::vector<TComponent*> written;
    auto writeOwned = [&](TComponent* AChild) {
      // A child reported by GetChildren turns up again in the loop over Components, so what is
      // written is remembered. A held child is passed over here because its holder writes it.
      if (std::find(written.begin(), written.end(), AChild) != written.end() || HolderAmong(AChild, AComponent)) return;
      written.push_back(AChild);
      WriteComponent(AChild, &held, false);
    };
    AComponent->GetChildren(
        [&](TComponent* AChild) {
          // GetChildren may report components of another owner. The reader would make them owned
          // by this component, so they are left out here.
          if (AChild->Owner() == AComponent) writeOwned(AChild);
        },
        AComponent);
    for (int32_t i = 0; i < AComponent->ComponentCount(); ++i) writeOwned(AComponent->Components(i));
    // Then the components of its own owner that it holds: those it reports
    // (for that owner) in its order, the rest in ownership order.
    if (ALevel)
      if (auto it = ALevel->ByHolder.find(AComponent); it != ALevel->ByHolder.end()) {
        const std::vector<TComponent*>& mine = it->second;
        std::vector<TComponent*> order;
        AComponent->GetChildren(
            [&](TComponent* AChild) {
              if (std::find(mine.begin(), mine.end(), AChild) != mine.end() &&
                  std::find(order.begin(), order.end(), AChild) == order.end())
                order.push_back(AChild);
            },
            AComponent->Owner());
        for (TComponent* child : mine)
          if (std::find(order.begin(), order.end(), child) == order.end()) order.push_back(child);
        // ALevel is passed on unchanged because these components have the same owner as
        // AComponent. A button in a box on a panel is therefore found again when the box is
        // written.
        for (TComponent* child : order) WriteComponent(child, ALevel, true);
      }
    WriteListEnd();
  } catch (...) {
    AComponent->ExcludeState(csWriting);
    throw;
  }
  AComponent->ExcludeState(csWriting);
}

// The signature is written once for the whole tree; ReadRootComponent checks it before it reads
// anything else.
void TWriter::WriteRootComponent(TComponent* ARoot) {
  WriteSignature();
  WriteComponent(ARoot);
}

// ---------------------------------------------------------------------------
// TReader

void TReader::RaiseAt(const String& AText) {
  // Never returns. The offset is taken at the moment of raising, so callers that have already
  // consumed a kind byte step back over it first.
  throw EReadError(Format("%s at offset %d", {AText, Offset()}));
}

TReader::TNestingGuard::TNestingGuard(TReader* AReader, bool ANests) : FReader(ANests ? AReader : nullptr) {
  if (!FReader) return;
  // The check comes before the count goes up: a constructor that raises gets no destructor call,
  // so nothing would lower the count again.
  if (FReader->FNesting >= MaxStreamNesting)
    FReader->RaiseAt(Format("Nested deeper than %d levels", {MaxStreamNesting}));
  ++FReader->FNesting;
}

TReader::TNestingGuard::~TNestingGuard() {
  if (FReader) --FReader->FNesting;
}

void TReader::ReadBytes(void* AData, int64_t ACount) {
  // A short read counts as an error, so the callers can rely on having received the full number of
  // bytes.
  if (FStream->Read(AData, ACount) != ACount) RaiseAt("Stream read error: the data ends early");
}

int64_t TReader::ReadLength() {
  const int32_t size = ReadRaw<int32_t>();
  // Checked before the caller allocates anything. A length of two thousand million with ten bytes
  // left raises here instead of reserving that memory.
  if (size < 0 || size > FStream->Size() - FStream->Position())
    RaiseAt(Format("Length %d is larger than the rest of the data", {size}));
  return size;
}

TValueType TReader::ReadValue() {
  return static_cast<TValueType>(ReadRaw<uint8_t>());
}

// Looks at the kind without consuming it, by reading one byte and moving back. The stream must
// therefore allow seeking.
TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  FStream->Seek(-1, soCurrent);
  return v;
}

void TReader::CheckValue(TValueType AExpected) {
  TValueType v = ReadValue();
  if (v != AExpected) {
    FStream->Seek(-1, soCurrent);
    RaiseAt(Format("Invalid property value: kind %d where %d was expected", {int32_t(v), int32_t(AExpected)}));
  }
}

int64_t TReader::ReadInt64() {
  TValueType v = ReadValue();
  switch (v) {
  case vaInt8: return ReadRaw<int8_t>();
  case vaInt16: return ReadRaw<int16_t>();
  case vaInt32: return ReadRaw<int32_t>();
  case vaInt64: return ReadRaw<int64_t>();
  default:
    FStream->Seek(-1, soCurrent);
    RaiseAt(Format("Invalid property value: kind %d is no integer", {int32_t(v)}));
  }
}

int32_t TReader::ReadInteger() {
  int64_t v = ReadInt64();
  if (v < INT32_MIN || v > INT32_MAX) RaiseAt("Integer out of range");
  return static_cast<int32_t>(v);
}

double TReader::ReadFloat() {
  TValueType v = ReadValue();
  switch (v) {
  case vaExtended: {
    uint8_t ext[10];
    ReadBytes(ext, 10);
    return ExtendedToDouble(ext);
  }
  case vaDouble: return ReadRaw<double>();
  case vaSingle: return ReadRaw<float>();
  default:
    // An integer is accepted as a number too. The kind byte is put back because ReadInt64 reads it
    // itself; integers beyond 2^53 may be rounded.
    FStream->Seek(-1, soCurrent);
    if (v == vaInt8 || v == vaInt16 || v == vaInt32 || v == vaInt64) return static_cast<double>(ReadInt64());
    RaiseAt(Format("Invalid property value: kind %d is no number", {int32_t(v)}));
  }
}

float TReader::ReadSingle() {
  // Noted before the value is read, so that the message points at its start and not behind it.
  const int64_t at = Offset();
  const double v = ReadFloat();
  // A finite value beyond Single's range has no Single (the conversion is undefined).
  if (!SingleInRange(v))
    throw EReadError(Format("Value %s at offset %d is out of the range of Single", {FloatToStr(v), at}));
  return static_cast<float>(v);
}

String TReader::ReadStr() {
  const uint8_t size = ReadRaw<uint8_t>();
  String s(size, '\0');
  ReadBytes(s.data(), size);
  return s;
}

String TReader::ReadString() {
  TValueType v = ReadValue();
  if (v == vaString) return ReadStr();
  if (v == vaLString || v == vaUTF8String) {
    // Both long kinds are read alike, byte for byte; the difference between ASCII and UTF-8
    // matters to neither the length nor the content.
    String s(static_cast<size_t>(ReadLength()), '\0');
    ReadBytes(s.data(), static_cast<int64_t>(s.size()));
    return s;
  }
  FStream->Seek(-1, soCurrent);
  RaiseAt(Format("Invalid property value: kind %d is no string", {int32_t(v)}));
}

String TReader::ReadIdent() {
  TValueType v = ReadValue();
  switch (v) {
  case vaIdent: return ReadStr();
  case vaFalse: return "False";
  case vaTrue: return "True";
  case vaNil: return "nil";
  case vaNull: return "Null";
  default:
    FStream->Seek(-1, soCurrent);
    RaiseAt(Format("Invalid property value: kind %d is no identifier", {int32_t(v)}));
  }
}

bool TReader::ReadBoolean() {
  TValueType v = ReadValue();
  if (v == vaTrue || v == vaFalse) return v == vaTrue;
  FStream->Seek(-1, soCurrent);
  RaiseAt(Format("Invalid property value: kind %d is no Boolean", {int32_t(v)}));
}

TBytes TReader::ReadBinary() {
  CheckValue(vaBinary);
  TBytes data(static_cast<size_t>(ReadLength()));
  ReadBytes(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// Passes over one value of whatever kind with the ordinary reading methods, so damaged data raises
// as it would in a real read. ReadProperty uses it for properties that a class no longer has.
void TReader::SkipValue() {
  TValueType v = NextValue();
  // Lists and collections are what makes this method recurse. Counting them turns overly deep data
  // into a read error before the stack runs out.
  TNestingGuard nesting(this, v == vaList || v == vaCollection);
  switch (v) {
  case vaNull: case vaFalse: case vaTrue: case vaNil: ReadValue(); break;
  case vaList:
    ReadValue();
    while (!EndOfList()) SkipValue();
    ReadListEnd();
    break;
  case vaInt8: case vaInt16: case vaInt32: case vaInt64: ReadInt64(); break;
  case vaExtended: case vaSingle: case vaDouble: ReadFloat(); break;
  case vaString: case vaLString: case vaUTF8String: ReadString(); break;
  case vaIdent: ReadIdent(); break;
  case vaBinary: ReadBinary(); break;
  case vaSet:
    ReadValue();
    while (!ReadStr().empty()) {
    }
    break;
  case vaCollection:
    ReadValue();
    while (!EndOfList()) {
      ReadListBegin();
      while (!EndOfList()) {
        // An item is a list of names and values. The "_" entry that names a derived class is such
        // a pair as well and needs no case of its own.
        ReadStr();
        SkipValue();
      }
      ReadListEnd();
    }
    ReadListEnd();
    break;
  default: RaiseAt(Format("Unknown value kind %d", {int32_t(v)}));
  }
}

void TReader::DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc&, bool) {
  // DefineProperties offers each of the object's defined properties in turn, and just the one
  // ReadProperty is looking for may consume data. Marking it as found beforehand keeps a second
  // definition of the same name from reading the bytes that follow.
  if (FDefined || !SameText(AName, FDefining)) return;
  FDefined = true;
  AReadData(this);
}

void TReader::DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc&, bool) {
  if (FDefined || !SameText(AName, FDefining)) return;
  FDefined = true;
  // The block is taken from the stream whole, so a callback that reads too little leaves the
  // reader at the right place, and one that reads too far cannot touch the next property.
  TBytes data = ReadBinary();
  TBytesStream* stream = TBytesStream::Create(std::move(data));
  try {
    AReadData(stream);
  } catch (...) {
    stream->Free();
    throw;
  }
  stream->Free();
}

// Reads the value that follows AName and gives it to the property. Dotted names go down group by
// group, then published properties are tried, then defined ones, then names known as removed;
// whatever remains raises, as the length of an unknown value's meaning cannot simply be assumed.
void TReader::ReadProperty(TPersistent* AInstance, const String& AName) {
  size_t dot = AName.find('.');
  if (dot != String::npos) {
    const TPublishedProperty* group = FindStoredProperty(AInstance->ClassType(), AName.substr(0, dot));
    // "Font.Size" finds the group Font here and calls this method again with "Size" on the object
    // it holds. A group that is missing, holds no object or is of another kind ends in the same
    // error.
    auto* sub = group && group->PropType()->Kind() == tkClass
                    ? dynamic_cast<TPersistent*>(group->GetValue(AInstance).AsObject())
                    : nullptr;
    if (!sub) RaiseAt("Property " + AName + " does not exist");
    ReadProperty(sub, AName.substr(dot + 1));
    return;
  }
  const TPublishedProperty* prop = FindStoredProperty(AInstance->ClassType(), AName);
  if (!prop) {
    // A defined property read inside another's reading (a collection in an
    // item of a collection) leaves the outer one's mark as it found it.
    String saved = FDefining;
    const bool savedDefined = FDefined;
    FDefining = AName;
    FDefined = false;
    AInstance->DefineProperties(this);
    // Kept before the outer property's mark is put back in place, since that overwrites FDefined.
    bool found = FDefined;
    FDefining = saved;
    FDefined = savedDefined;
    if (!found && IsRemovedProperty(AInstance->ClassType(), AName)) {
      SkipValue();
      return;
    }
    if (!found) RaiseAt("Property " + AName + " does not exist");
    return;
  }
  const TTypeInfo* type = prop->PropType();
  TTypeKind kind = type->Kind();
  if (kind == tkClass) {
    TObject* value = prop->GetValue(AInstance).AsObject();
    if (auto* collection = dynamic_cast<TCollection*>(value)) {
      CheckValue(vaCollection);
      TNestingGuard nesting(this);
      collection->BeginUpdate();
      try {
        // The stored items replace those already present; they are not added to them. BeginUpdate
        // is matched by EndUpdate on both ways out.
        collection->Clear();
        while (!EndOfList()) {
          ReadListBegin();
          TCollectionItem* item = nullptr;
          String name = EndOfList() ? String() : ReadStr();
          if (name == "_") {
            int64_t at = Offset();
            String className = ReadIdent();
            TClass cls = GetClass(className);
            // The static_cast below relies on this check: the class must be known and must derive
            // from the collection's item class.
            if (!cls || !cls->InheritsFrom(collection->ItemClass()))
              throw EReadError(Format("Class %s at offset %d is no item of %s",
                                      {className, at, collection->ItemClass()->ClassName()}));
            item = static_cast<TCollectionItem*>(cls->CreateInstance<TCollection*>(collection));
            name = EndOfList() ? String() : ReadStr();
          } else {
            item = collection->Add();
          }
          // Starts anew for each item, because the same property names come back in the next one.
          TStoredNames seen;
          for (; !name.empty(); name = EndOfList() ? String() : ReadStr()) ReadNamedProperty(item, name, seen);
          ReadListEnd();
        }
        ReadListEnd();
      } catch (...) {
        collection->EndUpdate();
        throw;
      }
      collection->EndUpdate();
      return;
    }
    // The target may not exist yet, so the name is noted and set later by ReadRootComponent. The
    // name is read for a read-only property as well, because the stream has to move past it.
    String target = ReadIdent();
    // A read-only reference is skipped: the object holds what it names itself.
    if (prop->IsWritable()) FFixups.push_back({AInstance, prop, target});
    return;
  }
  TValue value;
  // The kind stored decides between forms of the same type: an enumeration may come as a name or a
  // number, a character as a number or a string.
  TValueType next = NextValue();
  if (IsBooleanType(type)) {
    value = TValue::From(ReadBoolean());
  } else if (IsIntegerKind(kind) || (kind == tkEnumeration && next != vaIdent)) {
    int64_t v = 0;
    if (HoldsCharacters(type) && (next == vaString || next == vaLString || next == vaUTF8String)) {
      // Older files store a character as a string of it.
      const int64_t at = Offset();
      const String text = ReadString();
      v = CharacterCode(text);
      if (v < 0)
        throw EReadError(Format("Value '%s' of %s at offset %d is no one character", {text, AName, at}));
    } else {
      v = ReadInt64();
    }
    // Without this check 300 stored for a Byte would silently be cut to 44. Types of eight bytes
    // take the number as it is.
    if (type->Size() < 8 && (v < type->MinValue() || v > type->MaxValue()))
      RaiseAt(Format("Value %d of %s is out of range", {v, AName}));
    value = OrdinalValue(type, v);
  } else if (kind == tkEnumeration) {
    String ident = ReadIdent();
    int64_t v = GetEnumValue(type, ident);
    if (v < 0) RaiseAt("'" + ident + "' is no value of " + AName);
    value = OrdinalValue(type, v);
  } else if (kind == tkFloat) {
    // A Single takes what fits it (infinities and NaN too), as documents read it.
    const double v = ReadFloat();
    if (type->FloatType() == ftSingle && !SingleInRange(v))
      RaiseAt(Format("Value %s of %s is out of the range of Single", {FloatToStr(v), AName}));
    value = TValue::From(v);
  } else if (kind == tkSet) {
    CheckValue(vaSet);
    // Each member must name one member the set holds: one past its width
    // would be dropped, and two joined by a comma would read as both.
    uint64_t bits = 0;
    for (String member = ReadStr(); !member.empty(); member = ReadStr()) {
      TValue one;
      const uint64_t bit = TValueHelper::FromString("[" + member + "]", type, one)
                               ? type->Ops().GetSetBits(one.GetReferenceToRawData())
                               : 0;
      // A count of 0 means the text names nothing the set can hold, and 2 or more means it names
      // several members. Numbers written for unnamed members take this path too.
      if (std::popcount(bit) != 1) RaiseAt("'" + member + "' is no member of " + AName);
      bits |= bit;
    }
    value = TValue::Make(nullptr, type);
    type->Ops().SetSetBits(value.GetReferenceToRawData(), bits);
  } else {
    int64_t at = Offset();
    String text = ReadString();
    if (IsTextKind(kind) && IsStoredProtected(prop))
      value = TValue::From(ReadStoredProtected(text, Format("Property %s at offset %d", {AName, at})));
    else if (IsTextKind(kind)) value = TValue::From(text);
    else if (!TValueHelper::FromString(text, type, value)) RaiseAt("Invalid value of " + AName);
  }
  // Reached only after the value has been read and checked completely, so a failure above leaves
  // the property as it was.
  prop->SetValue(AInstance, value);
}

void TReader::ReadNamedProperty(TPersistent* AInstance, const String& AName, TStoredNames& ASeen) {
  // The same property stored twice is refused: reading a collection again
  // would free items whose component references are still to be resolved.
  String key = LowerCase(AName);
  // The name of the property found serves as the key, so different spellings that lead to one
  // property count as the same. Dotted names are compared as a whole: "Font.Size" and "Font.Color"
  // may both appear.
  if (AName.find('.') == String::npos)
    if (const TPublishedProperty* prop = FindStoredProperty(AInstance->ClassType(), AName)) key = LowerCase(prop->Name());
  if (std::find(ASeen.begin(), ASeen.end(), key) != ASeen.end()) RaiseAt("Property " + AName + " is stored twice");
  ASeen.push_back(key);
  ReadProperty(AInstance, AName);
}

// Stops in front of the end mark without consuming it; ReadData does that.
void TReader::ReadProperties(TPersistent* AInstance) {
  TStoredNames seen;
  while (!EndOfList()) ReadNamedProperty(AInstance, ReadStr(), seen);
}

// Reads one component with what is nested in it. AOwner is the component around it, or null for a
// root; AExisting is an object to fill instead of making one. On failure a component made here is
// freed, while an existing one stays with the caller.
TComponent* TReader::ReadComponent(TComponent* AOwner, TComponent* AExisting) {
  TNestingGuard nesting(this);
  int64_t start = Offset();
  // A held component: nested in its holder, owned by it or by its owner.
  TComponent* holder = nullptr;
  if ((uint8_t(NextValue()) & FlagsMark) == FlagsMark) {
    // For the byte 0xFC this leaves 0x0C, which is both flags. The component around this one is
    // then its holder, and that one's owner becomes its owner.
    const uint8_t flags = ReadRaw<uint8_t>() & 0x0F;
    const bool above = flags & FlagOwnedAbove;
    // Refuses unknown flags, a flags byte without the held flag, a flags byte before a root, and
    // an owner above where there is none.
    if ((flags & ~(FlagHeld | FlagOwnedAbove)) || !(flags & FlagHeld) || AExisting || !AOwner ||
        (above && !AOwner->Owner()))
      RaiseAt(Format("Component flags %d cannot be read here", {int32_t(flags)}));
    holder = AOwner;
    if (above) AOwner = AOwner->Owner();
  }
  String className = ReadStr();
  String name = ReadStr();
  TComponent* component = AExisting;
  TComponent* created = nullptr;
  if (component) {
    if (!SameText(component->ClassName(), className))
      throw EReadError(Format("Class %s at offset %d does not match %s", {className, start, component->ClassName()}));
  } else {
    TClass cls = GetClass(className);
    if (!cls) throw EClassNotFound(Format("Class %s not found (offset %d)", {className, start}));
    // Has to come before the static_cast: a registered class may be something other than a
    // component, such as a collection item.
    if (!cls->InheritsFrom(ClassOf<TComponent>()))
      throw EReadError(Format("Class %s at offset %d is not a component", {className, start}));
    TComponentCreationScope loading(TComponentState{csLoading, csReading});
    created = component = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(AOwner));
  }
  if (!AOwner && !FRoot) FRoot = component;
  try {
    component->IncludeState(csLoading);
    component->IncludeState(csReading);
    // Name and parent are set before the properties are read, so setters that run during the read
    // find the component in its place.
    if (!name.empty()) component->SetName(name);
    if (holder) component->SetParentComponent(holder);
    // Leads through the hook installed below to ReadData, which calls ReadComponent again for the
    // nested components.
    component->ReadState(this);
    component->ExcludeState(csReading);
  } catch (...) {
    if (created) created->Free();
    else component->ExcludeState(csReading);
    throw;
  }
  try {
    // When AddGlobalLoaded accepts the component, calling Loaded is left to that mechanism;
    // otherwise it is called at once. Nested components reach this point before the one around
    // them.
    if (!AddGlobalLoaded(component)) component->Loaded();
  } catch (...) {
    // A Loaded that raises fails the read: what it made goes.
    if (created) created->Free();
    throw;
  }
  return component;
}

// The counterpart of the two lists in WriteComponent: properties up to the first end mark, nested
// components up to the second. FParent names the component being filled while its nested ones are
// read.
void TReader::ReadData(TComponent* AInstance) {
  ReadProperties(AInstance);
  ReadListEnd();
  TComponent* parent = FParent;
  FParent = AInstance;
  try {
    while (!EndOfList()) ReadComponent(AInstance, nullptr);
  } catch (...) {
    FParent = parent;
    throw;
  }
  FParent = parent;
  ReadListEnd();
}

namespace {
// TComponent::ReadState's base behaviour, installed when this unit loads.
[[maybe_unused]] const bool gReadDataInstalled = [] {
  // The step that joins ReadComponent to ReadData: without it, ReadState would have no way from
  // TComponent into this reader.
  SetComponentReadDataProc([](TReader* AReader, TComponent* AInstance) { AReader->ReadData(AInstance); });
  return true;
}();
} // namespace

namespace {
// The component a stored reference names: a name, or the path to a component
// of another owner (Frame1.Button1, Form2.Edit1), its first name looked up as
// a bare one is.
TComponent* FindStoredReference(TComponent* ARoot, const String& AName) {
  // The complete name is tried first, and is split at the dots only when nothing bears it.
  if (TComponent* found = FindReferencedComponent(ARoot, AName)) return found;
  size_t dot = AName.find('.');
  if (dot == String::npos) return nullptr;
  TComponent* found = FindReferencedComponent(ARoot, AName.substr(0, dot));
  // For "Frame1.Button1" the first dot is at 6 and no other follows, so the rest from 7 on,
  // "Button1", is looked up in Frame1 and the loop ends. A part that is not found ends it early
  // with null.
  while (found && dot != String::npos) {
    const size_t next = AName.find('.', dot + 1);
    found = found->FindComponent(AName.substr(dot + 1, next == String::npos ? String::npos : next - dot - 1));
    dot = next;
  }
  return found;
}
} // namespace

// Works in two passes: first the whole tree is read, then the references between its components
// are set. If either fails, a root made here is freed, and a given one loses what was added and
// gets its loading state back.
TComponent* TReader::ReadRootComponent(TComponent* ARoot) {
  char signature[4] = {};
  ReadBytes(signature, 4);
  if (std::memcmp(signature, "TPF0", 4) != 0) throw EReadError("Invalid stream format");
  // Clears what an earlier read with the same reader may have left behind.
  FFixups.clear();
  FNesting = 0;
  FRoot = nullptr;
  // A given root is kept when the read fails, but not what the read added to
  // it (or to its owner, which owns the components the root holds).
  std::vector<TComponent*> before;
  auto owned = [](TComponent* AOwner, std::vector<TComponent*>& AList) {
    if (AOwner)
      for (int32_t i = 0; i < AOwner->ComponentCount(); ++i) AList.push_back(AOwner->Components(i));
  };
  // The given root's own loading state, which a failed read gives back.
  const bool wasLoading = ARoot && ARoot->ComponentState().Contains(csLoading);
  const bool wasReading = ARoot && ARoot->ComponentState().Contains(csReading);
  if (ARoot) {
    // Taken before the read starts. Whatever is owned by the root or its owner afterwards and is
    // missing from this list was added by the read.
    owned(ARoot, before);
    owned(ARoot->Owner(), before);
  }
  auto undoGiven = [&] {
    if (!ARoot) return;
    // The last one added first, looked for anew each time: one that goes may
    // take others along.
    for (;;) {
      std::vector<TComponent*> now;
      owned(ARoot, now);
      owned(ARoot->Owner(), now);
      auto added = std::find_if(now.rbegin(), now.rend(), [&](TComponent* C) {
        return C != ARoot && std::find(before.begin(), before.end(), C) == before.end();
      });
      if (added == now.rend()) break;
      (*added)->Free();
    }
    if (wasLoading) ARoot->IncludeState(csLoading);
    else ARoot->ExcludeState(csLoading);
    if (wasReading) ARoot->IncludeState(csReading);
    else ARoot->ExcludeState(csReading);
  };
  TComponent* root = nullptr;
  try {
    root = ReadComponent(nullptr, ARoot);
  } catch (...) {
    // The notes point to objects that are about to be freed, so they go first.
    FFixups.clear();
    FRoot = nullptr;
    undoGiven();
    throw;
  }
  FRoot = nullptr;
  // Moved into a local list, so the reader keeps no pointers into the tree once this method is
  // left, whether it succeeds or fails.
  std::vector<TFixup> fixups = std::move(FFixups);
  FFixups.clear();
  try {
    for (const TFixup& f : fixups) {
      TComponent* target = FindStoredReference(root, f.Name);
      // nil clears the reference, as a document's null does (unless a
      // component bears that name).
      if (!target && !SameText(f.Name, "nil")) continue;
      // A target of the wrong class is passed over like a name that is not found, and the property
      // keeps its value. The check must come first, because the pointer is then wrapped as the
      // property's own type.
      if (target && !target->InheritsFrom(f.Property->PropType()->ClassType())) continue;
      try {
        f.Property->SetValue(f.Instance, TValue::Make(&target, f.Property->PropType()));
      } catch (const Exception& e) {
        throw EReadError("Property " + f.Property->Name() + ": the reference to '" + f.Name +
                         "' cannot be set: " + e.Message());
      }
    }
  } catch (...) {
    // A root made here goes whole with its tree; a given root stays its caller's.
    if (!ARoot) root->Free();
    else undoGiven();
    throw;
  }
  return root;
}

// ---------------------------------------------------------------------------
// Defined properties inside IWriter / IReader documents

namespace {

// Collects each defined property in FBytes and passes it to the document as one binary member. The
// member's name takes the place of the stored name, so no name is written into the bytes.
class TDefinedPropertyWriter : public TWriter {
  KV_CLASS_INLINE(TDefinedPropertyWriter, TWriter)
public:
  TDefinedPropertyWriter(TBytesStream* AStream, IWriter* ATarget) : TWriter(AStream), FBytes(AStream), FTarget(ATarget) {}
  void DefineProperty(const String& AName, const TReaderProc&, const TWriterProc& AWriteData, bool AHasData) override {
    if (!AHasData) return;
    Begin();
    AWriteData(this);
    End(AName);
  }
  void DefineBinaryProperty(const String& AName, const TStreamProc& ARead, const TStreamProc& AWriteData,
                            bool AHasData) override {
    if (!AHasData) return;
    (void)ARead;
    Begin();
    WriteBinaryData(AWriteData);
    End(AName);
  }

private:
  // The stream is shared by the properties of one object, so the bytes of the previous one are
  // dropped first.
  void Begin() { FBytes->SetSize(0); }
  void End(const String& AName) {
    FTarget->WriteBinary(AName, FBytes->Bytes());
  }
  TBytesStream* FBytes;
  IWriter* FTarget;
};

class TDefinedPropertyReader : public TReader {
  KV_CLASS_INLINE(TDefinedPropertyReader, TReader)
public:
  // Keeps a reference to the list of names, which must live as long as this reader does.
  TDefinedPropertyReader(TBytesStream* AStream, IReader* ASource, const std::vector<String>& ANames)
      : TReader(AStream), FBytes(AStream), FSource(ASource), FNames(ANames) {}
  void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc&, bool) override {
    if (Load(AName)) Run(AName, [&] { AReadData(this); });
  }
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& W, bool) override {
    if (!Load(AName)) return;
    Run(AName, [&] {
      // The inherited method reads only the property being looked for, so this one is declared as
      // wanted before the call.
      FDefining = AName;
      FDefined = false;
      TReader::DefineBinaryProperty(AName, AReadData, W, true);
    });
  }

private:
  bool Load(const String& AName) {
    if (std::find(FNames.begin(), FNames.end(), AName) == FNames.end()) return false;
    TBytes data;
    // A member that is not listed or not present calls no callback and leaves the property as it
    // is.
    if (!FSource->ReadBinary(AName, data)) return false;
    FBytes->SetSize(0);
    if (!data.empty()) FBytes->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    FBytes->SetPosition(0);
    return true;
  }
  template <class F> void Run(const String& AName, F&& ARead) {
    try {
      ARead();
      // Bytes left over mean that the callback reads another format than the one stored, which
      // would otherwise go unnoticed.
      if (FBytes->Position() != FBytes->Size()) RaiseAt("Data left unread");
    } catch (const Exception& e) {
      throw EReadError("JSON member " + FSource->Path() + "." + AName + ": " + e.Message());
    }
  }
  TBytesStream* FBytes;
  IReader* FSource;
  const std::vector<String>& FNames;
};

// Notes whether a property of one name is defined; reads and writes nothing.
class TDefinedPropertyProbe : public TFiler {
  KV_CLASS_INLINE(TDefinedPropertyProbe, TFiler)
public:
  // No stream is needed, since the probe never calls the callbacks it is given.
  explicit TDefinedPropertyProbe(const String& AName) : TFiler(nullptr), FName(AName) {}
  void DefineProperty(const String& AName, const TReaderProc&, const TWriterProc&, bool) override { Note(AName); }
  void DefineBinaryProperty(const String& AName, const TStreamProc&, const TStreamProc&, bool) override { Note(AName); }
  bool Found = false;

private:
  void Note(const String& AName) { Found = Found || SameText(AName, FName); }
  String FName;
};

} // namespace

// Lets the object go through its definitions with a filer that just compares names. A property
// counts as defined even when it has no data to write at the moment.
bool DefinesProperty(TPersistent* AInstance, const String& AName) {
  TDefinedPropertyProbe* probe = TDefinedPropertyProbe::Create(AName);
  try {
    AInstance->DefineProperties(probe);
  } catch (...) {
    probe->Free();
    throw;
  }
  const bool found = probe->Found;
  probe->Free();
  return found;
}

void WriteDefinedProperties(TPersistent* AInstance, IWriter* AWriter) {
  TBytesStream* stream = TBytesStream::Create();
  TDefinedPropertyWriter* filer = TDefinedPropertyWriter::Create(stream, AWriter);
  try {
    AInstance->DefineProperties(filer);
  } catch (...) {
    filer->Free();
    stream->Free();
    throw;
  }
  // The filer works on the stream, so it is freed first, here and when an exception passes.
  filer->Free();
  stream->Free();
}

// The object drives the order: for each property it defines, the matching binary member is
// fetched, so the order of ANames does not matter.
void ReadDefinedProperties(TPersistent* AInstance, IReader* AReader, const std::vector<String>& ANames) {
  TBytesStream* stream = TBytesStream::Create();
  TDefinedPropertyReader* filer = TDefinedPropertyReader::Create(stream, AReader, ANames);
  try {
    AInstance->DefineProperties(filer);
  } catch (...) {
    filer->Free();
    stream->Free();
    throw;
  }
  filer->Free();
  stream->Free();
}

} // namespace Korvane
