// The property editors of the platform's value types.
//
// Ordinals (TRangedOrdinalPropertyEditor and its integer, Cardinal and Int64
// descendants): a written value is clamped to the hard range. The hard
// minimum is the member's value limit, else the declared minimum of an
// integer type, else the editor's default minimum; the hard maximum likewise
// (so -5 written to a Byte is 0 and 300 is 255). A range held in unsigned
// terms (minimum above maximum) is clamped unsigned. The suggested range (track
// bars) is DesignMin/Max, DesignRange, MinValue/MaxValue, ValueRange, then the
// type's range. A member with SuppressRangeAttribute answers no IPropertyRange.
//
// Characters: shown as the character (8-bit: codes 33 to 127, wide: 32 to
// 127) or as "#code"; typed as one character (wide: any one character, its
// UTF-8 form read as its code point; 8-bit: one byte), as "#n", "$hex",
// "0xhex", or nothing (code 0); a code outside the type's range raises
// "Value must be between %d and %d".
//
// Booleans draw a check box through the inspector's paint objects: checked,
// unchecked, or mixed when the selected values differ; a click inside the box
// (1 to 12 pixels from the cell's corner) sets every instance to the negation
// of the first one's value.
//
// Floats: the range is the attributes' (as for ordinals), the member's value
// limits, else the float type's own range (Single, Double, Currency). A
// written value is clamped to the hard range: the member's value limit, else
// the float type's bound (so 1e308 written to a member limited to 0..5e8 is
// 5e8). A text that reads as infinite or not a number ("INF", "NAN") raises
// EDesignPropertyError "'%s' is not a valid floating point value" and writes
// nothing; stored values are read without the editor and load as they are.
//
// Strings: a member or type with IdentifierStringAttribute takes identifiers
// only (blanks, "-" and tabs become "_"; "'%s' is not a valid identifier"
// otherwise); a component name may not be blank. A multi-line string opens
// the strings dialog on the first value's lines (a line break that ends it
// is an empty last line) and on OK writes the lines joined by that value's
// line break ("\r\n" when it has one, else "\n"), so OK without an edit
// writes the value unchanged.
//
// Sets expand into one Boolean row per element; variants into a "Type" row
// whose names are the variant type names ("String" is the Unicode string,
// code 258). A variant holding a Currency shows as currency text ("$1.50",
// "$1,234.50", "($1.50)"), and a text with the currency symbol typed on it
// reads back as a Currency, so its shown text writes the same value.
//
// Objects: a class property shows "(" + its visible sub-properties' nested
// texts joined with "," + ")" (cached until the designer reports a change),
// and is default when they all are; an object already being summarised
// further up (objects that refer to each other) shows "" and counts as
// default, so a reference cycle ends there; a
// component reference shows the component's name or "(none)" and is set from
// the designer's component names of the member's class (an unknown name is
// refused, and so is a component of another class); a dynamic
// element is chosen by name among the classes registered for the member's
// class, created with the owner, written, and only then the old one freed.
//
// Dates and times: texts by the RTL's short date and time forms, a time with
// " (ms mS)" after it, read back the same way (milliseconds 0 to 999; other
// text there is refused as the time is); the part rows (Year 1..9999,
// Month, Day up to the days of the present month, Hour, Minute, Second,
// Millisecond) clamp what is written and write every instance with the first
// one's value recoded; a day the new year or month lacks becomes its last.
//
// Track bars: published integer, Cardinal and Int64 members and float members
// (published or not) without PropertyFixedListDesignAttribute get an
// in-place bar over their suggested range (floats: their range); a drag
// writes every instance and the row's text after each move, and one drag is
// one modification; a value written any other way moves the bars.
//
// Waiting for the editor windows: the strings dialog (ExecuteForm answers false),
// the font dialog, the input-method list (empty).
#pragma once

#include "Korvane.Design.Editors.h"

namespace Korvane {

class TOrdinalPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TOrdinalPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  TValue GetDefaultValue() override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

class TRangedOrdinalPropertyEditor : public TSinglePropertyEditor, public IPropertyRange {
  KV_CLASS_CUSTOM_IINTERFACE(TRangedOrdinalPropertyEditor, TSinglePropertyEditor, IPropertyRange)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TSinglePropertyEditor::_AddRef(); }
  int32_t _Release() override { return TSinglePropertyEditor::_Release(); }
  TValue ApplyConstraints(const TValue& AValue) override;
  TValue GetMinValue() override;
  TValue GetMaxValue() override;
  virtual TValue GetSuggestedMinValue();
  virtual TValue GetSuggestedMaxValue();
  virtual TValue GetDefaultMinValue() { return TValue::From(int32_t{-2147483647 - 1}); }
  virtual TValue GetDefaultMaxValue() { return TValue::From(int32_t{2147483647}); }

protected:
  // Whole numbers are read at full width, so that ApplyConstraints clamps them.
  TValue TextToValue(const String& AText, const TValue& AModel) override;
  // The member's value limit (AMax: the maximum), when it reports one.
  bool GetLimit(bool AMax, TValue& AValue);
  // The declared bound of the member's type when it is of the integer kind.
  bool GetTypeBound(bool AMax, TValue& AValue);
};

