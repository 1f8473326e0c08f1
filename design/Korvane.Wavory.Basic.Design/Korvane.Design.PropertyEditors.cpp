/*
 * Turns member values into the texts, pictures, lists and track bars of the object inspector, and
 * typed text back into values. Reading starts from GetInstanceValues; writing ends in
 * SetInstanceValues, mostly by way of SetStringValue, and ranges are applied in ApplyConstraints.
 * Numeric editors keep a bar controller that writes to the editor and follows it. Class editors
 * build editors for the object's own properties and cache the answers made from them, and date
 * editors split their value into parts that write back through the parent. A static object at the
 * end enters the default editors in the registry's table.
 */
#include "Korvane.Design.PropertyEditors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.Design.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"

namespace Korvane {

KV_CLASS_IMPL(TOrdinalPropertyEditor)
KV_CLASS_IMPL(TRangedOrdinalPropertyEditor)
KV_CLASS_IMPL(TCardinalPropertyEditor)
KV_CLASS_IMPL(TBasicIntegerPropertyEditor)
KV_CLASS_IMPL(TIntegerPropertyEditor)
KV_CLASS_IMPL(TInt64PropertyEditor)
KV_CLASS_IMPL(TAnsiCharPropertyEditor)
KV_CLASS_IMPL(TWideCharPropertyEditor)
KV_CLASS_IMPL(TEnumPropertyEditor)
KV_CLASS_IMPL(TBooleanPropertyEditor)
KV_CLASS_IMPL(TBasicFloatPropertyEditor)
KV_CLASS_IMPL(TFloatPropertyEditor)
KV_CLASS_IMPL(TStringPropertyEditor)
KV_CLASS_IMPL(TWideStringPropertyEditor)
KV_CLASS_IMPL(TInterfacePropertyEditor)
KV_CLASS_IMPL(TMultiLineStringPropertyEditor)
KV_CLASS_IMPL(TNamePropertyEditor)
KV_CLASS_IMPL(TImeNamePropertyEditor)
KV_CLASS_IMPL(TSetPropertyEditor)
KV_CLASS_IMPL(TSetValuePropertyEditor)
KV_CLASS_IMPL(TVariantPropertyEditor)
KV_CLASS_IMPL(TVariantTypePropertyEditor)
KV_CLASS_IMPL(TClassPropertyEditor)
KV_CLASS_IMPL(TComponentPropertyEditor)
KV_CLASS_IMPL(TDynamicElementPropertyEditor)
KV_CLASS_IMPL(TBasicDateTimePropertyEditor)
KV_CLASS_IMPL(TDatePropertyEditor)
KV_CLASS_IMPL(TTimePropertyEditor)
KV_CLASS_IMPL(TDateTimePropertyEditor)
KV_CLASS_IMPL(TNestedDateTimePropertyEditor)

namespace {

// The stored-rule answer where it decides, else AEqual(i).
template <class F>
std::vector<bool> DefaultsByStoredOr(TSinglePropertyEditor* AEditor, const TObjectList* AObjects, size_t ACount,
                                     F AEqual) {
  // This list may be shorter than the values. An index past its end, or an entry without
  // HasStored, falls through to AEqual, so the result has exactly ACount entries. With one stored
  // entry and three values, entries 1 and 2 are compared.
  std::vector<TIsDefaultByStrored> stored = AEditor->GetIsDefaultsByStored(AObjects);
  std::vector<bool> result;
  for (size_t i = 0; i < ACount; ++i)
    result.push_back(i < stored.size() && stored[i].HasStored ? stored[i].IsDefault : AEqual(i));
  return result;
}

// Null when the member has no type information or its type is not ordinal, so callers must test
// the result.
Ref<IOrdinalTypeInfo> OrdinalType(const Ref<IMemberInfo>& AMember) {
  Ref<ITypeInfo> t = AMember->GetTypeInfo();
  return t ? t.Query<IOrdinalTypeInfo>() : nullptr;
}

// The first suggested-range source of the member (attributes, member first, then its type).
bool SuggestedBound(const Ref<IMemberInfo>& AMember, bool AMax, TValue& AValue) {
  return GetSuggestedBound(AMember, AMax, AValue);
}

} // namespace

// ---------------------------------------------------------------------------
// Ordinals

TValue TOrdinalPropertyEditor::GetDefaultValue() {
  // Without an owner instance or a value member the answer is an empty value. An Exception raised
  // while asking does not reach the inspector; the answer is then the boolean False.
  try {
    TObject* instance;
    if (!GetFirstOwnerInstance(instance)) return TValue();
    Ref<IValueMemberInfo> m = GetFirstMember().Query<IValueMemberInfo>();
    return m ? m->GetDefault(instance) : TValue();
  } catch (const Exception&) {
    return TValue::From(false);
  }
}

std::vector<bool> TOrdinalPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  // Default and values are compared as the texts they show, so two values held under different
  // types still match when they read the same. The default is asked for once, the texts of the
  // values one by one.
  const String d = ValueText(GetDefaultValue());
  std::vector<TValue> values = GetInstanceValues(AObjects);
  return DefaultsByStoredOr(this, AObjects, values.size(), [&](size_t i) { return ValueText(values[i]) == d; });
}

// SuppressRangeAttribute takes the range interface away from this one editor, so whoever queries
// for a range finds none. GetMinValue and GetMaxValue still work on the object itself, so
// ApplyConstraints goes on clamping.
HRESULT TRangedOrdinalPropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IPropertyRange::IID) {
    std::vector<Ref<IMemberInfo>> members = GetMembers();
    if (!members.empty() && members.front()->HasCustomAttribute(SuppressRangeAttribute::ClassInfo(), true)) {
      *Obj = nullptr;
      return E_NOINTERFACE;
    }
  }
  return TSinglePropertyEditor::QueryInterface(IID, Obj);
}

// Answers the limits the member itself declares. Unknown limits or an empty bound give false and
// leave AValue untouched, which lets the caller try its next source.
bool TRangedOrdinalPropertyEditor::GetLimit(bool AMax, TValue& AValue) {
  Ref<IValueLimitsInfo> limits = GetFirstMember().Query<IValueLimitsInfo>();
  if (!limits || !limits->GetLimitsKnown()) return false;
  TValue v = AMax ? limits->GetMaxValue() : limits->GetMinValue();
  if (!v.TypeInfo() || v.IsEmpty()) return false;
  AValue = v;
  return true;
}

// Answers just for tkInteger and tkInt64; other kinds, such as characters, go on to the editor's
// default bounds. An unsigned 64-bit maximum reads as -1 in int64_t, so no bound is given for it
// and GetMaxValue ends at GetDefaultMaxValue.
bool TRangedOrdinalPropertyEditor::GetTypeBound(bool AMax, TValue& AValue) {
  Ref<IMemberInfo> m = GetFirstMember();
  Ref<ITypeInfo> t = m->GetTypeInfo();
  if (!t || (t->GetKind() != tkInteger && t->GetKind() != tkInt64)) return false;
  Ref<IOrdinalTypeInfo> o = t.Query<IOrdinalTypeInfo>();
  if (!o) return false;
  const int64_t bound = AMax ? o->GetMaxValue() : o->GetMinValue();
  if (AMax && o->GetIsUnsigned() && bound < 0) return false; // UInt64's maximum does not fit
  AValue = TValue::From(bound);
  return true;
}

// The narrowest source comes first: limits declared on the member, then the range of its type,
// then the editor's default. A Byte member with declared limits 10 to 20 answers 10, without
// limits 0.
TValue TRangedOrdinalPropertyEditor::GetMinValue() {
  TValue v;
  if (GetLimit(false, v)) return v;
  // The type's own minimum too, so a negative value is not wrapped into an unsigned type.
  if (GetTypeBound(false, v)) return v;
  return GetDefaultMinValue();
}

TValue TRangedOrdinalPropertyEditor::GetMaxValue() {
  TValue v;
  if (GetLimit(true, v)) return v;
  if (GetTypeBound(true, v)) return v;
  return GetDefaultMaxValue();
}

TValue TRangedOrdinalPropertyEditor::GetSuggestedMinValue() {
  TValue v;
  if (SuggestedBound(GetFirstMember(), false, v)) return v;
  if (GetTypeBound(false, v)) return v;
  return GetMinValue();
}

// A suggested bound shapes the track bar of the ordinal editors, while ApplyConstraints clamps to
// GetMinValue and GetMaxValue. A value beyond the suggested range can thus still be typed, though
// the bar does not reach it.
TValue TRangedOrdinalPropertyEditor::GetSuggestedMaxValue() {
  TValue v;
  if (SuggestedBound(GetFirstMember(), true, v)) return v;
  return GetMaxValue();
}

// Integer text is read against a 64-bit model instead of the member's own type, so a number too
// large for that type is not cut while it is read. For a Byte, "300" stays 300, and
// ApplyConstraints can bring it to 255 instead of letting it wrap to 44.
TValue TRangedOrdinalPropertyEditor::TextToValue(const String& AText, const TValue& AModel) {
  const TTypeKind kind = AModel.TypeInfo() ? AModel.TypeInfo()->Kind() : tkUnknown;
  if (kind != tkInteger && kind != tkInt64) return TSinglePropertyEditor::TextToValue(AText, AModel);
  return TSinglePropertyEditor::TextToValue(AText, TValue::From(int64_t{0}));
}

