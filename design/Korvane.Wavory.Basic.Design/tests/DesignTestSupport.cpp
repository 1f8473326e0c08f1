/*
 * Gives the design tests their published test classes, a two-component selection and paint
 * objects. The published blocks tell the registry which members, defaults, limits and attributes
 * each test class has, and a row's editor is chosen from that data. SetUp builds root, components,
 * designer and recorder in that order, and TearDown undoes it in reverse where lifetimes depend on
 * it. Row asks EditorClassOf for a class by member name and then creates the editor on the
 * fixture's designer, so it needs SetUp to have run.
 */
#include "DesignTestSupport.h"

namespace Korvane::DesignTest {

// Built once, on the first call, and later calls return the same address. The lambda starts from
// double's type information under the name "Currency" and changes the float kind alone, so the
// stored values stay plain doubles.
const TTypeInfo* TDTCurrencyAlias::Info() {
  static const TTypeInfo info([] {
    TTypeInfo::TInit i = detail::MakeAliasTypeInit<double>("Currency", TypeInfo<double>());
    i.FloatType = ftCurr;
    return i;
  }());
  return &info;
}

KV_PUBLISHED_TYPE(TDTMode) { Published.Names({"dmA", "dmB", "dmC"}); }
// Listed in the enum's order, which is not alphabetical: doZulu has ordinal 0, yet a sorted list
// would put it last, after doAlpha and doMike. That difference makes sorting visible for the Order
// member.
KV_PUBLISHED_TYPE(TDTOrder) { Published.Names({"doZulu", "doAlpha", "doMike"}); }

KV_CLASS_IMPL(TDTSub)
KV_PUBLISHED(TDTSub) {
  // The default repeats the initializer of FA in the class; change both together, or a fresh
  // object no longer counts as holding its default.
  Published.Property("A", &TDTSub::FA).Default(1).Property("B", &TDTSub::FB).Attr<DisplayNestedShortAttribute>();
}
KV_CLASS_IMPL(TDTElement)
KV_PUBLISHED(TDTElement) { Published.Property("Value", &TDTElement::FValue).Default(0); }
KV_CLASS_IMPL(TDTRoundElement)
KV_PUBLISHED(TDTRoundElement) { Published.Attr<NameAttribute>("Round"); }
KV_CLASS_IMPL(TDTSquareElement)
KV_CLASS_IMPL(TDTStrayElement)

class TDTListKey : public TObject {
  // Serves only as a key: Choice's association attribute and the list attribute at the end of
  // TDTComp's published block both name this class, which ties the member to the ChoiceValues
  // method.
  KV_CLASS_INLINE(TDTListKey, TObject)
};

KV_CLASS_IMPL(TDTComp)
KV_PUBLISHED(TDTComp) {
  // Defaults given here match the field initializers, such as 5 for Limited and 50 for Ratio. The
  // hard limits are wider than the design range: Limited accepts 1 to 10 but suggests 2 to 8.
  // Element alone is written through a setter, which records the value of the element it replaces.
  Published.Property("Flag", &TDTComp::FFlag).Default(false)
      .Property("Count", &TDTComp::FCount).Default(0)
      .Property("Level", &TDTComp::FLevel).Default(uint8_t{0})
      .Property("Big", &TDTComp::FBig).Default(0u)
      .Property("Limited", &TDTComp::FLimited).Default(5).Limits(1, 10).Attr<DesignRangeAttribute>(2, 8)
      .Property("Ch", &TDTComp::FCh)
      .Property("WCh", &TDTComp::FWCh)
      .Property("Mode", &TDTComp::FMode)
      .Property("Order", &TDTComp::FOrder).Attr<PropertySortListDesignAttribute>()
      .Property("Modes", &TDTComp::FModes)
      .Property("Gain", &TDTComp::FGain)
      .Property("Single", &TDTComp::FSingle)
      .Property("Money", &TDTComp::FMoney).Alias<TDTCurrencyAlias>()
      .Property("Ratio", &TDTComp::FRatio).Default(50.0).Limits(0.0, 100.0).Attr<DesignRangeAttribute>(10.0, 20.0)
      .Property("Text", &TDTComp::FText)
      .Property("Ident", &TDTComp::FIdent).Attr<IdentifierStringAttribute>()
      .Property("Note", &TDTComp::FNote).Attr<MultiLineAttribute>()
      .Property("Fixed", &TDTComp::FFixed).Attr<PropertyListDesignValueAttribute>("one")
      .Attr<PropertyListDesignValueAttribute>("two").Attr<PropertyFixedListDesignAttribute>()
      .Property("Choice", &TDTComp::FChoice).Attr<DesignAssociationAttribute>(TDTListKey::ClassInfo())
      .Property("Var", &TDTComp::FVar)
      .Property("When", &TDTComp::FWhen).Alias<TDateTimeAlias>()
      .Property("Day", &TDTComp::FDay).Alias<TDateAlias>()
      .Property("Clock", &TDTComp::FClock).Alias<TTimeAlias>()
      .Property("Refresh", &TDTComp::FRefresh).Attr<RefreshPropertiesAttribute>()
      .Property("Locked", &TDTComp::FReadOnly).Attr<ReadOnlyAttribute>()
      .Property("Sub", &TDTComp::FSub)
      .Property("Link", &TDTComp::FLink)
      .Property("Element", &TDTComp::FElement, &TDTComp::SetElement).Attr<DynamicElementAttribute>()
      .Method("Add", &TDTComp::Add, {"A", "B"})
      .Method("Reset", &TDTComp::Reset)
      .Method("ChoiceValues", &TDTComp::ChoiceValues)
      .Attr<PropertyListDesignAssociationAttribute>(TDTListKey::ClassInfo());
}

TDTComp::TDTComp(TComponent* AOwner) : TComponent(AOwner), FSub(TDTSub::Create()) {}
// The component owns its nested object and the element it holds last; SetElement does not free the
// one it replaces. FLink is a mere reference and is left alone. FElement is still null here unless
// a test set it.
TDTComp::~TDTComp() {
  FreeObject(FSub);
  FreeObject(FElement);
}

// The root comes first because it owns both components and the designer is built on it. The
// selection is set before the recorder is subscribed, so its counters start at 0 and tests can
// compare absolute numbers.
void TMiniInspector::SetUp() {
  FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
  FRoot->SetName("Root");
  FFirst = TDTComp::Create(FRoot);
  FFirst->SetName("First");
  FSecond = TDTComp::Create(FRoot);
  FSecond->SetName("Second");
  FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
  FDesigner->SetSelection({FFirst, FSecond});
  FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
  FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
}

// The designer holds a plain pointer to the root, so the fixture lets go of it before the root is
// freed. Freeing the root also frees the two components it owns.
void TMiniInspector::TearDown() {
  FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
  FDesigner = nullptr;
  FreeObject(FRoot);
}

TClass TMiniInspector::EditorClassOf(const String& AName, TObject* AObject) {
  if (!AObject) AObject = FFirst;
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(AObject);
  Ref<IMemberInfo> member = type->GetProperty(AName);
  // Methods are not properties, so a name such as "Add" is looked up among all members. The loop
  // runs to the end, so the last member of that name would win.
  if (!member)
    for (const Ref<IMemberInfo>& m : type->GetMembers())
      if (m->GetName() == AName) member = m;
  EXPECT_TRUE(member) << AName;
  std::vector<TMemberEditorClass> classes;
  // When several editor classes are offered, the last one in the list is taken. An unknown member
  // skips the query and gives null, after the failed expectation above.
  return member && GetMemberEditorClasses(member, AObject, classes) ? classes.back() : nullptr;
}

// The first component decides the editor class, but the editor works on the designer's selection:
// a value set through a row reaches both selected components. A missing class records a failure
// and returns null, which callers that use the row directly do not check.
Ref<IPropertyEditor> TMiniInspector::Row(const String& AName) {
  TClass cls = EditorClassOf(AName);
  EXPECT_NE(cls, nullptr) << AName;
  if (!cls) return nullptr;
  Ref<IMemberEditor> e = CreateMemberEditor(cls, nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName);
  return e.Query<IPropertyEditor>();
}

namespace {

class TDTPaintSet : public TInterfacedObject, public IPaintObjectSet {
  KV_CLASS_INLINE(TDTPaintSet, TInterfacedObject, IPaintObjectSet)
public:
  Ref<TCXBrush> GetDimmedFontBrush() override { return Ref<TCXBrush>(TCXSolidBrush::Create(0xFF808080)); }
  Ref<TCXBrush> GetFontBrush() override { return Ref<TCXBrush>(TCXSolidBrush::Create(0xFF000000)); }
  Ref<TCXBrush> GetBackgroundBrush() override { return Ref<TCXBrush>(TCXSolidBrush::Create(0xFFFFFFFF)); }
  TColor GetFontColor() override { return 0; }
  TColor GetBackgroundColor() override { return 0xFFFFFF; }
};

// All 256 pixels hold the same ARGB value, so sampling one pixel of a painted row tells which
// image was drawn.
CXBitmap Solid(TAlphaColor AColor) {
  std::vector<uint32_t> pixels(16 * 16, AColor);
  return TCXBitmap::FromARGB(16, 16, pixels);
}

// Supplies just the fonts and the three check images, creating new ones on each call. Everything
// else is null, so a painting test that needs another object must extend this class first.
class TDTPaintObjects : public TInterfacedObject, public IPaintObjects {
  KV_CLASS_INLINE(TDTPaintObjects, TInterfacedObject, IPaintObjects)
public:
  Ref<TCXFont> GetFont() override { return Ref<TCXFont>(TCXFont::Create("DejaVu Sans", 8)); }
  Ref<TCXFont> GetModifiedFont() override { return Ref<TCXFont>(TCXFont::Create("DejaVu Sans", 8, FontStyleBold)); }
  Ref<TCXStringFormat> GetStringFormat() override { return nullptr; }
  Ref<TCXPen> GetSeparatorPen() override { return nullptr; }
  Ref<IItemObjectSet> GetBasicSet() override { return nullptr; }
  Ref<IItemObjectSet> GetPublicSet() override { return nullptr; }
  Ref<IItemObjectSet> GetCategorySet() override { return nullptr; }
  Ref<IItemObjectSet> GetListSet() override { return nullptr; }
  Ref<TCXBrush> GetSearchBrush() override { return nullptr; }
  Ref<TCXBrush> GetGutterBrush() override { return nullptr; }
  CXBitmap GetCollapsedImage() override { return nullptr; }
  CXBitmap GetExpandedImage() override { return nullptr; }
  CXBitmap GetEmptyImage() override { return nullptr; }
  CXBitmap GetEditImage() override { return nullptr; }
  CXBitmap GetSearchImage() override { return nullptr; }
  CXBitmap GetEditorSelectImage() override { return nullptr; }
  CXBitmap GetEditorSelectImageHighlight() override { return nullptr; }
  CXBitmap GetDropDownImage() override { return nullptr; }
  CXBitmap GetDropDownHighlightImage() override { return nullptr; }
  CXBitmap GetDropDownPressedImage() override { return nullptr; }
  CXBitmap GetDialogImage() override { return nullptr; }
  CXBitmap GetDialogHighlightImage() override { return nullptr; }
  CXBitmap GetDialogPressedImage() override { return nullptr; }
  CXBitmap GetCheckedImage() override { return Solid(kChecked); }
  CXBitmap GetUncheckedImage() override { return Solid(kUnchecked); }
  CXBitmap GetMixedCheckImage() override { return Solid(kMixed); }
  Ref<IPinButtonObjectSet> GetAddPinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetSourcePinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetSinkPinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetMultiSinkPinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetStatePinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetResetButtonImageSet() override { return nullptr; }
  CXBitmap GetClearImage() override { return nullptr; }
};

} // namespace

// The one way to reach the paint objects from outside, as their class is local to this source;
// each call makes a new object.
Ref<IPaintObjects> MakePaintObjects() { return Ref<IPaintObjects>(TDTPaintObjects::Create()); }

} // namespace Korvane::DesignTest