class TCardinalPropertyEditor : public TRangedOrdinalPropertyEditor {
  KV_CLASS(TCardinalPropertyEditor, TRangedOrdinalPropertyEditor)
public:
  using TRangedOrdinalPropertyEditor::TRangedOrdinalPropertyEditor;
  TValue GetDefaultMinValue() override { return TValue::From(int64_t{0}); }
  TValue GetDefaultMaxValue() override { return TValue::From(int64_t{4294967295}); }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  virtual void UpdateInplace();
  void FormValueChange(TObject* ASender);
  void FormEditorEnter(TObject*) { BeginModify(); }
  void FormEditorLeave(TObject*) { EndModify(); }

protected:
  // The in-place track bar (none for a member that gets no bar).
  Ref<IPropertyEditorInplace> FFormController;
};

class TBasicIntegerPropertyEditor : public TRangedOrdinalPropertyEditor {
  KV_CLASS(TBasicIntegerPropertyEditor, TRangedOrdinalPropertyEditor)
public:
  using TRangedOrdinalPropertyEditor::TRangedOrdinalPropertyEditor;
};

class TIntegerPropertyEditor : public TBasicIntegerPropertyEditor {
  KV_CLASS(TIntegerPropertyEditor, TBasicIntegerPropertyEditor)
public:
  using TBasicIntegerPropertyEditor::TBasicIntegerPropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  virtual void UpdateInplace();
  void FormValueChange(TObject* ASender);
  void FormEditorEnter(TObject*) { BeginModify(); }
  void FormEditorLeave(TObject*) { EndModify(); }

protected:
  // The in-place track bar (none for a member that gets no bar).
  Ref<IPropertyEditorInplace> FFormController;
};

class TInt64PropertyEditor : public TRangedOrdinalPropertyEditor {
  KV_CLASS(TInt64PropertyEditor, TRangedOrdinalPropertyEditor)
public:
  using TRangedOrdinalPropertyEditor::TRangedOrdinalPropertyEditor;
  TValue GetDefaultMinValue() override { return TValue::From(INT64_MIN); }
  TValue GetDefaultMaxValue() override { return TValue::From(INT64_MAX); }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  virtual void UpdateInplace();
  void FormValueChange(TObject* ASender);
  void FormEditorEnter(TObject*) { BeginModify(); }
  void FormEditorLeave(TObject*) { EndModify(); }

protected:
  // The in-place track bar (none for a member that gets no bar).
  Ref<IPropertyEditorInplace> FFormController;
};

class TAnsiCharPropertyEditor : public TRangedOrdinalPropertyEditor {
  KV_CLASS(TAnsiCharPropertyEditor, TRangedOrdinalPropertyEditor)
public:
  using TRangedOrdinalPropertyEditor::TRangedOrdinalPropertyEditor;
  TValue ApplyConstraints(const TValue& AValue) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  TValue GetDefaultMinValue() override { return TValue::From(char(0)); }
  TValue GetDefaultMaxValue() override { return TValue::From(char(-1)); }
};

class TWideCharPropertyEditor : public TRangedOrdinalPropertyEditor {
  KV_CLASS(TWideCharPropertyEditor, TRangedOrdinalPropertyEditor)
public:
  using TRangedOrdinalPropertyEditor::TRangedOrdinalPropertyEditor;
  TValue ApplyConstraints(const TValue& AValue) override;
  std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  TValue GetDefaultMinValue() override { return TValue::From(char16_t(0)); }
  TValue GetDefaultMaxValue() override { return TValue::From(char16_t(0xFFFF)); }
};

class TEnumPropertyEditor : public TOrdinalPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TEnumPropertyEditor, TOrdinalPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TOrdinalPropertyEditor::TOrdinalPropertyEditor;
  std::vector<String> GetStringListValues() override;
};