TValue TRangedOrdinalPropertyEditor::ApplyConstraints(const TValue& AValue) {
  const TValue minValue = GetMinValue(), maxValue = GetMaxValue();
  int64_t v = TValueHelper::AnyToInt64(AValue), lo = TValueHelper::AnyToInt64(minValue),
          hi = TValueHelper::AnyToInt64(maxValue);
  if (lo <= hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return TValue::From(v);
  }
  // A minimum above the maximum in signed terms is taken as an unsigned range whose maximum has
  // the top bit set. With bounds 0 and -1, uhi becomes 18446744073709551615, so 5 stays 5 instead
  // of being pushed to a bound. The result goes back as int64_t with the same bits.
  uint64_t uv, ulo, uhi;
  // Values that do not convert to uint64_t directly fall back to the bits of their signed reading.
  // Both are replaced together, so value and minimum come from the same kind of reading.
  if (!AValue.TryAsType(uv) || !minValue.TryAsType(ulo)) {
    uv = static_cast<uint64_t>(v);
    ulo = static_cast<uint64_t>(lo);
  }
  uhi = static_cast<uint64_t>(hi);
  if (uv > uhi) uv = uhi;
  if (uv < ulo) uv = ulo;
  return TValue::From(static_cast<int64_t>(uv));
}

// The code point of a text that is one UTF-8 encoded character of two to
// four bytes; false for any other text.
static bool OneEncodedCharacter(const String& AText, int64_t& ACode) {
  const size_t n = AText.size();
  if (n < 2 || n > 4) return false;
  const auto lead = static_cast<unsigned char>(AText[0]);
  // The lead byte alone gives the length, and it must equal the size of the text, so two
  // characters in a row are refused. C0 and C1 could only start overlong two-byte forms, and a
  // lead above F4 would pass 10FFFF, so neither is accepted.
  const size_t expected = lead >= 0xF0 && lead < 0xF5   ? 4
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                                                        : 0;
  if (expected != n) return false;
  // The shifted mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. For the bytes E2 82 AC the code goes from 2 to 0x82 and then to 0x20AC, the
  // euro sign.
  int64_t code = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if ((c & 0xC0) != 0x80) return false;
    code = (code << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  ACode = code;
  return true;
}

// Character codes typed as text (see the header comment); raises on bad text or range.
static int64_t ParseCharCode(const String& AText, const Ref<IMemberInfo>& AMember, int64_t ADefaultMax, bool AWide) {
  // A single byte stands for itself, also when it is a digit or a sign: "5" gives 53 and "#" gives
  // 35. Longer text has to be a number: "#65", "$41" and "0x41" all give 65. An empty text leaves
  // code 0, which is then checked against the range like any other.
  int64_t code = 0;
  if (AText.size() == 1) {
    code = static_cast<unsigned char>(AText[0]);
  } else if (AWide && OneEncodedCharacter(AText, code)) {
  } else if (!AText.empty()) {
    String number;
    if (AText[0] == '#')
      number = AText.substr(1);
    else if (AText[0] == '$' || (AText.size() > 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X')))
      number = AText;
    else
      RaiseDesignError("Invalid property value");
    // The 0x prefix is rewritten to the $ form, so both spellings of a hexadecimal number reach
    // TryStrToInt64 alike. It is tested after the # is removed, so "#0x41" works too.
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) number = "$" + number.substr(2);
    if (number.empty() || !TryStrToInt64(number, code)) RaiseDesignError("Invalid property value");
  }
  int64_t lo = 0, hi = ADefaultMax;
  // A character type with a range of its own replaces the default bounds. The check runs before
  // the callers cast to a character type, so 300 for a one-byte character raises an error instead
  // of wrapping to 44.
  if (Ref<IOrdinalTypeInfo> o = OrdinalType(AMember)) {
    lo = o->GetMinValue();
    hi = o->GetMaxValue();
  }
  if (code < lo || code > hi) RaiseDesignError(Format("Value must be between %d and %d", {lo, hi}));
  return code;
}

static String CharCodeText(int64_t ACode, int64_t AFirstShown, bool AQuoted) {
  // Codes above 127 are shown as numbers, because a single byte of that size is no complete UTF-8
  // text. Both unquoted forms can be read again by ParseCharCode: 65 shows as "A" and 200 as
  // "#200". With AFirstShown at 33 a space shows as "#32".
  if (ACode >= AFirstShown && ACode <= 127) {
    const String c(1, static_cast<char>(ACode));
    return AQuoted ? "'" + c + "'" : c;
  }
  return "#" + IntToStr(ACode);
}

TValue TAnsiCharPropertyEditor::ApplyConstraints(const TValue& AValue) {
  int64_t v = AValue.AsOrdinal();
  // The mask undoes the sign extension of a signed character, so a maximum that reads as -1 counts
  // as 255. Without it the upper bound would lie below the lower one.
  const int64_t lo = GetMinValue().AsOrdinal() & 0xFF, hi = GetMaxValue().AsOrdinal() & 0xFF;
  v = std::max(std::min(v, hi), lo);
  return TValue::From(static_cast<char>(v));
}

std::vector<String> TAnsiCharPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) texts.push_back(CharCodeText(v.AsOrdinal() & 0xFF, 33, false));
  return texts;
}

void TAnsiCharPropertyEditor::SetStringValue(const String& AValue) {
  SetInstanceValues(TValue::From(static_cast<char>(ParseCharCode(AValue, GetFirstMember(), 255, false))));
}

TValue TWideCharPropertyEditor::ApplyConstraints(const TValue& AValue) {
  int64_t v = AValue.AsOrdinal();
  const int64_t lo = GetMinValue().AsOrdinal() & 0xFFFF, hi = GetMaxValue().AsOrdinal() & 0xFFFF;
  v = std::max(std::min(v, hi), lo);
  return TValue::From(static_cast<char16_t>(v));
}

std::vector<String> TWideCharPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) texts.push_back(CharCodeText(v.AsOrdinal(), 32, false));
  return texts;
}

std::vector<String> TWideCharPropertyEditor::GetDisplayValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  // Quotes are added for display only. GetStringValues leaves them off, since ParseCharCode
  // refuses a text that starts with a quote.
  for (const TValue& v : GetInstanceValues(AObjects)) texts.push_back(CharCodeText(v.AsOrdinal(), 32, true));
  return texts;
}

void TWideCharPropertyEditor::SetStringValue(const String& AValue) {
  SetInstanceValues(TValue::From(static_cast<char16_t>(ParseCharCode(AValue, GetFirstMember(), 65535, true))));
}

std::vector<String> TEnumPropertyEditor::GetStringListValues() {
  Ref<IMemberInfo> m = GetFirstMember();
  std::vector<String> names;
  if (Ref<ITypeInfo> t = m->GetTypeInfo())
    if (Ref<IEnumerationTypeInfo> e = t.Query<IEnumerationTypeInfo>()) names = e->GetNames();
  // With this attribute the list is in name order instead of the type's own order, so an index
  // into it must not be taken for the ordinal of the value.
  if (m->HasCustomAttribute(PropertySortListDesignAttribute::ClassInfo(), false))
    std::stable_sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// Booleans

void TBooleanPropertyEditor::DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                                       const Ref<IPaintObjectSet>&, TCXRect& ARect, bool&) {
  std::vector<TValue> values = GetInstanceValues();
  CXBitmap image;
  if (!values.empty()) {
    const bool first = values.front().AsOrdinal() != 0;
    // One picture stands for all selected objects. With True, True and False the third value
    // differs from the first, so the mixed picture is drawn; without any value no picture is
    // drawn.
    const bool mixed = std::any_of(values.begin(), values.end(),
                                   [&](const TValue& v) { return (v.AsOrdinal() != 0) != first; });
    image = mixed ? APaintObjects->GetMixedCheckImage()
                  : (first ? APaintObjects->GetCheckedImage() : APaintObjects->GetUncheckedImage());
  }
  if (image) AGraphics.DrawImage(*image, float(ARect.X), float(ARect.Y));
  GetEditRectangle(ARect);
}

void TBooleanPropertyEditor::ListGetSize(const TValue& AValue, TCXGraphics& AGraphics,
                                         const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>&,
                                         TCXSize& ASize) {
  const String text = AValue.AsString();
  Ref<TCXFont> font = text == GetDefaultStringValue() ? APaintObjects->GetModifiedFont() : APaintObjects->GetFont();
  const TCXSizeF measured = AGraphics.MeasureString(text, *font);
  // The height is at least 16, the same distance by which ListDrawValue moves the text to the
  // right of the check picture. The default value is measured in the modified font, as it is
  // drawn, so its text fits.
  ASize.Height = std::max({ASize.Height, 16, static_cast<int32_t>(std::lround(measured.Height))});
  ASize.Width = ASize.Height;
}

