// What the design framework, the diagram and the toolbox ask of the runtime:
// member categories, menu items, class and category images, dynamic
// elements, nested classes, named items, categorised values, registered
// components, lock items and the attribute vocabulary.
#include <gtest/gtest.h>

#include "Korvane.Design.Components.h"
#include "Korvane.TypeInfo.h"
#include "Korvane.Threading.h"

using namespace Korvane;

namespace {

// Checks the runtime services that a form designer relies on, using small classes whose published
// attributes form a known graph. The classes come first and carry category, parent image, editor
// and suppression attributes; the tests read these back through the lookup functions. Class
// registrations outlive a single test, so component registration goes through a guarded helper and
// the nested component is registered from a static in its test. The class image provider is shared
// as well, and the test that installs one removes it before it ends.
class TDIBaseElement : public TObject {
  KV_CLASS(TDIBaseElement, TObject)
};
class TDIElementA : public TDIBaseElement {
  KV_CLASS(TDIElementA, TDIBaseElement)
};
class TDIElementB : public TDIBaseElement {
  KV_CLASS(TDIElementB, TDIBaseElement)
};
// Stands outside the TDIBaseElement family, so a lookup for that base must leave it out even
// though it is registered in the same call.
class TDIOther : public TObject {
  KV_CLASS(TDIOther, TObject)
};
KV_CLASS_IMPL(TDIBaseElement)
KV_CLASS_IMPL(TDIElementA)
KV_CLASS_IMPL(TDIElementB)
KV_CLASS_IMPL(TDIOther)

class TDIImageSource : public TClassCategory {
  KV_CLASS(TDIImageSource, TClassCategory)
};
class TDICategory : public TClassCategory {
  KV_CLASS(TDICategory, TClassCategory)
};
// Publishes nothing itself; its parent image can only come from TDICategory.
class TDISubCategory : public TDICategory {
  KV_CLASS(TDISubCategory, TDICategory)
};
class TDIPlainCategory : public TClassCategory {
  KV_CLASS(TDIPlainCategory, TClassCategory)
};
KV_CLASS_IMPL(TDIImageSource)
KV_CLASS_IMPL(TDICategory)
KV_CLASS_IMPL(TDISubCategory)
KV_CLASS_IMPL(TDIPlainCategory)
KV_PUBLISHED(TDICategory) {
  // Sends image lookups for this category to TDIImageSource. The alternate category is a separate
  // attribute and must not change which category a component reports.
  Published.Attr<ParentImageAttribute>(TDIImageSource::ClassInfo())
      .Attr<AlternateCategoryAttribute>(TDIPlainCategory::ClassInfo());
}

class TDIEditorAttribute : public ComponentEditorAttribute {
  KV_CLASS(TDIEditorAttribute, ComponentEditorAttribute)
};
// This is the attribute TDIComponent really publishes, so lookups and suppression by
// TDIEditorAttribute have to match a derived attribute class.
class TDIDerivedEditorAttribute : public TDIEditorAttribute {
  KV_CLASS(TDIDerivedEditorAttribute, TDIEditorAttribute)
};
KV_CLASS_IMPL(TDIEditorAttribute)
KV_CLASS_IMPL(TDIDerivedEditorAttribute)

class TDIComponent : public TLockComponent {
  KV_CLASS(TDIComponent, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
class TDISuppressing : public TDIComponent {
  KV_CLASS(TDISuppressing, TDIComponent)
public:
  using TDIComponent::TDIComponent;
};
// Publishes nothing, so whatever the tests find on it is inherited from TDISuppressing or
// TDIComponent.
class TDINestedChild : public TDISuppressing {
  KV_CLASS(TDINestedChild, TDISuppressing)
public:
  using TDISuppressing::TDISuppressing;
};
KV_CLASS_IMPL(TDIComponent)
KV_CLASS_IMPL(TDISuppressing)
KV_CLASS_IMPL(TDINestedChild)
KV_PUBLISHED(TDIComponent) { Published.Attr<CategoryAttribute>(TDICategory::ClassInfo()).Attr<TDIDerivedEditorAttribute>(); }
// Names the base editor attribute although the inherited one is the derived class. DontCopy gets
// an explicit false to show that the attribute being present does not mean its value is true.
KV_PUBLISHED(TDISuppressing) { Published.Attr<SuppressAttribute>(TDIEditorAttribute::ClassInfo()).Attr<DontCopy>(false); }

class TDIGroup : public TLockPersistent {
  KV_CLASS(TDIGroup, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};
KV_CLASS_IMPL(TDIGroup)

// A named item built on TNameChangeNotifiers, as implementers write it.
class TDINamed : public TInterfacedObject, public INamedItem, public INamedPathItem, public IEnabledItem {
  KV_CLASS_INLINE(TDINamed, TInterfacedObject, INamedItem, INamedPathItem, IEnabledItem)
public:
  String GetDisplayName() override { return FName; }
  // Subscriptions live in FNotifiers; the token it returns is what UnsubscribeNameChange needs to
  // find the entry again.
  TNameChangeToken SubscribeNameChange(const TProc<>& AProc) override { return FNotifiers.Subscribe(AProc); }
  void UnsubscribeNameChange(const TNameChangeToken& AToken) override { FNotifiers.Unsubscribe(AToken); }
  String GetDisplayPathName() override { return "Items." + FName; }
  bool GetIsEnabled() override { return FEnabled; }
  void Rename(const String& AName) {
    // The name is stored before Notify because subscribers call GetDisplayName from inside the
    // callback and must see the new name.
    FName = AName;
    FNotifiers.Notify();
  }
  String FName = "A";
  bool FEnabled = true;
  TNameChangeNotifiers FNotifiers;
};

void RegisterTestComponents() {
  // The initialiser of a function-local static runs once per process, so several tests can call
  // this in any order without registering the class again.
  static const bool once = [] {
    RegisterComponents({TDIComponent::ClassInfo()});
    return true;
  }();
  // Counts as a use of the variable, which otherwise exists only for its initialiser.
  static_cast<void>(once);
}

class TDIMenuItem : public TInterfacedObject, public IComponentEditorMenuItem {
  KV_CLASS_INLINE(TDIMenuItem, TInterfacedObject, IComponentEditorMenuItem)
public:
  explicit TDIMenuItem(String AText) : FText(std::move(AText)) {}
  String GetText() override { return FText; }
  void Execute() override { ++FRuns; }
  String FText;
  int32_t FRuns = 0;
};

// ---------------------------------------------------------------------------

TEST(MemberCategories, NamesFromTheirClassesAndMadeByClass) {
  struct TRow {
    TClass Class;
    const char* Name;
  };
  const TRow rows[] = {
      {TMiscellaneousMemberCategory::ClassInfo(), "Miscellaneous"},
      {TVisualMemberCategory::ClassInfo(), "Visual"},
      {TLayoutMemberCategory::ClassInfo(), "Layout"},
      {TBehaviorMemberCategory::ClassInfo(), "Behavior"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    Ref<IMemberCategory> category = CreateMemberCategory(r.Class);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->GetName(), r.Name);
    Ref<TCXBitmap> image;
    // Relies on no provider being installed at this point, which is why the class image test
    // clears its own.
    EXPECT_FALSE(category->GetImage(image)); // no class images installed
    EXPECT_FALSE(image);
  }
  // A class that is not a member category gives an empty reference, as does a null class, rather
  // than an exception.
  EXPECT_FALSE(CreateMemberCategory(TDIOther::ClassInfo()));
  EXPECT_FALSE(CreateMemberCategory(nullptr));
}

TEST(ClassImages, ComeFromTheInstalledProviderAndCategoriesFollowParentImage) {
  EXPECT_FALSE(GetClassImage(TDIComponent::ClassInfo()));
  // The bitmaps serve as identities: the checks compare pointers, and these references keep both
  // alive while rows holds plain pointers.
  Ref<TCXBitmap> sourceImage(TCXBitmap::Create(2, 2));
  Ref<TCXBitmap> plainImage(TCXBitmap::Create(3, 3));
  std::vector<TClass> asked;
  // The provider captures locals of this test by reference, so it must be removed before they go
  // out of scope.
  SetClassImageProvider([&](TClass AClass) -> Ref<TCXBitmap> {
    asked.push_back(AClass);
    if (AClass == TDIImageSource::ClassInfo()) return sourceImage;
    // TVisualMemberCategory is answered here for the member category check near the end of the
    // test.
    if (AClass == TDIPlainCategory::ClassInfo() || AClass == TVisualMemberCategory::ClassInfo()) return plainImage;
    return nullptr;
  });
  struct TRow {
    const char* Case;
    TClass Category;
    TCXBitmap* Expected;
  };
  // For TDISubCategory the provider itself returns null; the lookup then takes the inherited
  // ParentImage, asks for TDIImageSource and gets sourceImage. TDIOther has neither an image nor a
  // parent image and stays empty.
  const TRow rows[] = {
      {"own ParentImage", TDICategory::ClassInfo(), sourceImage.Get()},
      {"inherited ParentImage", TDISubCategory::ClassInfo(), sourceImage.Get()},
      {"its own image", TDIPlainCategory::ClassInfo(), plainImage.Get()},
      {"none", TDIOther::ClassInfo(), nullptr},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(GetClassCategoryImage(r.Category).Get(), r.Expected);
    // A class without an image of its own shows the one its parent image names.
    EXPECT_EQ(GetClassImage(r.Category).Get(), r.Expected);
  }
  // The toolbox category object shows the same image.
  RegisterTestComponents();
  // The flag makes the test fail if the category is missing; without it the loop would simply
  // check nothing.
  bool found = false;
  for (const Ref<IClassCategory>& c : GetRegisteredComponentCategories())
    if (c->GetCategoryClass() == TDICategory::ClassInfo()) {
      found = true;
      EXPECT_EQ(c->GetImage().Get(), sourceImage.Get());
    }
  EXPECT_TRUE(found);
  Ref<TCXBitmap> image;
  EXPECT_TRUE(CreateMemberCategory(TVisualMemberCategory::ClassInfo())->GetImage(image));
  EXPECT_EQ(image.Get(), plainImage.Get());
  // After removal even a category with a parent image has none, so images come from the current
  // provider and are not remembered.
  SetClassImageProvider(nullptr);
  EXPECT_FALSE(GetClassCategoryImage(TDICategory::ClassInfo()));
}

TEST(RegisteredComponents, OfACategoryWithTheirTypeInformation) {
  RegisterTestComponents();
  Ref<IClassCategory> category;
  for (const Ref<IClassCategory>& c : GetRegisteredComponentCategories())
    if (c->GetCategoryClass() == TDICategory::ClassInfo()) category = c;
  // Has to be fatal, because the checks below need the category that the loop found.
  ASSERT_TRUE(category);
  const std::vector<Ref<IRegisteredComponent>> components = GetComponents(category);
  // TDISuppressing and TDINestedChild inherit the same category but were never registered as
  // components, so only one entry is expected.
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0]->GetComponentName(), "TDIComponent");
  EXPECT_EQ(components[0]->GetComponentTypeInfo()->GetClass(), TDIComponent::ClassInfo());
  // An empty category reference gives an empty list.
  EXPECT_TRUE(GetComponents(Ref<IClassCategory>()).empty());
}

TEST(DynamicElements, ClassesDerivedFromTheAskedOneInRegistrationOrder) {
  // The order B, Other, A differs from the order of declaration, so the expected {B, A} for the
  // base class can only come from registration order.
  RegisterDynamicElements({TDIElementB::ClassInfo(), TDIOther::ClassInfo(), TDIElementA::ClassInfo()});
  RegisterDynamicElements({TDIElementB::ClassInfo()}); // again: kept once
  struct TRow {
    TClass Asked;
    std::vector<TClass> Expected;
  };
  // A class counts as derived from itself, hence the rows where the asked class is its own result.
  // A class with no registered descendants, and null, give an empty list.
  const TRow rows[] = {
      {TDIBaseElement::ClassInfo(), {TDIElementB::ClassInfo(), TDIElementA::ClassInfo()}},
      {TDIElementA::ClassInfo(), {TDIElementA::ClassInfo()}},
      {TDIOther::ClassInfo(), {TDIOther::ClassInfo()}},
      {TComponent::ClassInfo(), {}},
      {nullptr, {}},
  };
  for (const TRow& r : rows) {
    // The last row asks with a null class, which must not be dereferenced for the trace.
    SCOPED_TRACE(r.Asked ? r.Asked->ClassName() : "nil");
    EXPECT_EQ(GetDynamicElementsFor(r.Asked), r.Expected);
  }
}

TEST(NestedComponents, ARegisteredClassAndItsDescendants) {
  // The registry keeps a class until its module goes, so the class is
  // registered once per process and a repeated run sees the same state.
  static const bool registered = [] {
    // Sits inside the initialiser because it holds only before the first registration; in a
    // repeated run it would fail.
    EXPECT_FALSE(GetIsNestedComponent(TDISuppressing::ClassInfo()));
    RegisterNestedComponent(TDISuppressing::ClassInfo());
    return true;
  }();
  EXPECT_TRUE(registered);
  EXPECT_TRUE(GetIsNestedComponent(TDISuppressing::ClassInfo()));
  EXPECT_TRUE(GetIsNestedComponent(TDINestedChild::ClassInfo()));
  // Registration reaches down to descendants, not up: TDIComponent is the base of the registered
  // class and stays unaffected.
  EXPECT_FALSE(GetIsNestedComponent(TDIComponent::ClassInfo()));
  EXPECT_FALSE(GetIsNestedComponent(nullptr));
}

TEST(Attributes, SuppressionAndFlagsAsTheEditorRegistryReadsThem) {
  struct TRow {
    TClass Class;
    TClass Attribute;
    bool Suppressed;
  };
  // TDISuppressing names TDIEditorAttribute. That covers the attribute itself and classes derived
  // from it, but not its base ComponentEditorAttribute, and TDINestedChild inherits the effect.
  const TRow rows[] = {
      {TDIComponent::ClassInfo(), TDIEditorAttribute::ClassInfo(), false},
      {TDISuppressing::ClassInfo(), TDIEditorAttribute::ClassInfo(), true},
      {TDISuppressing::ClassInfo(), TDIDerivedEditorAttribute::ClassInfo(), true}, // its kin
      {TDINestedChild::ClassInfo(), TDIEditorAttribute::ClassInfo(), true},        // inherited
      {TDISuppressing::ClassInfo(), ComponentEditorAttribute::ClassInfo(), false}, // not an ancestor's
      {TDISuppressing::ClassInfo(), nullptr, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(IsAttributeSuppressed(rows[i].Class, rows[i].Attribute), rows[i].Suppressed);
  }
  // Flag attributes carry their Boolean (true unless given).
  EXPECT_TRUE(GetClassAttribute<TDIEditorAttribute>(TDINestedChild::ClassInfo(), true));
  auto* dontCopy = GetClassAttribute<DontCopy>(TDISuppressing::ClassInfo(), false);
  ASSERT_TRUE(dontCopy);
  EXPECT_FALSE(dontCopy->Value());
  EXPECT_TRUE(dontCopy->InheritsFrom(TBasicBooleanAttribute::ClassInfo()));
  EXPECT_TRUE(HiddenDesignAttribute().Value());
  // The alternate category reads as a category list.
  auto* alternate = GetClassAttribute<AlternateCategoryAttribute>(TDICategory::ClassInfo(), false);
  ASSERT_TRUE(alternate);
  EXPECT_EQ(alternate->Categories(), std::vector<TClass>{TDIPlainCategory::ClassInfo()});
  // AlternateCategory is no first category: the class's category stays its CategoryAttribute.
  EXPECT_EQ(GetComponentCategory(TDIComponent::ClassInfo()), TDICategory::ClassInfo());
}

TEST(ComponentEditorMenuItems, KeepTheirOrderAndRefuseBadIndexes) {
  Ref<IComponentEditorMenuItems> items(TComponentEditorMenuItems::Create());
  // The plain pointer is kept only to read FRuns; the reference held by the list keeps the item
  // alive, so it must not be used after Clear.
  TDIMenuItem* first = TDIMenuItem::Create("First");
  items->Add(Ref<IComponentEditorMenuItem>(first));
  items->Add(Ref<IComponentEditorMenuItem>(TDIMenuItem::Create("Last")));
  // Inserting at 1 moves "Last" from index 1 to 2.
  items->Insert(1, Ref<IComponentEditorMenuItem>(TDIMenuItem::Create("Middle")));
  ASSERT_EQ(items->GetCount(), 3);
  EXPECT_EQ(items->GetItem(0)->GetText(), "First");
  EXPECT_EQ(items->GetItem(1)->GetText(), "Middle");
  EXPECT_EQ(items->GetItem(2)->GetText(), "Last");
  items->GetItem(0)->Execute();
  EXPECT_EQ(first->FRuns, 1);
  // With three items the valid indexes are 0 to 2. 3 is the first past the end, and Insert gets 4,
  // one further still.
  EXPECT_THROW(items->GetItem(3), EListError);
  EXPECT_THROW(items->Insert(4, nullptr), EListError);
  EXPECT_THROW(items->GetItem(-1), EListError);
  items->Clear();
  EXPECT_EQ(items->GetCount(), 0);
}

TEST(NamedItems, SubscriptionsFollowRenamesUntilUnsubscribed) {
  // named and item refer to one object: the plain pointer reaches Rename and the fields, while the
  // reference owns it.
  TDINamed* named = TDINamed::Create();
  Ref<INamedItem> item(named);
  std::vector<String> seen;
  // The callback asks for the name when it runs, so the list records the name after the rename,
  // not the one at subscription.
  TNameChangeToken a = item->SubscribeNameChange([&] { seen.push_back("a:" + item->GetDisplayName()); });
  TNameChangeToken b = item->SubscribeNameChange([&] { seen.push_back("b:" + item->GetDisplayName()); });
  named->Rename("B");
  item->UnsubscribeNameChange(a);
  named->Rename("C");
  item->UnsubscribeNameChange(a); // again: nothing
  item->UnsubscribeNameChange(b);
  named->Rename("D");
  // The first rename reaches both subscribers in the order they subscribed, the second only b, and
  // the third nobody.
  EXPECT_EQ(seen, (std::vector<String>{"a:B", "b:B", "b:C"}));
  EXPECT_EQ(named->FNotifiers.Count(), 0u);
  EXPECT_EQ(item.As<INamedPathItem>()->GetDisplayPathName(), "Items.D");
  named->FEnabled = false;
  EXPECT_FALSE(item.As<IEnabledItem>()->GetIsEnabled());
  // Query gives an empty reference for an interface the class does not list, so optional features
  // can be probed.
  EXPECT_FALSE(item.Query<ICustomIcon>());
}

TEST(CategorizedValues, KeepValueCategoriesAndImage) {
  Ref<ICategorizedValueList> list(TCategorizedValueList::Create());
  Ref<TCXImage> image(TCXBitmap::Create(1, 1));
  list->Add(TCategorizedValue<String>("Sine", {TDICategory::ClassInfo(), TDIPlainCategory::ClassInfo()}, image));
  // Without the third argument the value has no image, which is checked below.
  list->Add(TCategorizedValue<String>("Plain", {}));
  ASSERT_EQ(list->GetCount(), 2);
  const TCategorizedValue<String> first = list->GetItem(0);
  EXPECT_EQ(first.Value, "Sine");
  EXPECT_EQ(first.Categories.size(), 2u);
  EXPECT_EQ(first.Image.Get(), image.Get());
  EXPECT_FALSE(list->GetItem(1).Image);
  EXPECT_THROW(list->GetItem(2), EListError);
  // The value type is a template parameter; this shows that it also works outside the String list.
  TCategorizedValue<int32_t> number(3, {TDICategory::ClassInfo()});
  EXPECT_EQ(number.Value, 3);
}

TEST(LockItems, ComponentsAndPersistentsHandOutTheirLock) {
  TDIComponent* component = TDIComponent::Create(nullptr);
  // The group is built on the component's lock, so both objects must hand out the same one.
  TDIGroup* group = TDIGroup::Create(nullptr, component->Lock(), nullptr);
  // The casts give both elements one type, which the braced list needs for its type to be deduced.
  for (TObject* obj : {static_cast<TObject*>(component), static_cast<TObject*>(group)}) {
    SCOPED_TRACE(obj->ClassName());
    Ref<ILockItem> item;
    ASSERT_TRUE(Supports(obj, item));
    EXPECT_EQ(item->GetLock(), component->Lock());
    // An editor that wrote a property tells the item; a view subscribed hears it.
    int32_t heard = 0;
    // The handle is what identifies this subscription when it is removed.
    TProc<> handle = item->GetLock()->AddChangeNotification([&] { ++heard; });
    item->GetLock()->ChangeNotify();
    EXPECT_EQ(heard, 1);
    // Both passes use the same lock, and heard lives for one pass only. A callback left behind
    // would write to a variable that is gone when the second pass notifies.
    item->GetLock()->RemoveChangeNotification(handle);
    item->GetLock()->ChangeNotify();
    EXPECT_EQ(heard, 1);
  }
  // Goes before the component, whose lock it was built on.
  group->Free();
  component->Free();
}

// A designer written against the interface, as hosted editors take it.
class TDIRecorder : public TInterfacedObject, public IBasicDesigner {
  KV_CLASS_INLINE(TDIRecorder, TInterfacedObject, IBasicDesigner)
public:
  // Each call appends one character, so the log shows the order and the bracketing as well as the
  // number of calls.
  void BeginModify() override { FLog += "["; }
  void EndModify() override { FLog += "]"; }
  void Modified() override { FLog += "m"; }
  String FLog;
};

TEST(BasicDesigner, HostedEditorsBracketAndReport) {
  // The plain pointer gives access to FLog, which the interface does not offer; designer keeps the
  // object alive.
  TDIRecorder* recorder = TDIRecorder::Create();
  Ref<IBasicDesigner> designer(recorder);
  designer->BeginModify();
  designer->Modified();
  designer->Modified();
  designer->EndModify();
  EXPECT_EQ(recorder->FLog, "[mm]");
  // Code that holds only an IInterface can still get back to the designer by querying for it.
  EXPECT_TRUE(Ref<IInterface>(designer).Query<IBasicDesigner>());
}

} // namespace