class TBooleanPropertyEditor : public TEnumPropertyEditor, public IPropertyEditorMouse, public IPropertyEditorListDraw,
                               public IPropertyEditorDraw {
  KV_CLASS(TBooleanPropertyEditor, TEnumPropertyEditor, IPropertyEditorMouse, IPropertyEditorListDraw,
           IPropertyEditorDraw)
public:
  using TEnumPropertyEditor::TEnumPropertyEditor;
  void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects, const Ref<IPaintObjectSet>& APaintSet,
                 TCXRect& ARect, bool& ADefaultPaint) override;
  void GetEditRectangle(TCXRect& ARect) override {
    ARect.X += 16;
    ARect.Width -= 16;
  }
  void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                   const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) override;
  void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                     const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) override;
  void ValueMouseDown(TDesignMouseButton, TDesignShiftState, int32_t, int32_t, const Ref<IMemberUIUpdate>&,
                      const TCXRect&, bool&) override {}
  void ValueMouseMove(TDesignShiftState, int32_t, int32_t, const Ref<IMemberUIUpdate>&, const TCXRect&,
                      bool&) override {}
  void ValueMouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y,
                    const Ref<IMemberUIUpdate>& AUIUpdate, const TCXRect& ARect, bool& AHandled) override;
};

// ---------------------------------------------------------------------------
// Floats

class TBasicFloatPropertyEditor : public TSinglePropertyEditor, public IPropertyRange {
  KV_CLASS(TBasicFloatPropertyEditor, TSinglePropertyEditor, IPropertyRange)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  TValue GetDefaultValue() override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  TValue GetMinValue() override;
  TValue GetMaxValue() override;
  virtual TValue GetDefaultMinValue();
  virtual TValue GetDefaultMaxValue();
  // A finite value is kept within the hard range (as the ordinals clamp).
  TValue ApplyConstraints(const TValue& AValue) override;

protected:
  // A text that reads as infinite or not a number is refused.
  TValue TextToValue(const String& AText, const TValue& AModel) override;

private:
  TValue GetBound(bool AMax);
  // The member's value limit on that side, else the float type's own bound.
  double HardBound(bool AMax);
};

class TFloatPropertyEditor : public TBasicFloatPropertyEditor {
  KV_CLASS(TFloatPropertyEditor, TBasicFloatPropertyEditor)
public:
  using TBasicFloatPropertyEditor::TBasicFloatPropertyEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  void InitCreate() override;
  void SetInstanceValues(const TValue& AValue) override;
  virtual void UpdateInplace();
  void FormValueChange(TObject* ASender);
  void FormEditorEnter(TObject*) { BeginModify(); }
  void FormEditorLeave(TObject*) { EndModify(); }

protected:
  // The in-place track bar (none for a member that gets no bar).
  Ref<IPropertyEditorInplace> FFormController;
};

// ---------------------------------------------------------------------------
// Strings

class TStringPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TStringPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  void SetInstanceValues(const TValue& AValue) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  bool GetAutoUpdate() override;
};

class TWideStringPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TWideStringPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
};

class TInterfacePropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TInterfacePropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
};

class TMultiLineStringPropertyEditor : public TStringPropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TMultiLineStringPropertyEditor, TStringPropertyEditor, IPropertyEditorDialog)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  // Opens the strings dialog on ALines (the member's name as caption); true
  // with the edited lines on OK, false with ALines unchanged otherwise.
  virtual bool ExecuteForm(const String& ACaption, std::vector<String>& ALines);
  void Execute(const Ref<IInterface>& AContext) override;
};

class TNamePropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TNamePropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  void SetInstanceValues(const TValue& AValue) override;
  bool GetAutoUpdate() override { return false; }
};

class TImeNamePropertyEditor : public TStringPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TImeNamePropertyEditor, TStringPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  std::vector<String> GetStringListValues() override { return {}; }
};

// ---------------------------------------------------------------------------
// Sets and variants

class TSetPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TSetPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  bool GetIsExpandable() override { return true; }
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
};

class TSetValuePropertyEditor : public TBooleanPropertyEditor {
  KV_CLASS(TSetValuePropertyEditor, TBooleanPropertyEditor)
public:
  using TBooleanPropertyEditor::TBooleanPropertyEditor;
  std::vector<TIsDefaultByStrored> GetIsDefaultsByStored(const TObjectList* AObjects) override;
};

class TVariantPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TVariantPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  bool GetIsExpandable() override { return true; }
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
};

class TVariantTypePropertyEditor : public TOrdinalPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TVariantTypePropertyEditor, TOrdinalPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TOrdinalPropertyEditor::TOrdinalPropertyEditor;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  std::vector<String> GetStringListValues() override;
};