void TBooleanPropertyEditor::ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics,
                                           const Ref<IPaintObjects>& APaintObjects,
                                           const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool) {
  const String text = AValue.AsString();
  AGraphics.FillRectangle(*APaintSet->GetBackgroundBrush(), float(ARect.X), float(ARect.Y), float(ARect.Width),
                          float(ARect.Height));
  CXBitmap image = text == "True" ? APaintObjects->GetCheckedImage() : APaintObjects->GetUncheckedImage();
  if (image) AGraphics.DrawImage(*image, float(ARect.X), float(ARect.Y));
  Ref<TCXFont> font = text == GetDefaultStringValue() ? APaintObjects->GetModifiedFont() : APaintObjects->GetFont();
  const Ref<TCXStringFormat> format = APaintObjects->GetStringFormat();
  AGraphics.DrawString(text, *font, TCXRectF{float(ARect.X + 16), float(ARect.Y), float(ARect.Width - 16), float(ARect.Height)},
                       format.Get(), *APaintSet->GetFontBrush());
}

void TBooleanPropertyEditor::ValueMouseUp(TDesignMouseButton, TDesignShiftState, int32_t X, int32_t Y,
                                          const Ref<IMemberUIUpdate>& AUIUpdate, const TCXRect& ARect,
                                          bool& AHandled) {
  // Only a click on the check box itself counts, the 12 by 12 pixels that start one pixel inside
  // the rectangle. With ARect.X at 100 the columns 101 to 112 answer; elsewhere AHandled stays as
  // it was.
  if (X < ARect.X + 1 || X >= ARect.X + 13 || Y < ARect.Y + 1 || Y >= ARect.Y + 13) return;
  std::vector<TValue> values = GetInstanceValues();
  if (values.empty()) return;
  // The new value is the opposite of the first object's value and goes to the whole selection. A
  // mixed selection of True and False therefore becomes False everywhere, and the next click makes
  // it True.
  SetInstanceValues(TValue::From(values.front().AsOrdinal() == 0));
  AHandled = true;
  if (AUIUpdate) AUIUpdate->InvalidateValue(true);
}

// ---------------------------------------------------------------------------
// Floats

TValue TBasicFloatPropertyEditor::GetBound(bool AMax) {
  // Bounds for the track bar: a suggested range wins over declared limits, and the range of the
  // float type comes last. HardBound leaves the suggestion out, so a typed value may lie beyond
  // the end of the bar.
  Ref<IMemberInfo> m = GetFirstMember();
  TValue v;
  if (SuggestedBound(m, AMax, v)) return v;
  if (Ref<IValueLimitsInfo> limits = m.Query<IValueLimitsInfo>(); limits && limits->GetLimitsKnown()) {
    v = AMax ? limits->GetMaxValue() : limits->GetMinValue();
    if (v.TypeInfo() && !v.IsEmpty()) return v;
  }
  return AMax ? GetDefaultMaxValue() : GetDefaultMinValue();
}

TValue TBasicFloatPropertyEditor::GetMinValue() { return GetBound(false); }
TValue TBasicFloatPropertyEditor::GetMaxValue() { return GetBound(true); }

// Each float type keeps its own range: Currency's is far narrower than Single's.
static double FloatTypeMax(const Ref<IMemberInfo>& AMember) {
  Ref<ITypeInfo> t = AMember->GetTypeInfo();
  Ref<IFloatTypeInfo> f = t ? t.Query<IFloatTypeInfo>() : nullptr;
  // A member without float type information is treated as a Double. The Currency bound is the
  // largest 64-bit integer divided by 10000, since that type counts in ten-thousandths.
  switch (f ? f->GetFloatType() : ftDouble) {
  case ftSingle:
    return FLT_MAX;
  case ftCurr:
    return 922337203685477.5807;
  case ftComp:
    return 9223372036854775807.0;
  default:
    return DBL_MAX;
  }
}

double TBasicFloatPropertyEditor::HardBound(bool AMax) {
  if (Ref<IValueLimitsInfo> limits = GetFirstMember().Query<IValueLimitsInfo>(); limits && limits->GetLimitsKnown()) {
    const TValue v = AMax ? limits->GetMaxValue() : limits->GetMinValue();
    double bound = 0;
    // A bound that is missing, not a number or NaN is passed over in favour of the type's range.
    // Every comparison with NaN is false, so such a bound would silently switch the clamping off.
    if (v.TypeInfo() && !v.IsEmpty() && v.TryAsType(bound) && !std::isnan(bound)) return bound;
  }
  const double typeMax = FloatTypeMax(GetFirstMember());
  return AMax ? typeMax : -typeMax;
}

TValue TBasicFloatPropertyEditor::ApplyConstraints(const TValue& AValue) {
  double v = 0;
  // Values that are empty, not numeric or NaN go back unchanged, as they cannot be ordered against
  // a bound. A value within the range is also returned as it came and keeps its type; just a
  // clamped one becomes a plain double. With limits 0 to 1, 1.5 becomes 1.
  if (AValue.IsEmpty() || !AValue.TryAsType(v) || std::isnan(v)) return AValue;
  const double lo = HardBound(false), hi = HardBound(true);
  if (lo > hi) return AValue;
  if (v > hi) return TValue::From(hi);
  if (v < lo) return TValue::From(lo);
  return AValue;
}

TValue TBasicFloatPropertyEditor::TextToValue(const String& AText, const TValue& AModel) {
  TValue result = TSinglePropertyEditor::TextToValue(AText, AModel);
  double v = 0;
  // Infinity and NaN are refused here, because ApplyConstraints would turn an infinity into the
  // nearest bound and let a NaN through. The user then sees an error instead of a number that was
  // not typed.
  if (result.TryAsType(v) && !std::isfinite(v))
    RaiseDesignError("'" + Trim(AText) + "' is not a valid floating point value");
  return result;
}

TValue TBasicFloatPropertyEditor::GetDefaultMinValue() { return TValue::From(-FloatTypeMax(GetFirstMember())); }
TValue TBasicFloatPropertyEditor::GetDefaultMaxValue() { return TValue::From(FloatTypeMax(GetFirstMember())); }

TValue TBasicFloatPropertyEditor::GetDefaultValue() {
  // A default given by attribute comes before the one the base class finds. An attribute whose
  // value does not convert to double is passed over.
  if (auto* d = GetFirstMember()->GetAttribute<DefaultAttribute>(false)) {
    double value;
    if (d->Value().TryAsType(value)) return TValue::From(value);
  }
  return TSinglePropertyEditor::GetDefaultValue();
}

std::vector<bool> TBasicFloatPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  const TValue d = GetDefaultValue();
  double dv = 0;
  // When there is no numeric default dv stays 0. The flag keeps a value of 0 from passing as the
  // default in that case.
  const bool hasDefault = d.TypeInfo() && d.TryAsType(dv);
  std::vector<TValue> values = GetInstanceValues(AObjects);
  return DefaultsByStoredOr(this, AObjects, values.size(), [&](size_t i) {
    double v;
    return hasDefault && values[i].TryAsType(v) && v == dv;
  });
}

std::vector<String> TBasicFloatPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  Ref<ITypeInfo> t = GetFirstMember()->GetTypeInfo();
  Ref<IFloatTypeInfo> f = t ? t.Query<IFloatTypeInfo>() : nullptr;
  // A Single is turned into text at its own precision. Its 0.1 widened to double would read
  // 0.100000001490116, so the value is cast back to float before it is trimmed.
  const bool single = f && f->GetFloatType() == ftSingle;
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    if (!v.TypeInfo() || v.IsEmpty()) {
      texts.push_back(String());
      continue;
    }
    const double d = v.AsType<double>();
    texts.push_back(single ? GetTrimmedFloatString(static_cast<float>(d)) : GetTrimmedFloatString(d));
  }
  return texts;
}

// ---------------------------------------------------------------------------
// Track bars of the numeric editors