// ---------------------------------------------------------------------------
// Objects

class TClassPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TClassPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  ~TClassPropertyEditor() override;
  void InitCreate() override;
  bool GetIsExpandable() override;
  bool GetIsReadOnly() override;
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
  bool GetIsVisible() override;
  TObject* GetValueForRootInstance(TObject* AObject) override;
  TObject* GetValueForDirectInstance(TObject* AObject) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  bool GetHasDefault() override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  void ResetValue() override;

protected:
  // The first registered editor of each visible published sub-property of AObject.
  std::vector<Ref<IPropertyEditor>> SubEditors(TObject* AObject);

private:
  void DropCaches() {
    FStringValues.reset();
    FIsDefaults.reset();
  }
  std::optional<std::vector<String>> FStringValues;
  std::optional<std::vector<bool>> FIsDefaults;
  Ref<ISelectionChange> FModifyNotifier;
  Ref<ISinglePropertyInfo> FStringAccessProperty;
};

class TComponentPropertyEditor : public TClassPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TComponentPropertyEditor, TClassPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TClassPropertyEditor::TClassPropertyEditor;
  bool GetIsReadOnly() override { return false; }
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  std::vector<String> GetStringListValues() override;
};

class TDynamicElementPropertyEditor : public TClassPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TDynamicElementPropertyEditor, TClassPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TClassPropertyEditor::TClassPropertyEditor;
  bool GetIsVisible() override { return true; }
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  std::vector<String> GetStringListValues() override;
};

// ---------------------------------------------------------------------------
// Dates and times

class TDateTimePropertyEditor;

enum TDateTimeTextKind : uint8_t { dtkDate, dtkTime, dtkDateTime };

class TBasicDateTimePropertyEditor : public TBasicFloatPropertyEditor, public ISubPropertyEditors {
  KV_CLASS(TBasicDateTimePropertyEditor, TBasicFloatPropertyEditor, ISubPropertyEditors)
public:
  using TBasicFloatPropertyEditor::TBasicFloatPropertyEditor;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  Ref<IPropertyEditors> GetPropertyEditors() override;

protected:
  virtual TDateTimeTextKind TextKind() const = 0;
};

// In a class that adds a second path to IPropertyEditor (an interface deriving
// from it): every IPropertyEditor operation answers as Base's.
#define KV_PROPERTY_EDITOR_FORWARD_(Base)                                                                          \
  KV_MEMBER_EDITOR_FORWARD_                                                                                        \
  bool GetIsReadOnly() override { return Base::GetIsReadOnly(); }                                                \
  bool GetDisplayNested(::Korvane::String& AText, const ::Korvane::TObjectList* AObjects) override {             \
    return Base::GetDisplayNested(AText, AObjects);                                                                \
  }                                                                                                                \
  std::vector<::Korvane::TValue> GetInstanceValues(const ::Korvane::TObjectList* AObjects = nullptr) override {   \
    return Base::GetInstanceValues(AObjects);                                                                      \
  }                                                                                                                \
  void SetInstanceValues(const ::Korvane::TValue& AValue) override { Base::SetInstanceValues(AValue); }          \
  void SetInstanceValue(::Korvane::TObject* AObject, const ::Korvane::TValue& AValue) override {                 \
    Base::SetInstanceValue(AObject, AValue);                                                                       \
  }                                                                                                                \
  ::Korvane::String GetDisplayValue(const ::Korvane::TObjectList* AObjects = nullptr) override {                 \
    return Base::GetDisplayValue(AObjects);                                                                        \
  }                                                                                                                \
  std::vector<::Korvane::String> GetDisplayValues(const ::Korvane::TObjectList* AObjects = nullptr) override {    \
    return Base::GetDisplayValues(AObjects);                                                                       \
  }                                                                                                                \
  std::vector<::Korvane::String> GetStringValues(const ::Korvane::TObjectList* AObjects = nullptr) override {     \
    return Base::GetStringValues(AObjects);                                                                        \
  }                                                                                                                \
  void SetStringValue(const ::Korvane::String& AValue) override { Base::SetStringValue(AValue); }                \
  bool GetIsAllDefault() override { return Base::GetIsAllDefault(); }                                           \
  std::vector<bool> GetIsDefaults(const ::Korvane::TObjectList* AObjects = nullptr) override {                    \
    return Base::GetIsDefaults(AObjects);                                                                          \
  }                                                                                                                \
  bool GetIsWriteOnly() override { return Base::GetIsWriteOnly(); }                                             \
  bool GetHasDefault() override { return Base::GetHasDefault(); }                                               \
  ::Korvane::TValue GetDefaultValue() override { return Base::GetDefaultValue(); }                              \
  ::Korvane::String GetDefaultStringValue() override { return Base::GetDefaultStringValue(); }                  \
  bool GetAutoUpdate() override { return Base::GetAutoUpdate(); }                                               \
  void ResetValue() override { Base::ResetValue(); }                                                             \
  void AddRefreshNotify(const ::Korvane::Ref<::Korvane::IRefreshMemberNotify>& ANotify) override {               \
    Base::AddRefreshNotify(ANotify);                                                                               \
  }                                                                                                                \
  void RemoveRefreshNotify(const ::Korvane::Ref<::Korvane::IRefreshMemberNotify>& ANotify) override {            \
    Base::RemoveRefreshNotify(ANotify);                                                                            \
  }