namespace {

// The bar controller of a numeric editor: the form reports to the editor and
// starts on the range (maximum asked first) and the first value.
template <class F, class E>
Ref<IPropertyEditorInplace> BarController(E* AEditor, TValue (E::*AMin)(), TValue (E::*AMax)(),
                                          TValue (*AFormValue)(const TValue&)) {
  return Ref<IPropertyEditorInplace>(TInplaceEditorFormController<F>::Create(
      [=](const TCXRect&) -> F* {
        F* form = F::Create(static_cast<TComponent*>(nullptr));
        // The handlers are set before limits and value. Should setting those raise OnValueChange,
        // nothing is written: ShowInplace lists the form after this function has returned, and
        // BarChanged acts only for listed forms. The limits come before the value, so the bar has
        // its range when the value arrives.
        form->OnValueChange = TNotifyEvent(AEditor, &E::FormValueChange);
        form->OnEditorEnter = TNotifyEvent(AEditor, &E::FormEditorEnter);
        form->OnEditorLeave = TNotifyEvent(AEditor, &E::FormEditorLeave);
        const TValue hi = (AEditor->*AMax)();
        const TValue lo = (AEditor->*AMin)();
        form->SetLimits(Ref<IPropertyRange>(TPropertyRange::Create(lo, hi)));
        std::vector<TValue> values = AEditor->GetInstanceValues();
        if (!values.empty() && !values.front().IsEmpty()) form->SetValue(AFormValue(values.front()));
        return form;
      },
      nullptr));
}

// Empty without a controller, or when the controller was made for another form class, since the
// interface is specific to the form type in use. The result is a copy, so a caller can go on
// walking it while rows show or hide forms.
template <class F> std::vector<TInplaceFormInfo<F>> BarForms(const Ref<IPropertyEditorInplace>& AController) {
  if (!AController) return {};
  auto c = AController.Query<IInplaceEditorFormController<F>>();
  return c ? c->GetInplaceForms() : std::vector<TInplaceFormInfo<F>>{};
}

template <class F> void BarChanged(TSinglePropertyEditor* AEditor, const Ref<IPropertyEditorInplace>& AController,
                                   TObject* ASender) {
  // The sender is matched against the shown forms to find its row. The write then runs through
  // SetInstanceValues and UpdateInplace, so other bars of the same editor move too. The row is
  // told last, when the new value can already be read.
  for (const TInplaceFormInfo<F>& info : BarForms<F>(AController))
    if (info.Form == ASender) {
      AEditor->SetInstanceValues(TValue::From(info.Form->GetValue()));
      if (info.UIUpdate) {
        info.UIUpdate->ActivateEditor();
        info.UIUpdate->InvalidateValue(true);
      }
    }
}

template <class F> void BarsFollow(TSinglePropertyEditor* AEditor, const Ref<IPropertyEditorInplace>& AController,
                                   TValue (*AFormValue)(const TValue&)) {
  // Bars follow the first value of the selection, as they did when they were made. Without a value
  // they stay where they are.
  std::vector<TValue> values = AEditor->GetInstanceValues();
  if (values.empty() || values.front().IsEmpty()) return;
  for (const TInplaceFormInfo<F>& info : BarForms<F>(AController))
    if (info.Form) info.Form->SetValue(AFormValue(values.front()));
}

HRESULT AnswerBar(const Ref<IPropertyEditorInplace>& AController, void** Obj) {
  if (!AController) {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  // The caller of QueryInterface receives a reference of its own, so the count goes up before the
  // pointer is handed out. The answer is the controller and not the editor, so it is the
  // controller's count that is raised.
  AController->_AddRef();
  *Obj = static_cast<IPropertyEditorInplace*>(AController.Get());
  return S_OK;
}

bool WithoutFixedList(const Ref<IMemberInfo>& AMember) {
  return AMember && !AMember->HasCustomAttribute(PropertyFixedListDesignAttribute::ClassInfo(), true);
}
// Ordinal bars are made for published members alone, float bars for members of any visibility. In
// both cases a fixed list of values rules the bar out, and so does a null member.
bool OrdinalBarWanted(const Ref<IMemberInfo>& AMember) {
  return WithoutFixedList(AMember) && AMember->GetVisibility() == mvPublished;
}

TValue AsOrdinalValue(const TValue& AValue) { return TValue::From(TValueHelper::AnyToInt64(AValue)); }
// The cast to uint32_t reads the upper half of the range as positive. A value held as -1 reaches
// the bar as 4294967295 and not as a negative number outside its limits.
TValue AsCardinalValue(const TValue& AValue) { return TValue::From(int64_t(uint32_t(AValue.AsOrdinal()))); }
TValue AsDoubleValue(const TValue& AValue) { return TValue::From(AValue.AsExtended()); }

} // namespace

// Gives an editor class its track bar. InitCreate makes the controller when the condition holds
// for the member, and QueryInterface answers IPropertyEditorInplace only then. SetInstanceValues
// writes first and moves the bars afterwards, so UpdateInplace reads the value that was really
// stored, for example after clamping. Conv has to give the type the form's SetValue takes.
#define KV_NUMERIC_BAR_(Cls, Base, Form, Condition, Min, Max, Conv)                                        \
  HRESULT Cls::QueryInterface(const TGUID& IID, void** Obj) {                                               \
    if (IID == IPropertyEditorInplace::IID) return AnswerBar(FFormController, Obj);                         \
    return Base::QueryInterface(IID, Obj);                                                                 \
  }                                                                                                        \
  void Cls::InitCreate() {                                                                                 \
    Base::InitCreate();                                                                                    \
    if (Condition(GetFirstMember())) FFormController = BarController<Form, Cls>(this, &Cls::Min, &Cls::Max, Conv); \
  }                                                                                                        \
  void Cls::SetInstanceValues(const TValue& AValue) {                                                      \
    Base::SetInstanceValues(AValue);                                                                       \
    UpdateInplace();                                                                                       \
  }                                                                                                        \
  void Cls::UpdateInplace() { BarsFollow<Form>(this, FFormController, Conv); }                             \
  void Cls::FormValueChange(TObject* ASender) { BarChanged<Form>(this, FFormController, ASender); }

// The ordinal editors pass their suggested bounds. The float editor passes GetMinValue and
// GetMaxValue, which already look for a suggested range first by way of GetBound.
KV_NUMERIC_BAR_(TCardinalPropertyEditor, TRangedOrdinalPropertyEditor, TNumericInplaceForm, OrdinalBarWanted,
                GetSuggestedMinValue, GetSuggestedMaxValue, &AsCardinalValue)
KV_NUMERIC_BAR_(TIntegerPropertyEditor, TBasicIntegerPropertyEditor, TNumericInplaceForm, OrdinalBarWanted,
                GetSuggestedMinValue, GetSuggestedMaxValue, &AsOrdinalValue)
KV_NUMERIC_BAR_(TInt64PropertyEditor, TRangedOrdinalPropertyEditor, TNumericInplaceForm, OrdinalBarWanted,
                GetSuggestedMinValue, GetSuggestedMaxValue, &AsOrdinalValue)
KV_NUMERIC_BAR_(TFloatPropertyEditor, TBasicFloatPropertyEditor, TRealInplaceFormUnit, WithoutFixedList, GetMinValue,
                GetMaxValue, &AsDoubleValue)
#undef KV_NUMERIC_BAR_

// ---------------------------------------------------------------------------
// Strings

bool TStringPropertyEditor::GetAutoUpdate() {
  // A secret is written once, when its typing is done.
  return !GetFirstMember()->HasCustomAttribute(NoAutoUpdateAttribute::ClassInfo(), false) &&
         !IsSecretMemberEditor(static_cast<TMemberEditor*>(this));
}

void TStringPropertyEditor::SetInstanceValues(const TValue& AValue) {
  if (!GetFirstMember()->HasCustomAttribute(IdentifierStringAttribute::ClassInfo(), true)) {
    TSinglePropertyEditor::SetInstanceValues(AValue);
    return;
  }
  // An identifier is tidied before it is judged: " my button-1 " becomes "my_button_1" and is
  // accepted, while "1st" is refused because a digit may not come first. Letters are the ASCII
  // ones and the underscore.
  String text = Trim(AValue.AsString());
  // This test has to stay ahead of the check of text[0] below, which needs at least one character.
  if (text.empty()) RaiseDesignError("Component Name can't be empty");
  for (char& c : text)
    if (c == ' ' || c == '-' || c == '\t') c = '_';
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  bool valid = letter(text[0]);
  for (char c : text) valid = valid && (letter(c) || (c >= '0' && c <= '9'));
  if (!valid) RaiseDesignError(Format("'%s' is not a valid identifier", {AValue.AsString()}));
  TSinglePropertyEditor::SetInstanceValues(TValue::From(text));
}

std::vector<bool> TStringPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  const String d = GetDefaultStringValue();
  // Called on the base class by name, so a descendant that shows a different text does not change
  // what is compared with the default.
  std::vector<String> texts = TSinglePropertyEditor::GetStringValues(AObjects);
  return DefaultsByStoredOr(this, AObjects, texts.size(), [&](size_t i) { return texts[i] == d; });
}

bool TMultiLineStringPropertyEditor::ExecuteForm(const String& ACaption, std::vector<String>& ALines) {
  // The dialog works on a copy of the lines. ALines is replaced after OK alone, so Cancel leaves
  // the caller's lines as they were.
  Ref<IStringArrayList> lines(TStringArrayList::CreateArray(ALines));
  if (!TAdvancedStringsEditorForm::Execute(ACaption, lines)) return false;
  ALines = lines->ToArray();
  return true;
}

void TMultiLineStringPropertyEditor::Execute(const Ref<IInterface>&) {
  try {
    std::vector<TValue> values = GetInstanceValues();
    std::vector<String> lines;
    // The lines go back joined by the value's own line break, and a break that
    // ends the value stands as an empty last line. OK on the lines as shown
    // writes the value itself: a mix of breaks, or a lone CR, stays as it was.
    String lineBreak = "\n";
    String value;
    if (!values.empty()) {
      value = values.front().AsString();
      if (value.find("\r\n") != String::npos) lineBreak = "\r\n";
      TOwnedObject<TStringList> split(TStringList::Create());
      split->SetText(value);
      for (int32_t i = 0; i < split->Count(); ++i) lines.push_back(split->Strings(i));
      // The split drops a break at the very end, so an empty line is added to stand for it. "a",
      // CRLF, "b", CRLF becomes the lines "a", "b" and "", and joining those with CRLF gives the
      // same text again.
      if (!value.empty() && (value.back() == '\n' || value.back() == '\r')) lines.push_back(String());
    }
    // Kept because ExecuteForm overwrites lines. Comparing the two afterwards tells an untouched
    // text from an edited one.
    const std::vector<String> shown = lines;
    if (!ExecuteForm(GetName(), lines)) return;
    String text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? lineBreak : String()) + lines[i];
    if (lines == shown) text = value;
    SetStringValue(text);
    Modified();
  } catch (const Exception&) {
  }
}

void TNamePropertyEditor::SetInstanceValues(const TValue& AValue) {
  if (Trim(AValue.AsString()).empty()) RaiseDesignError("Component Name can't be empty");
  TSinglePropertyEditor::SetInstanceValues(AValue);
}

// ---------------------------------------------------------------------------
// Sets and variants

bool TSetPropertyEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool) {
  // AResult and list are one object, so members added below reach the caller. A set whose element
  // type is no enumeration, or a member without a value, returns true with an empty list.
  Ref<TDynamicMembers> list(TDynamicMembers::Create());
  AResult = list;
  Ref<IMemberInfo> m = GetFirstMember();
  Ref<IValueMemberInfo> owner = m.Query<IValueMemberInfo>();
  Ref<ITypeInfo> t = m->GetTypeInfo();
  Ref<ISetTypeInfo> set = t ? t.Query<ISetTypeInfo>() : nullptr;
  Ref<ITypeInfo> element = set ? set->GetElementType() : nullptr;
  Ref<IEnumerationTypeInfo> e = element ? element.Query<IEnumerationTypeInfo>() : nullptr;
  if (!e || !owner) return true;
  for (const String& name : e->GetNames()) {
    // The ordinal of a name serves as its bit number in the set. Names with an ordinal outside 0
    // to 31 get no row of their own.
    const int64_t bit = e->GetValueOf(name);
    if (bit >= 0 && bit < 32) list->Add(Ref<IMemberInfo>(static_cast<TMemberInfo*>(TSetValueMemberInfo::Create(name, owner, int32_t(bit)))));
  }
  return true;
}

// Whether a value is stored is decided for the set property as a whole, so the row of a single
// element asks the editor of the set.
std::vector<TIsDefaultByStrored> TSetValuePropertyEditor::GetIsDefaultsByStored(const TObjectList* AObjects) {
  return FParentEditor ? FParentEditor->GetIsDefaultsByStored(AObjects)
                       : TBooleanPropertyEditor::GetIsDefaultsByStored(AObjects);
}

bool TVariantPropertyEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool) {
  Ref<TDynamicMembers> list(TDynamicMembers::Create());
  AResult = list;
  if (Ref<IValueMemberInfo> owner = GetFirstMember().Query<IValueMemberInfo>())
    list->Add(Ref<IMemberInfo>(static_cast<TMemberInfo*>(TVariantTypeMember::Create(owner))));
  return true;
}

// An empty value gives a default Variant, so callers can ask for its type without a test of their
// own.
static Variant ValueVariant(const TValue& AValue) {
  return AValue.TypeInfo() && !AValue.IsEmpty() ? AValue.AsType<Variant>() : Variant();
}

std::vector<String> TVariantPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& value : GetInstanceValues(AObjects)) {
    const Variant v = ValueVariant(value);
    // The mask drops the array and by-reference flags, so what is compared is the bare type code.
    switch (v.VarType() & varTypeMask) {
    case varDispatch:
      texts.push_back("ERROR");
      break;
    case varNull:
      texts.push_back("(Null)");
      break;
    case varBoolean:
      texts.push_back(v.AsBoolean() ? "True" : "False");
      break;
    case varCurrency:
      // As currency text: with the currency symbol it reads back as a currency.
      texts.push_back(CurrencyToStr(v.CurrencyUnits(), FormatSettings().CurrencyDecimals));
      break;
    default:
      texts.push_back(VarToStr(v));
    }
  }
  return texts;
}

void TVariantPropertyEditor::SetStringValue(const String& AValue) {
  std::vector<TValue> values = GetInstanceValues();
  if (values.empty()) return;
  Variant result;
  if (AValue.empty()) {
    result = Variant::Unassigned();
  } else if (SameText(AValue, "(Null)")) {
    result = Variant::Null();
  } else {
    // The type held by the first value decides what the text is converted to. The text itself is
    // put into the result first, so when no conversion fits, or one raises an Exception, the
    // variant becomes a string.
    const TVarType type = ValueVariant(values.front()).VarType();
    result = Variant(AValue);
    try {
      if (type != varEmpty && type != varNull && type != varUString && type != varString &&
          (type != varCurrency || AValue.find(FormatSettings().CurrencyString) != String::npos)) {
        String text = AValue;
        if (type == varCurrency) {
          // The currency text as shown: without the symbol and the thousands
          // separators, a negative amount in parentheses.
          const TFormatSettings& fs = FormatSettings();
          // The condition above has already found the symbol, so find cannot miss here. With "$"
          // and "," as settings, "($1,234.50)" turns into "(1234.50)" and then, by the
          // parentheses, into "-1234.50".
          text.erase(text.find(fs.CurrencyString), fs.CurrencyString.size());
          text.erase(std::remove(text.begin(), text.end(), fs.ThousandSeparator), text.end());
          text = Trim(text);
          if (text.size() > 2 && text.front() == '(' && text.back() == ')')
            text = "-" + Trim(text.substr(1, text.size() - 2));
        }
        Variant converted = VarAsType(Variant(text), type);
        // A conversion counts when it reads back as the typed text. For an Integer variant "12"
        // becomes the number 12, while "012" would read back as "12" and therefore stays a string.
        // Dates and currency are exempt, since their texts can be written in several ways.
        if (type == varDate || VarToStr(converted) == AValue || type == varCurrency) result = converted;
      }
    } catch (const Exception&) {
    }
  }
  SetInstanceValues(TValue::From(result));
}

// Type names by variant type code; empty entries have no name.
static const char* const kVariantTypeNames[] = {
    "Unassigned", "Null", "Smallint", "Integer", "Single", "Double", "Currency", "Date", "OleStr", "", "",
    "Boolean",    "",     "",         "",        "",       "Shortint", "Byte",   "Word", "LongWord", "Int64"};

std::vector<String> TVariantTypePropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    const int64_t code = v.AsOrdinal() & varTypeMask;
    // The bound is the length of the name table, codes 0 to 20; SetStringValue uses the same
    // number. Both must change when the table does. A code without a name in the table shows an
    // empty text.
    if (code < 21)
      texts.push_back(kVariantTypeNames[code]);
    else if (code == varUString)
      texts.push_back("String");
    else
      texts.push_back("(Unknown)");
  }
  return texts;
}

std::vector<String> TVariantTypePropertyEditor::GetStringListValues() {
  std::vector<String> names;
  for (const char* n : kVariantTypeNames)
    if (*n) names.push_back(n);
  names.push_back("String");
  return names;
}

void TVariantTypePropertyEditor::SetStringValue(const String& AValue) {
  int64_t code = -1;
  // Entries without a name are skipped, so an empty text does not pick one of them. The position
  // in the table is the type code: "Double" gives 5 and "Byte" gives 17. Case counts.
  for (int64_t i = 0; i < 21; ++i)
    if (*kVariantTypeNames[i] && AValue == kVariantTypeNames[i]) {
      code = i;
      break;
    }
  // "String" is the string the Type row shows: the Unicode string.
  if (code < 0 && AValue == "String") code = varUString;
  SetInstanceValues(TValue::From(code));
}

// ---------------------------------------------------------------------------
// Objects

void TClassPropertyEditor::InitCreate() {
  TSinglePropertyEditor::InitCreate();
  if (FDesigner) {
    // The cached summary and default answers depend on the object's own properties, which can
    // change without passing through this editor. The designer's notice drops them. The lambda
    // holds a plain pointer to this editor, so the destructor has to take the notifier off again.
    FModifyNotifier = Ref<ISelectionChange>(TSelectionChangeNotifier::Create(nullptr, [this] { DropCaches(); }));
    FDesigner->AddSelectionChangeNotify(FModifyNotifier);
  }
  std::vector<Ref<IMemberInfo>> members = GetMembers();
  if (members.empty()) return;
  Ref<ITypeInfo> t = members.front()->GetTypeInfo();
  Ref<IClassTypeInfo> c = t ? t.Query<IClassTypeInfo>() : nullptr;
  if (!c) return;
  // The first property marked with StringDesignAccessAttribute stands for the whole object: its
  // text is shown, and typing, resetting and the default state go through it. Without one the
  // editor shows a summary and is read-only.
  for (const Ref<IPropertyInfo>& p : c->GetProperties())
    if (p->HasCustomAttribute(StringDesignAccessAttribute::ClassInfo(), false)) {
      FStringAccessProperty = p.Query<ISinglePropertyInfo>();
      break;
    }
}

TClassPropertyEditor::~TClassPropertyEditor() {
  // FDesigner is tested as well as the notifier, since InitCreate registers one only when there is
  // a designer.
  if (FDesigner && FModifyNotifier) FDesigner->RemoveSelectionChangeNotify(FModifyNotifier);
}

bool TClassPropertyEditor::GetIsExpandable() {
  Ref<ITypeInfo> t = GetFirstMember()->GetTypeInfo();
  if (!t) return false;
  return !t->GetCustomAttribute(NotExpandableClassAttribute::ClassInfo());
}

bool TClassPropertyEditor::GetIsReadOnly() {
  return FStringAccessProperty ? !FStringAccessProperty->IsWritable() : true;
}