class TMonthCalendar;

// A date row also drops down a month calendar on the value (today for 0):
// Enter writes the shown date and closes it, Esc closes it and writes
// nothing, a double click on a date writes it and closes it.
class TDatePropertyEditor : public TBasicDateTimePropertyEditor, public IPropertyEditorHosted {
  KV_CLASS(TDatePropertyEditor, TBasicDateTimePropertyEditor, IPropertyEditorHosted)
public:
  using TBasicDateTimePropertyEditor::TBasicDateTimePropertyEditor;
  ~TDatePropertyEditor() override;
  KV_PROPERTY_EDITOR_FORWARD_(TBasicDateTimePropertyEditor)
  void ShowHosted(const Ref<IPropertyEditorHost>& AHost) override;
  // The calendar of the last drop-down (nil before the first).
  TMonthCalendar* Calendar() const { return FControl; }
  void CalendarKeyPress(TObject* ASender, char16_t& AKey);
  void CalendarDblClick(TObject* ASender);

protected:
  TDateTimeTextKind TextKind() const override { return dtkDate; }

private:
  void WriteCalendarDate();
  TMonthCalendar* FControl = nullptr;
  // The host of the open drop-down, not held: it goes when the drop-down
  // closes (the inspector frees its window), whoever closes it.
  IPropertyEditorHost* FHost = nullptr;
};

class TTimePropertyEditor : public TBasicDateTimePropertyEditor {
  KV_CLASS(TTimePropertyEditor, TBasicDateTimePropertyEditor)
public:
  using TBasicDateTimePropertyEditor::TBasicDateTimePropertyEditor;

protected:
  TDateTimeTextKind TextKind() const override { return dtkTime; }
};

class TDateTimePropertyEditor : public TBasicDateTimePropertyEditor {
  KV_CLASS(TDateTimePropertyEditor, TBasicDateTimePropertyEditor)
public:
  using TBasicDateTimePropertyEditor::TBasicDateTimePropertyEditor;

protected:
  TDateTimeTextKind TextKind() const override { return dtkDateTime; }
};

// One part of a date or time, over a virtual Cardinal member.
class TNestedDateTimePropertyEditor : public TCardinalPropertyEditor {
  KV_CLASS(TNestedDateTimePropertyEditor, TCardinalPropertyEditor)
public:
  using TGetter = std::function<uint16_t(double)>;
  using TSetter = std::function<double(uint16_t, double)>;
  using TCardinalPropertyEditor::TCardinalPropertyEditor;
  static Ref<IPropertyEditor> CreateEx(TSinglePropertyEditor* AParent, const Ref<IDesigner>& ADesigner,
                                       const String& AName, int32_t AMinValue, TGetter AGetMaxValue, TGetter AGetter,
                                       TSetter ASetter);
  String GetName() override { return FName; }
  String GetDisplayName() override { return FName; }
  bool GetIsReadOnly() override { return Parent()->GetIsReadOnly(); }
  std::vector<TValue> GetInstanceValues(const TObjectList* AObjects = nullptr) override;
  void SetInstanceValues(const TValue& AValue) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override {
    return Parent()->GetIsDefaults(AObjects);
  }
  TValue GetMinValue() override { return TValue::From(int64_t{FMinValue}); }
  TValue GetMaxValue() override;
  TValue GetSuggestedMinValue() override { return GetMinValue(); }
  TValue GetSuggestedMaxValue() override { return GetMaxValue(); }

private:
  TSinglePropertyEditor* Parent() const { return static_cast<TSinglePropertyEditor*>(FParentEditor); }
  double FirstParentValue();
  String FName;
  int32_t FMinValue = 0;
  TGetter FGetMaxValue, FGetter;
  TSetter FSetter;
};

} // namespace Korvane