bool TClassPropertyEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) {
  std::vector<TValue> values = GetInstanceValues();
  // The class of the first object is preferred to the declared one, so properties added by a
  // descendant get their rows too. With a null object the declared class is used, and the members
  // can still be listed.
  TObject* object = values.empty() ? nullptr : values.front().AsObject();
  TClass cls = object ? object->ClassType() : nullptr;
  if (!cls)
    if (Ref<IClassTypeInfo> c = GetFirstMember()->GetTypeInfo().Query<IClassTypeInfo>()) cls = c->GetClass();
  AResult = GetClassMembersInfo(cls, APublishedOnly);
  return true;
}

namespace {

// The objects whose summary or default answer is being built, outermost
// first (main thread only): objects that refer to each other end there.
std::vector<TObject*>& ObjectsInWalk() {
  static std::vector<TObject*> objects;
  return objects;
}

bool InWalk(TObject* AObject) {
  const std::vector<TObject*>& objects = ObjectsInWalk();
  return std::find(objects.begin(), objects.end(), AObject) != objects.end();
}

// Holds the objects on the walk for its scope (the summarised object and
// the objects the summary is shown for).
class TWalkStep {
public:
  TWalkStep(TObject* AObject, const TObjectList& AOwners) {
    std::vector<TObject*>& objects = ObjectsInWalk();
    objects.push_back(AObject);
    objects.insert(objects.end(), AOwners.begin(), AOwners.end());
    // The number of entries is kept, because the destructor cuts exactly that many off the end.
    // This works as steps end in the reverse order of their start, which their scopes ensure. A
    // copied step would cut twice, so copying is deleted.
    FCount = 1 + AOwners.size();
  }
  ~TWalkStep() { ObjectsInWalk().resize(ObjectsInWalk().size() - FCount); }
  TWalkStep(const TWalkStep&) = delete;
  TWalkStep& operator=(const TWalkStep&) = delete;

private:
  size_t FCount;
};

} // namespace

std::vector<Ref<IPropertyEditor>> TClassPropertyEditor::SubEditors(TObject* AObject) {
  std::vector<Ref<IPropertyEditor>> editors;
  if (!AObject) return editors;
  // New editors are made on each call, one for each published property that has an editor class
  // and is visible; the first class offered is used. The work recurs for nested objects, which is
  // why callers cache what they build from it.
  for (const Ref<IPropertyInfo>& p : TRttiObjectHelper::TypeInfo(AObject)->GetProperties()) {
    if (p->GetVisibility() != mvPublished) continue;
    std::vector<TMemberEditorClass> classes;
    if (!GetMemberEditorClasses(p, AObject, classes)) continue;
    Ref<IMemberEditor> e = CreateMemberEditor(classes.front(), AObject, this, FDesigner, p, p->GetName());
    Ref<IPropertyEditor> pe = e.Query<IPropertyEditor>();
    if (pe && e->GetIsVisible()) editors.push_back(pe);
  }
  return editors;
}

bool TClassPropertyEditor::GetIsVisible() {
  Ref<IMemberInfo> m = GetFirstMember();
  if (!m->HasCustomAttribute(HideEmptyAttribute::ClassInfo(), true)) return TSinglePropertyEditor::GetIsVisible();
  std::vector<TValue> values = GetInstanceValues();
  TObject* object = values.empty() ? nullptr : values.front().AsObject();
  if (!object) return TSinglePropertyEditor::GetIsVisible();
  // An object marked with HideEmptyAttribute loses its row when none of its properties would show
  // one. A null object is judged by the base class alone, as there is nothing to look into.
  return !SubEditors(object).empty() && TSinglePropertyEditor::GetIsVisible();
}

TObject* TClassPropertyEditor::GetValueForRootInstance(TObject* AObject) {
  // The parent first turns the root into the object that holds this member, and so on up the
  // chain. For Inner within Outer, the root gives the Outer object, from which Inner is then read.
  // A null on the way ends in null.
  if (FParentEditor) AObject = FParentEditor->GetValueForRootInstance(AObject);
  return GetValueForDirectInstance(AObject);
}

TObject* TClassPropertyEditor::GetValueForDirectInstance(TObject* AObject) {
  if (!AObject) return nullptr;
  Ref<IMemberInfo> m = FSharedMember ? FSharedMember : FindMember(AObject);
  Ref<IValueMemberInfo> v = m ? m.Query<IValueMemberInfo>() : nullptr;
  return v ? v->GetValue(AObject).AsObject() : nullptr;
}

std::vector<String> TClassPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  // The cache serves the editor's own selection only; a call with explicit objects is computed
  // afresh. Text from the access property is read every time, so a change made to the object shows
  // at once.
  if (!FStringAccessProperty && FStringValues && !AObjects) return *FStringValues;
  std::vector<TValue> values = GetInstanceValues(AObjects);
  TObject* object = values.empty() ? nullptr : values.front().AsObject();
  String text;
  if (FStringAccessProperty) {
    if (object) text = ValueText(FStringAccessProperty.As<IValueMemberInfo>()->GetValue(object));
  } else if (object) {
    const TObjectList owners = GetOwnerObjects(AObjects);
    // An object that is one of its own owners, or whose summary is already being built further
    // out, gets an empty text. Without this test two objects that refer to each other would
    // recurse without end.
    if (std::find(owners.begin(), owners.end(), object) == owners.end() && !InWalk(object)) {
      const TWalkStep step(object, owners);
      text = "(";
      bool first = true;
      for (const Ref<IPropertyEditor>& e : SubEditors(object)) {
        String nested;
        const TObjectList one{object};
        // An editor that declines to take part in the summary leaves no gap: the comma comes
        // before a text only when another text was added earlier. Three editors of which the
        // middle one declines give "(8,Bold)", not "(8,,Bold)".
        if (!e->GetDisplayNested(nested, &one)) continue;
        text += (first ? "" : ",") + nested;
        first = false;
      }
      text += ")";
    }
  }
  std::vector<String> result{text};
  if (!AObjects) FStringValues = result;
  return result;
}

std::vector<bool> TClassPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  if (FIsDefaults && !AObjects) return *FIsDefaults;
  std::vector<bool> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TObject* object = v.TypeInfo() && !v.IsEmpty() ? v.AsObject() : nullptr;
    // A null object counts as default, and so does one already on the walk, so a cycle does not
    // mark an object as changed. The walk does not matter with an access property, which is asked
    // directly and does not recurse.
    if (!object || (!FStringAccessProperty && InWalk(object))) {
      result.push_back(true);
    } else if (FStringAccessProperty) {
      result.push_back(FStringAccessProperty.As<IValueMemberInfo>()->GetIsDefault(object, true));
    } else {
      const TWalkStep step(object, GetOwnerObjects(AObjects));
      // An object is at its default when every visible sub editor says so for this one object. An
      // object without such editors therefore counts as default as well.
      bool all = true;
      const TObjectList one{object};
      for (const Ref<IPropertyEditor>& e : SubEditors(object))
        for (bool d : e->GetIsDefaults(&one)) all = all && d;
      result.push_back(all);
    }
  }
  if (!AObjects) FIsDefaults = result;
  return result;
}

bool TClassPropertyEditor::GetHasDefault() {
  return FStringAccessProperty ? FStringAccessProperty.As<IValueMemberInfo>()->GetHasDefault()
                               : TSinglePropertyEditor::GetHasDefault();
}

void TClassPropertyEditor::ResetValue() {
  if (!FStringAccessProperty) return;
  std::vector<TValue> values = GetInstanceValues();
  TObject* object = values.empty() ? nullptr : values.front().AsObject();
  if (!object) return;
  Ref<IValueMemberInfo> v = FStringAccessProperty.As<IValueMemberInfo>();
  // The default is asked of the access property for this very object, and the write is followed by
  // Modified so that the designer learns of it.
  v->SetValue(object, v->GetDefault(object));
  Modified();
}

void TClassPropertyEditor::SetStringValue(const String& AValue) {
  if (!FStringAccessProperty) return;
  std::vector<TValue> values = GetInstanceValues();
  TObject* object = values.empty() ? nullptr : values.front().AsObject();
  if (!object) return;
  FStringAccessProperty.As<IValueMemberInfo>()->SetValue(object, TValue::From(AValue));
  Modified();
}

static TClass DeclaredClass(const Ref<IMemberInfo>& AMember) {
  Ref<ITypeInfo> t = AMember->GetTypeInfo();
  Ref<IClassTypeInfo> c = t ? t.Query<IClassTypeInfo>() : nullptr;
  return c ? c->GetClass() : nullptr;
}

std::vector<String> TComponentPropertyEditor::GetStringListValues() {
  std::vector<String> names;
  if (!FDesigner) return names;
  // Only the components the member can hold.
  const TClass wanted = DeclaredClass(GetFirstMember());
  for (const String& name : FDesigner->GetComponentNames()) {
    TComponent* c = FDesigner->GetComponent(name);
    // When the member declares no class, every name is offered. A name for which the designer
    // finds no component is left out as soon as a class is wanted.
    if (!wanted || (c && c->InheritsFrom(wanted))) names.push_back(name);
  }
  return names;
}

std::vector<String> TComponentPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    auto* c = dynamic_cast<TComponent*>(v.TypeInfo() && !v.IsEmpty() ? v.AsObject() : nullptr);
    texts.push_back(c ? c->Name() : String("(none)"));
  }
  return texts;
}

void TComponentPropertyEditor::SetStringValue(const String& AValue) {
  TComponent* component = nullptr;
  // An empty text and "(none)", the text GetStringValues shows for a null link, both clear the
  // link. Any other text has to name a component.
  if (!AValue.empty() && AValue != "(none)") {
    component = FDesigner ? FDesigner->GetComponent(AValue) : nullptr;
    // An unknown name would silently cut the link: refuse it.
    if (!component) RaiseDesignError(Format("Component '%s' not found", {AValue}));
    // One of another class would be held as the member's class: refuse it.
    const TClass wanted = DeclaredClass(GetFirstMember());
    if (wanted && !component->InheritsFrom(wanted))
      RaiseDesignError(Format("Component '%s' is not a %s", {AValue, wanted->ClassName()}));
  }
  // The value carries the declared type of the member, not plain TComponent, so it matches the
  // type the member is written with.
  SetInstanceValues(TValue::Make(&component, GetFirstMember()->GetTypeInfo()->GetHandle()));
}

static String ElementName(TClass AClass) {
  // A name given by attribute is what the user sees and picks. SetStringValue looks for it again
  // through this function, and accepts the class name too.
  if (const TPublishedClass* published = AClass->OwnPublished())
    if (auto* name = published->Attributes().Find<NameAttribute>()) return name->Name();
  return AClass->ClassName();
}

std::vector<String> TDynamicElementPropertyEditor::GetStringListValues() {
  std::vector<String> names;
  for (TClass c : GetDynamicElementsFor(DeclaredClass(GetFirstMember()))) names.push_back(ElementName(c));
  return names;
}

std::vector<String> TDynamicElementPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TObject* o = v.TypeInfo() && !v.IsEmpty() ? v.AsObject() : nullptr;
    texts.push_back(o ? ElementName(o->ClassType()) : String("(none)"));
  }
  return texts;
}

void TDynamicElementPropertyEditor::SetStringValue(const String& AValue) {
  // Only the classes registered as elements of the member's class can be made.
  TClass chosen = nullptr;
  for (TClass c : GetDynamicElementsFor(DeclaredClass(GetFirstMember())))
    if (c->ClassName() == AValue || ElementName(c) == AValue) {
      chosen = c;
      break;
    }
  // A text that names no registered class, "(none)" included, changes nothing and raises no error.
  if (!chosen) return;
  for (TObject* owner : GetOwnerObjects(nullptr)) {
    if (!owner) continue;
    Ref<IValueMemberInfo> member = GetValueMember(owner);
    if (!member) continue;
    TObject* old = member->GetValue(owner).AsObject();
    // An owner whose element already has the chosen class keeps it, together with its settings.
    // Each other owner gets a new element of its own.
    if (old && old->ClassType() == chosen) continue;
    // The new element is made and written before the old one goes, so a
    // failing constructor leaves the old element in place.
    TObject* element;
    Ref<ILockItem> lockItem;
    auto* persistentOwner = dynamic_cast<TPersistent*>(owner);
    // The constructors are tried from the most to the least specific: persistent owner with its
    // lock, then component owner, then no arguments. CanCreate is asked before the first two, so a
    // class that lacks them falls through to the next form.
    if (Supports<ILockItem>(owner, lockItem) &&
        chosen->CanCreate<TPersistent*, Ref<IChangeNotifyLock>, TProc<>>())
      element = chosen->CreateInstance<TPersistent*, Ref<IChangeNotifyLock>, TProc<>>(persistentOwner,
                                                                                      lockItem->GetLock(), nullptr);
    else if (auto* componentOwner = dynamic_cast<TComponent*>(owner); componentOwner && chosen->CanCreate<TComponent*>())
      element = chosen->CreateInstance<TComponent*>(componentOwner);
    else
      element = chosen->CreateInstance<>();
    try {
      member->SetValue(owner, TValue::Make(&element, member->GetTypeInfo()->GetHandle()));
    } catch (...) {
      FreeObject(element);
      throw;
    }
    // The member is read again to see whether it now holds the new element. Only then is the old
    // one freed; if the setter kept the old object, that object is still in use.
    if (member->GetValue(owner).AsObject() == element) FreeObject(old);
    if (lockItem) {
      // A property that reports a write accessor is left to notify on its own. For a member
      // without one, SetValue bypasses the owner's code, so the change is announced through the
      // lock here.
      Ref<ISinglePropertyInfo> p = member.Query<ISinglePropertyInfo>();
      if (!p || !p->HasWrite())
        if (Ref<IChangeNotifyLock> lock = lockItem->GetLock()) lock->ChangeNotify();
    }
  }
  if (FDesigner) {
    FDesigner->Modified();
    FDesigner->RefreshView();
  }
}

// ---------------------------------------------------------------------------
// Dates and times

std::vector<String> TBasicDateTimePropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    String text;
    try {
      const double d = v.AsType<double>();
      uint16_t h, n, s, ms;
      DecodeTime(d, h, n, s, ms);
      // The time text has no milliseconds, so they are appended in a form SetStringValue can read
      // back. With a 24-hour format, a quarter second past 10:15:30 shows as "10:15:30 (250 mS)".
      const String millis = " (" + IntToStr(ms) + " mS)";
      switch (TextKind()) {
      case dtkDate:
        text = DateToStr(d);
        break;
      case dtkTime:
        text = TimeToStr(d) + millis;
        break;
      case dtkDateTime:
        text = DateToStr(d) + " " + TimeToStr(d) + millis;
        break;
      }
    } catch (const Exception&) {
      // A value that cannot be read as a date gives an empty text and does not disturb the texts
      // of the other objects.
      text.clear();
    }
    texts.push_back(text);
  }
  return texts;
}

void TBasicDateTimePropertyEditor::SetStringValue(const String& AValue) {
  double value = 0;
  if (!AValue.empty()) {
    bool ok = false;
    auto parse = [&](const String& AText) {
      const String t = Trim(AText);
      switch (TextKind()) {
      case dtkDate:
        return TryStrToDate(t, value);
      case dtkTime:
        return TryStrToTime(t, value);
      default:
        return TryStrToDateTime(t, value);
      }
    };
    // For "10:15:30 (250 mS)" the bracket is at 9 and the unit at 14. The part before the bracket
    // is read as the time, and the four characters from 10 on trim to "250". Dates have no such
    // part, so their text is taken whole. An empty text skips all this and writes 0.
    const size_t open = TextKind() == dtkDate ? String::npos : AValue.rfind('(');
    if (open != String::npos) {
      ok = parse(AValue.substr(0, open));
      if (ok) {
        const size_t unit = AValue.rfind("mS");
        const String millis =
            Trim(AValue.substr(open + 1, unit != String::npos && unit > open ? unit - open - 1 : String::npos));
        // Milliseconds of a second only: a larger count is no time (it would wrap as a word).
        int64_t ms = 0;
        ok = TryStrToInt64(millis, ms) && ms >= 0 && ms <= 999;
        if (ok) value = RecodeMilliSecond(value, static_cast<uint16_t>(ms));
      }
    } else {
      ok = parse(AValue);
    }
    if (!ok) {
      // The order of these texts has to follow the values of the kinds TextKind answers, since the
      // kind is used as the index.
      static const char* const messages[] = {"'%s' is not a valid date", "'%s' is not a valid time",
                                             "'%s' is not a valid date and time"};
      RaiseDesignError(Format(messages[TextKind()], {AValue}));
    }
  }
  // The double is wrapped under the member's own type, so a date, a time and a date with time each
  // keep their type on the way to the member.
  SetInstanceValues(TValue::Make(&value, GetFirstMember()->GetTypeInfo()->GetHandle()));
}

TDatePropertyEditor::~TDatePropertyEditor() { FreeObject(FControl); }

void TDatePropertyEditor::ShowHosted(const Ref<IPropertyEditorHost>& AHost) {
  // The calendar has no owner component. It is made on the first drop-down, used again later and
  // freed in the destructor.
  if (!FControl) FControl = TMonthCalendar::Create(static_cast<TComponent*>(nullptr));
  FControl->OnKeyPress = TKeyPressEvent(this, &TDatePropertyEditor::CalendarKeyPress);
  FControl->OnDblClick = TNotifyEvent(this, &TDatePropertyEditor::CalendarDblClick);
  FControl->SetAlign(alNone);
  const TRect size = FControl->MinimumRect();
  FControl->SetBounds(FControl->Left(), FControl->Top(), size.Right, size.Bottom);
  std::vector<TValue> values = GetInstanceValues();
  const double value = values.empty() || values.front().IsEmpty() ? 0 : values.front().AsExtended();
  // A value of 0 stands for no date here, so the calendar opens on the present day and not on 30
  // December 1899.
  FControl->SetDate(value == 0 ? Now() : value);
  FControl->Invalidate();
  // A plain pointer, not counted. The handlers that close the drop-down clear it.
  FHost = AHost.Get();
  if (AHost) AHost->DropDownControl(FControl);
}

void TDatePropertyEditor::WriteCalendarDate() {
  double date = FControl->Date();
  SetInstanceValues(TValue::Make(&date, GetFirstMember()->GetTypeInfo()->GetHandle()));
}

void TDatePropertyEditor::CalendarKeyPress(TObject*, char16_t& AKey) {
  // Enter writes the date and closes with true; Escape closes with false and writes nothing. The
  // key is set to 0 so that it is not handled further, for example by a default button.
  if (AKey == 13) {
    AKey = 0;
    WriteCalendarDate();
    // FHost is emptied before the host is called, so an event that arrives while the drop-down
    // closes finds no host and does not close it a second time.
    if (IPropertyEditorHost* host = std::exchange(FHost, nullptr)) host->CloseDropDown(true);
  } else if (AKey == 27) {
    AKey = 0;
    if (IPropertyEditorHost* host = std::exchange(FHost, nullptr)) host->CloseDropDown(false);
  }
}

void TDatePropertyEditor::CalendarDblClick(TObject*) {
  // The double-click event carries no position, so the place of the cursor is used to tell a day
  // from the rest of the calendar.
  const TPoint p = FControl->ScreenToClient(Mouse->CursorPos());
  if (FControl->HitTest(p.X, p.Y) != MCHT_CALENDARDATE) return; // title, arrows, week numbers: nothing
  WriteCalendarDate();
  if (IPropertyEditorHost* host = std::exchange(FHost, nullptr)) host->CloseDropDown(true);
}

Ref<IPropertyEditors> TBasicDateTimePropertyEditor::GetPropertyEditors() {
  using N = TNestedDateTimePropertyEditor;
  auto part = [](uint16_t AIndex) {
    return [AIndex](double D) {
      uint16_t p[7];
      // The array follows the order of the decode call: 0 is the year, 1 the month, 2 the day, 3
      // to 5 the time, 6 the milliseconds. part(AIndex) relies on these positions.
      DecodeDateTime(D, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
      return p[AIndex];
    };
  };
  auto fixed = [](uint16_t AMax) { return [AMax](double) { return AMax; }; };
  Ref<IPropertyEditors> editors(TPropertyEditors::Create());
  if (TextKind() != dtkTime) {
    // Years from 1: the RTL's dates hold no year 0 (recoding to it would fail).
    // A day the new year's month lacks (29 February) becomes its last day, as with the month.
    editors->Add(N::CreateEx(this, FDesigner, "Year", 1, fixed(9999), part(0), [](uint16_t v, double D) {
      uint16_t y, m, d;
      DecodeDate(D, y, m, d);
      // The day is set to 1 before the year changes, because 29 February would be no date in most
      // years. From 29 February 2024 to 2023 the steps are 1 February 2024, 1 February 2023, then
      // min(29, 28), so 28 February 2023.
      return RecodeDay(RecodeYear(RecodeDay(D, 1), v), std::min(d, DaysInAMonth(v, m)));
    }));
    editors->Add(N::CreateEx(this, FDesigner, "Month", 1, fixed(12), part(1), [](uint16_t v, double D) {
      uint16_t y, m, d;
      DecodeDate(D, y, m, d);
      const double first = RecodeDay(D, 1);
      // The same way round as for the year: 31 January with month 4 goes over 1 January and 1
      // April to min(31, 30), which is 30 April.
      return RecodeDay(RecodeMonth(first, v), std::min(d, DaysInAMonth(y, v)));
    }));
    // The largest day depends on the month now held, so it is worked out from the parent's value
    // at each request and not fixed when the editor is made.
    editors->Add(N::CreateEx(
        this, FDesigner, "Day", 1,
        [](double D) {
          uint16_t y, m, d;
          DecodeDate(D, y, m, d);
          return DaysInAMonth(y, m);
        },
        part(2), [](uint16_t v, double D) { return RecodeDay(D, v); }));
  }
  if (TextKind() != dtkDate) {
    editors->Add(N::CreateEx(this, FDesigner, "Hour", 0, fixed(23), part(3),
                                  [](uint16_t v, double D) { return RecodeHour(D, v); }));
    editors->Add(N::CreateEx(this, FDesigner, "Minute", 0, fixed(59), part(4),
                                  [](uint16_t v, double D) { return RecodeMinute(D, v); }));
    editors->Add(N::CreateEx(this, FDesigner, "Second", 0, fixed(59), part(5),
                                  [](uint16_t v, double D) { return RecodeSecond(D, v); }));
    editors->Add(N::CreateEx(this, FDesigner, "Millisecond", 0, fixed(999), part(6),
                                  [](uint16_t v, double D) { return RecodeMilliSecond(D, v); }));
  }
  return editors;
}

Ref<IPropertyEditor> TNestedDateTimePropertyEditor::CreateEx(TSinglePropertyEditor* AParent,
                                                             const Ref<IDesigner>& ADesigner, const String& AName,
                                                             int32_t AMinValue, TGetter AGetMaxValue, TGetter AGetter,
                                                             TSetter ASetter) {
  // A part of a date is no member of any class, so a virtual member carries its name. The values
  // themselves come from the parent through the functions stored below.
  Ref<IMemberInfo> member(static_cast<TMemberInfo*>(TVirtualMemberInfo<uint32_t>::Create(AName)));
  auto* e = Create(static_cast<TObject*>(nullptr), static_cast<TMemberEditor*>(AParent), ADesigner, member, AName);
  // The reference is taken at once, so the new editor is held while its fields are filled. Until
  // the getter and setter are stored, its value methods must not be called.
  Ref<IPropertyEditor> result(static_cast<IPropertyEditor*>(e));
  e->FName = AName;
  e->FMinValue = AMinValue;
  e->FGetMaxValue = std::move(AGetMaxValue);
  e->FGetter = std::move(AGetter);
  e->FSetter = std::move(ASetter);
  return result;
}

double TNestedDateTimePropertyEditor::FirstParentValue() {
  std::vector<TValue> values = Parent()->GetInstanceValues();
  // A parent without values counts as 0.0, which still decodes as a date, so the bounds can be
  // asked for.
  return values.empty() ? 0.0 : values.front().AsType<double>();
}

std::vector<TValue> TNestedDateTimePropertyEditor::GetInstanceValues(const TObjectList* AObjects) {
  std::vector<TValue> result;
  for (const TValue& v : Parent()->GetInstanceValues(AObjects))
    result.push_back(TValue::From(static_cast<int64_t>(FGetter(v.AsType<double>()))));
  return result;
}

TValue TNestedDateTimePropertyEditor::GetMaxValue() {
  return TValue::From(static_cast<int64_t>(FGetMaxValue(FirstParentValue())));
}

void TNestedDateTimePropertyEditor::SetInstanceValues(const TValue& AValue) {
  const double d = FirstParentValue();
  int64_t v = TValueHelper::AnyToInt64(AValue);
  // Clamped before the cast to uint16_t, so 70000 cannot wrap to a small number. In April a typed
  // day of 31 becomes 30, and 0 becomes 1. The minimum is applied last and wins should the two
  // bounds cross.
  v = std::min<int64_t>(v, FGetMaxValue(d));
  v = std::max<int64_t>(v, FMinValue);
  const double result = FSetter(static_cast<uint16_t>(v), d);
  // The setter returns the whole date with one part changed, and the parent writes it under its
  // own member type. This editor's base class does not take part in the write, so its bars are
  // moved by the explicit call that follows.
  Parent()->SetInstanceValues(TValue::Make(&result, Parent()->GetFirstMember()->GetTypeInfo()->GetHandle()));
  UpdateInplace();
}

// ---------------------------------------------------------------------------
// The editors of this unit in the registry's default table

namespace {
struct TDefaultEditors {
  TDefaultEditors() {
    // The keys are type kinds together with the dme values for special members, so the two must
    // not overlap. Three of the string kinds share one editor and tkWString has its own. Boolean,
    // date and component editors have no row here.
    const std::pair<int32_t, TClass> rows[] = {
        {tkInteger, TIntegerPropertyEditor::ClassInfo()},
        {tkChar, TAnsiCharPropertyEditor::ClassInfo()},
        {tkEnumeration, TEnumPropertyEditor::ClassInfo()},
        {tkFloat, TFloatPropertyEditor::ClassInfo()},
        {tkString, TStringPropertyEditor::ClassInfo()},
        {tkSet, TSetPropertyEditor::ClassInfo()},
        {tkClass, TClassPropertyEditor::ClassInfo()},
        {tkWChar, TWideCharPropertyEditor::ClassInfo()},
        {tkLString, TStringPropertyEditor::ClassInfo()},
        {tkWString, TWideStringPropertyEditor::ClassInfo()},
        {tkVariant, TVariantPropertyEditor::ClassInfo()},
        {tkInterface, TInterfacePropertyEditor::ClassInfo()},
        {tkInt64, TInt64PropertyEditor::ClassInfo()},
        {tkUString, TStringPropertyEditor::ClassInfo()},
        {dmeSetValue, TSetValuePropertyEditor::ClassInfo()},
        {dmeVariantType, TVariantTypePropertyEditor::ClassInfo()},
        {dmeMultiLineString, TMultiLineStringPropertyEditor::ClassInfo()},
        {dmeDynamicElement, TDynamicElementPropertyEditor::ClassInfo()},
    };
    for (const auto& [key, editor] : rows) SetDefaultMemberEditor(key, editor);
  }
};
// The constructor runs during static initialisation, so the table is filled before main starts.
// SetDefaultMemberEditor therefore has to work at that early stage, whatever the order in which
// units are initialised.
const TDefaultEditors gDefaultEditors;
} // namespace

} // namespace Korvane
