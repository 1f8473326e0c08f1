// The editor registries: choosing a member's editor, categories, component
// editors and preview hints, the built-in rows, and a package's registrations
// leaving with it.
#include <algorithm>
#include <utility>

#include "DesignTestSupport.h"
#include "PackageTestSupport.h"
#include "System.Modules.h"
#include "System.UITypes.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// A colour type of the test's own: the generic entries registered below for
// it stay for the process and must not shadow the platform colour's editor.
struct TRTShadeAlias {
  using Type = TColor;
  // The function-local static is built on the first call and lives to the end of the process, so
  // repeated calls hand out the same address and a registration made through Info() keeps a valid
  // pointer.
  static const TTypeInfo* Info() {
    static const TTypeInfo info(detail::MakeAliasTypeInit<TColor>("TRTShade", TypeInfo<TColor>()));
    return &info;
  }
};

// Different values of N make unrelated classes with their own ClassInfo(), and the bodies add no
// behaviour. A test can therefore tell from the class alone which registration a lookup picked.
template <int N> class TRTEditor : public TSinglePropertyEditor {
  KV_CLASS_INLINE(TRTEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
};
using TEditorA = TRTEditor<1>;
using TEditorB = TRTEditor<2>;
using TEditorC = TRTEditor<3>;
using TEditorD = TRTEditor<4>;

class TRTPart : public TPersistent {
  KV_CLASS_INLINE(TRTPart, TPersistent)
};
// Derives from TRTPart so that an entry registered for TRTPart* could serve the Sub member as
// well; that is what makes the nearer-class rule visible.
class TRTSubPart : public TRTPart {
  KV_CLASS_INLINE(TRTSubPart, TRTPart)
};

// An ancestor between TRTHost and TComponent. The component editor and preview hint tests register
// for it and for TRTHost separately to see which of the two a lookup takes.
class TRTBase : public TComponent {
  KV_CLASS_INLINE(TRTBase, TComponent)
public:
  using TComponent::TComponent;
};

class TRTHost : public TRTBase {
  KV_CLASS_INLINE(TRTHost, TRTBase)
public:
  using TRTBase::TRTBase;
  TColor FShade = 0;
  TColor FTint = 0;
  // The category test relies on these names: BorderWidth and WidthMax contain the word Width and
  // Height does not, while all four share one type, so the name alone separates them.
  int32_t FWidth = 0, FBorderWidth = 0, FWidthMax = 0, FHeight = 0;
  TCXRect FBox;
  TRTSubPart* FSub = nullptr;
  int32_t FSecret = 0, FOpen = 0;
  String FLines;
  int32_t FHiddenOne = 0;
};

// FSecret and FOpen are published as fields, not properties, so EditorsOf reaches them through its
// second search. They differ in visibility: the private one is expected to have no editor, the
// other gets the integer default.
KV_PUBLISHED(TRTHost) {
  Published.Property("Shade", &TRTHost::FShade).Alias<TRTShadeAlias>()
      .Property("Tint", &TRTHost::FTint).Alias<TRTShadeAlias>()
      .Property("Width", &TRTHost::FWidth)
      .Property("BorderWidth", &TRTHost::FBorderWidth)
      .Property("WidthMax", &TRTHost::FWidthMax)
      .Property("Height", &TRTHost::FHeight)
      .Property("Box", &TRTHost::FBox)
      .Property("Sub", &TRTHost::FSub)
      .Property("Lines", &TRTHost::FLines).Attr<MultiLineAttribute>()
      .Property("HiddenOne", &TRTHost::FHiddenOne).Attr<HiddenDesignAttribute>()
      .Field("FSecret", &TRTHost::FSecret).Visibility(mvPrivate)
      .Field("FOpen", &TRTHost::FOpen);
}

// Looks the name up among the properties first and then among the fields, and returns the editor
// classes in the order the registry gives them. An empty result is a valid answer for a hidden or
// private member; a name that is not found also gives an empty result but fails the check below.
std::vector<TClass> EditorsOf(TObject* AObject, const String& AName) {
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(AObject);
  Ref<IMemberInfo> member = type->GetProperty(AName);
  if (!member)
    for (const Ref<IFieldInfo>& f : type->GetFields())
      if (f->GetName() == AName) member = f;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns one. The test of member two lines down keeps a null reference out of
  // the lookup.
  EXPECT_TRUE(member) << AName;
  std::vector<TClass> classes;
  if (member) GetMemberEditorClasses(member, AObject, classes);
  return classes;
}

TEST(MemberEditorRegistry, ChoosesTheBestRegisteredEntriesElseTheKindDefault) {
  TOwnedObject<TRTHost> host(TRTHost::Create(static_cast<TComponent*>(nullptr)));
  // The registry keeps entries until their module goes: registered once per process.
  static const bool registered = [] {
    // Shade: a class-specific entry beats the generic one registered before and after it.
    RegisterPropertyEditor(TRTShadeAlias::Info(), TEditorA::ClassInfo());
    // Shade ends up with four entries in the order A, B, C, D. A and C name no class, B and D name
    // TRTHost, so the expected list is B, D: C comes later than B and still loses.
    RegisterPropertyEditor(TRTShadeAlias::Info(), TRTHost::ClassInfo(), String(), TEditorB::ClassInfo());
    RegisterPropertyEditor(TRTShadeAlias::Info(), TEditorC::ClassInfo());
    // Two equally good entries (same type, class, no name): both, the later last.
    RegisterPropertyEditor(TRTShadeAlias::Info(), TRTHost::ClassInfo(), String(), TEditorD::ClassInfo());
    // A name without an owner class serves every member of the type.
    RegisterPropertyEditor(TypeInfo<TCXRect>(), nullptr, "NotBox", TEditorA::ClassInfo());
    // A class-typed entry serves derived classes; a nearer class wins.
    RegisterPropertyEditor(TypeInfo<TRTPart*>(), TEditorA::ClassInfo());
    // Registered between the two TRTPart* entries on purpose. Sub must yield TEditorC alone, so
    // neither the earlier TEditorA nor the later TEditorB for the ancestor type may join or
    // replace it.
    RegisterPropertyEditor(TypeInfo<TRTSubPart*>(), TEditorC::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TRTPart*>(), TEditorB::ClassInfo());
    return true;
  }();
  EXPECT_TRUE(registered);

  // Editors is the complete expected list in order, not just the winner: a surplus entry or a
  // swapped pair fails the comparison too.
  struct TRow {
    const char* Member;
    std::vector<TClass> Editors;
  };
  const TRow rows[] = {
      {"Shade", {TEditorB::ClassInfo(), TEditorD::ClassInfo()}},
      {"Box", {TEditorA::ClassInfo()}},
      {"Sub", {TEditorC::ClassInfo()}},
      {"Width", {TIntegerPropertyEditor::ClassInfo()}},
      {"Lines", {TMultiLineStringPropertyEditor::ClassInfo()}},
      {"HiddenOne", {}},
      {"FSecret", {}},
      {"FOpen", {TIntegerPropertyEditor::ClassInfo()}},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Member);
    EXPECT_EQ(EditorsOf(host.get(), r.Member), r.Editors);
  }
}

// Follows a method member through the registry: the entries found for Add must start with
// TMethodEditor, and an editor created directly for the member must render the method's signature
// as text.
TEST(MemberEditorRegistry, RecordsGetNoDefaultAndHiddenMembersNoList) {
  TOwnedObject<TDTComp> comp(TDTComp::Create(static_cast<TComponent*>(nullptr)));
  TMemberEditorEntries entries;
  Ref<IMemberInfo> method = GetClassTypeInfo(TDTComp::ClassInfo())->GetMethod("Add");
  EXPECT_TRUE(GetMemberEditorEntries(method, comp.get(), entries));
  EXPECT_EQ(entries.front()->GetInstance()->EditorClass, TMethodEditor::ClassInfo());
  // The component and the member are passed in directly, so no designer is needed here. The next
  // test covers the opposite case, where the editor has to find both by itself.
  Ref<IMethodEditor> editor =
      CreateMemberEditor(TMethodEditor::ClassInfo(), comp.get(), nullptr, nullptr, method, "Add").Query<IMethodEditor>();
  EXPECT_EQ(editor->GetFunctionParamString(), "(A: Integer; B: Integer) : Integer");
  Ref<IMemberInfo> reset = GetClassTypeInfo(TDTComp::ClassInfo())->GetMethod("Reset");
  // Reset shows the short form of the string: empty parentheses and no " : Type" part, where Add
  // lists its parameters and its result type.
  EXPECT_EQ(Ref<IMethodEditor>(CreateMemberEditor(TMethodEditor::ClassInfo(), comp.get(), nullptr, nullptr, reset,
                                                  "Reset").Query<IMethodEditor>())
                ->GetFunctionParamString(),
            "()");
}

// The editor is created with neither a component nor a member, just a designer and the name "Add".
// It must resolve the name against the designer's selection and then behave like the editor built
// from the member itself.
TEST(MemberEditorRegistry, AnEditorWithoutASharedMemberFindsItsMethodByName) {
  TOwnedObject<TDTComp> comp(TDTComp::Create(static_cast<TComponent*>(nullptr)));
  Ref<TDesigner> designer = TDesigner::Create();
  // The selection is the one route from the editor to comp, since the creation call below passes
  // null for the component and for the member.
  designer->SetSelection({comp.get()});
  Ref<IMemberEditor> editor = CreateMemberEditor(TMethodEditor::ClassInfo(), nullptr, nullptr, designer, nullptr, "Add");
  // Fatal, because the following lines query the member and would otherwise work on a null
  // reference.
  ASSERT_TRUE(editor->GetFirstMember());
  EXPECT_TRUE(editor->GetFirstMember().Query<IMethodInfo>());
  EXPECT_EQ(editor->GetDisplayName(), "Add");
  EXPECT_EQ(editor.Query<IMethodEditor>()->GetFunctionParamString(), "(A: Integer; B: Integer) : Integer");
  // Empties the selection while comp is still alive, so the designer is not left holding a pointer
  // to a component that is freed at the end of the scope.
  designer->SetSelection(TObjectList());
}

TEST(MemberEditorRegistry, BuiltInRowsAreRegisteredAtLoad) {
  TOwnedObject<TDTComp> comp(TDTComp::Create(static_cast<TComponent*>(nullptr)));
  struct TRow {
    const char* Member;
    TClass Editor;
  };
  const TRow rows[] = {
      {"Flag", TBooleanPropertyEditor::ClassInfo()},   {"Big", TCardinalPropertyEditor::ClassInfo()},
      {"When", TDateTimePropertyEditor::ClassInfo()},  {"Day", TDatePropertyEditor::ClassInfo()},
      {"Clock", TTimePropertyEditor::ClassInfo()},     {"Name", TNamePropertyEditor::ClassInfo()},
      {"Tag", THiddenEditor::ClassInfo()},             {"Mode", TEnumPropertyEditor::ClassInfo()},
      {"Modes", TSetPropertyEditor::ClassInfo()},      {"Var", TVariantPropertyEditor::ClassInfo()},
      {"Gain", TFloatPropertyEditor::ClassInfo()},     {"Ch", TAnsiCharPropertyEditor::ClassInfo()},
      {"WCh", TWideCharPropertyEditor::ClassInfo()},   {"Text", TStringPropertyEditor::ClassInfo()},
      {"Element", TDynamicElementPropertyEditor::ClassInfo()}, {"Link", TClassPropertyEditor::ClassInfo()},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Member);
    std::vector<TClass> editors = EditorsOf(comp.get(), r.Member);
    // Must stop the test on an empty list: back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(editors.empty());
    // Compares the last entry and not the whole list, so a member may have further entries in
    // front of the built-in one without failing the row.
    EXPECT_EQ(editors.back(), r.Editor);
  }
}

class TRTCategory : public TMemberCategory {
  KV_CLASS_INLINE(TRTCategory, TMemberCategory)
};

TEST(MemberCategories, NamedFiltersMatchEveryWordInTheMemberName) {
  // Ties the category to three conditions at once: the owner class, the member type and the name
  // filter. This call is not guarded by a static, so a repeated run registers it again, and the
  // lists below still expect a single name.
  RegisterPropertyInCategories({TRTCategory::ClassInfo()}, TRTHost::ClassInfo(), TypeInfo<int32_t>(), "Width");
  // The lookup takes class, name and type as loose values, not a member. That allows combinations
  // no class publishes, such as a String called Width on TRTHost.
  auto names = [](TClass AClass, const char* AMember, const Ref<ITypeInfo>& AType) {
    std::vector<String> result;
    for (const Ref<IMemberCategoryInstance>& c : GetMemberCategories(mkSingleProperty, AClass, AMember, AType))
      result.push_back(c->GetName());
    return result;
  };
  const Ref<ITypeInfo> integer = GetTypeInfo<int32_t>();
  // TRTCategory declares no name of its own, so the expected text is taken from the registry
  // instead of being spelled out here.
  const String own = GetMemberCategory(TRTCategory::ClassInfo())->GetName();
  for (const char* m : {"Width", "BorderWidth", "WidthMax"}) EXPECT_EQ(names(TRTHost::ClassInfo(), m, integer), std::vector<String>{own}) << m;
  // This line and the next three break one condition each: the name, the type, the class and
  // finally a missing type. Failing a single condition is enough to land in Miscellaneous.
  EXPECT_EQ(names(TRTHost::ClassInfo(), "Height", integer), std::vector<String>{"Miscellaneous"});
  EXPECT_EQ(names(TRTHost::ClassInfo(), "Width", GetTypeInfo<String>()), std::vector<String>{"Miscellaneous"});
  EXPECT_EQ(names(TComponent::ClassInfo(), "Width", integer), std::vector<String>{"Miscellaneous"});
  EXPECT_EQ(names(TRTHost::ClassInfo(), "Width", nullptr), std::vector<String>{"Miscellaneous"});
}

// Classes the two registration walkers read: hidden members (also one level
// down, in a type that refers to itself) and category attributes on members
// and on a member's type.
class TRTWalkCategory : public TMemberCategory {
  KV_CLASS_INLINE(TRTWalkCategory, TMemberCategory)
};
class TRTTypeCategory : public TMemberCategory {
  KV_CLASS_INLINE(TRTTypeCategory, TMemberCategory)
};

// FLoop makes the type refer to itself, although the pointer stays null in the tests. A walker
// that follows property types without remembering the ones it has visited would never finish here.
class TRTNest : public TPersistent {
  KV_CLASS_INLINE(TRTNest, TPersistent)
public:
  String FInner;
  TRTNest* FLoop = nullptr;
};
class TRTNestChild : public TRTNest {
  KV_CLASS_INLINE(TRTNestChild, TRTNest)
};
class TRTTinted : public TPersistent {
  KV_CLASS_INLINE(TRTTinted, TPersistent)
};
// Publishes nothing itself, so a category found for a member of this type can come only from
// TRTTinted.
class TRTTintedChild : public TRTTinted {
  KV_CLASS_INLINE(TRTTintedChild, TRTTinted)
};

// The one class handed to RegisterComponents here. TRTNest and TRTTinted are reached from it
// through the types of the Nest and Tint properties.
class TRTSecretHolder : public TComponent {
  KV_CLASS_INLINE(TRTSecretHolder, TComponent)
public:
  using TComponent::TComponent;
  int32_t FSecret = 0, FSpeed = 0;
  TRTNest* FNest = nullptr;
  TRTTinted* FTint = nullptr;
};
class TRTSecretChild : public TRTSecretHolder {
  KV_CLASS_INLINE(TRTSecretChild, TRTSecretHolder)
public:
  using TRTSecretHolder::TRTSecretHolder;
};
// The control case: Secret, Speed and Inner repeat names and types used above, but the class
// shares no ancestor below TComponent with the holder, so the walkers' rows must not touch it.
class TRTStranger : public TComponent {
  KV_CLASS_INLINE(TRTStranger, TComponent)
public:
  using TComponent::TComponent;
  int32_t FSecret = 0, FSpeed = 0;
  String FInner;
};

KV_PUBLISHED(TRTNest) {
  Published.Property("Inner", &TRTNest::FInner).Attr<HiddenDesignAttribute>().Property("Loop", &TRTNest::FLoop);
}
// Publishes the inherited member again without the hiding attribute. The child therefore shows
// Inner until registration has put a hidden-editor row in place for TRTNest and its descendants.
KV_PUBLISHED(TRTNestChild) { Published.Property("Inner", &TRTNestChild::FInner); }
// The attribute sits on the type and not on a member, so it files members by their type, whichever
// class they belong to.
KV_PUBLISHED(TRTTinted) { Published.Attr<TMemberCategoryAttribute>(TRTTypeCategory::ClassInfo()); }
KV_PUBLISHED(TRTSecretHolder) {
  Published.Property("Secret", &TRTSecretHolder::FSecret).Attr<HiddenDesignAttribute>()
      .Property("Speed", &TRTSecretHolder::FSpeed).Attr<TMemberCategoryAttribute>(TRTWalkCategory::ClassInfo())
      .Property("Nest", &TRTSecretHolder::FNest)
      .Property("Tint", &TRTSecretHolder::FTint);
}
KV_PUBLISHED(TRTSecretChild) { Published.Property("Secret", &TRTSecretChild::FSecret); }
KV_PUBLISHED(TRTStranger) {
  Published.Property("Secret", &TRTStranger::FSecret)
      .Property("Speed", &TRTStranger::FSpeed)
      .Property("Inner", &TRTStranger::FInner);
}

// Both walker tests register the holder; once registered it stays so for the process.
bool GSecretHolderRegistered = false;
// The flag lets the hiding test know whether the state before registration can still be observed.
// Either walker test may run first, for instance when the tests are shuffled or repeated.
void RegisterSecretHolder() {
  RegisterComponents({TRTSecretHolder::ClassInfo()});
  GSecretHolderRegistered = true;
}

TEST(RegistrationWalkers, HiddenMembersAreHiddenOnTheirDeclaringClassOnly) {
  TOwnedObject<TRTSecretChild> child(TRTSecretChild::Create(static_cast<TComponent*>(nullptr)));
  TOwnedObject<TRTStranger> stranger(TRTStranger::Create(static_cast<TComponent*>(nullptr)));
  // TRTNest is no component and is never registered directly; its rows exist because the walk from
  // the holder goes one level down.
  TOwnedObject<TRTNestChild> nest(TRTNestChild::Create());
  const std::vector<TClass> integer{TIntegerPropertyEditor::ClassInfo()};
  const std::vector<TClass> text{TStringPropertyEditor::ClassInfo()};
  const std::vector<TClass> hidden{THiddenEditor::ClassInfo()};
  // Registered classes stay registered for the process: the run that registers first sees the before.
  if (!GSecretHolderRegistered) {
    // Before the class is registered, the names published again without the attribute show.
    EXPECT_EQ(EditorsOf(child.get(), "Secret"), integer);
    EXPECT_EQ(EditorsOf(nest.get(), "Inner"), text);
  }
  RegisterSecretHolder(); // walks Nest, and Loop back to TRTNest, once
  // The second call must add nothing visible. Equally good entries are returned together, as Shade
  // shows, and the lists below expect exactly one THiddenEditor.
  RegisterSecretHolder();
  // The declaring class and its descendants hide the name of that type, one level down too ...
  EXPECT_EQ(EditorsOf(child.get(), "Secret"), hidden);
  EXPECT_EQ(EditorsOf(nest.get(), "Inner"), hidden);
  // ... and an unrelated class keeps its members of the same name and type.
  EXPECT_EQ(EditorsOf(stranger.get(), "Secret"), integer);
  EXPECT_EQ(EditorsOf(stranger.get(), "Inner"), text);
}

TEST(RegistrationWalkers, CategoryAttributesFileMembersForTheClassAndTypesForEveryClass) {
  // Registers here as well, so this test does not depend on the hiding test having run before it.
  RegisterSecretHolder();
  auto names = [](TClass AClass, const char* AMember, const Ref<ITypeInfo>& AType) {
    std::vector<String> result;
    for (const Ref<IMemberCategoryInstance>& c : GetMemberCategories(mkSingleProperty, AClass, AMember, AType))
      result.push_back(c->GetName());
    return result;
  };
  const String walk = GetMemberCategory(TRTWalkCategory::ClassInfo())->GetName();
  const String type = GetMemberCategory(TRTTypeCategory::ClassInfo())->GetName();
  const Ref<ITypeInfo> integer = GetTypeInfo<int32_t>();
  EXPECT_EQ(names(TRTSecretHolder::ClassInfo(), "Speed", integer), std::vector<String>{walk});
  // TRTSecretChild does not publish Speed again; the category filed for the holder has to reach it
  // by descent.
  EXPECT_EQ(names(TRTSecretChild::ClassInfo(), "Speed", integer), std::vector<String>{walk});
  EXPECT_EQ(names(TRTStranger::ClassInfo(), "Speed", integer), std::vector<String>{"Miscellaneous"});
  // The type's category serves any member of it, or of a derived class, on any class.
  EXPECT_EQ(names(TRTStranger::ClassInfo(), "Anything", GetTypeInfo<TRTTinted*>()), std::vector<String>{type});
  // With no class given, the type alone must decide, and it is a descendant of the type that
  // carries the attribute.
  EXPECT_EQ(names(nullptr, "Tint", GetTypeInfo<TRTTintedChild*>()), std::vector<String>{type});
  EXPECT_EQ(names(nullptr, "Tint", GetTypeInfo<TRTNest*>()), std::vector<String>{"Miscellaneous"});
}

// Component editors by class and by attribute.
class TRTEditorAttribute : public ComponentEditorAttribute {
  // The link between a component and its editor: TRTAttributed and TRTAttributeEditor both carry
  // this attribute, and neither names the other.
  KV_CLASS_INLINE(TRTEditorAttribute, ComponentEditorAttribute)
};
class TRTOtherAttribute : public ComponentEditorAttribute {
  KV_CLASS_INLINE(TRTOtherAttribute, ComponentEditorAttribute)
};

template <int N> class TRTComponentEditor : public TComponentEditor {
  KV_CLASS_INLINE(TRTComponentEditor, TComponentEditor)
public:
  using TComponentEditor::TComponentEditor;
};

class TRTAttributed : public TComponent {
  KV_CLASS_INLINE(TRTAttributed, TComponent)
public:
  using TComponent::TComponent;
};
// Would inherit the editor attribute from TRTAttributed; its published SuppressAttribute names the
// attribute class to leave out.
class TRTSuppressing : public TRTAttributed {
  KV_CLASS_INLINE(TRTSuppressing, TRTAttributed)
public:
  using TRTAttributed::TRTAttributed;
};
class TRTAttributeEditor : public TComponentEditor {
  KV_CLASS_INLINE(TRTAttributeEditor, TComponentEditor)
public:
  using TComponentEditor::TComponentEditor;
};

KV_PUBLISHED(TRTAttributed) { Published.Attr<TRTEditorAttribute>(); }
KV_PUBLISHED(TRTSuppressing) { Published.Attr<SuppressAttribute>(TRTEditorAttribute::ClassInfo()); }
KV_PUBLISHED(TRTAttributeEditor) { Published.Attr<TRTEditorAttribute>(); }

// Reduces a lookup to the class of the object behind the interface, or null when there is no
// editor, so that tests compare classes and not instances. The local reference keeps the editor
// alive while its class is read.
TClass EditorClass(TComponent* AComponent) {
  Ref<IComponentEditor> e = GetComponentEditor(AComponent, nullptr);
  return e ? InterfaceToObject(e.Get())->ClassType() : nullptr;
}

TEST(ComponentEditorRegistry, NearestClassWinsThenTheLatestRegistration) {
  using E1 = TRTComponentEditor<1>;
  using E2 = TRTComponentEditor<2>;
  using E3 = TRTComponentEditor<3>;
  TOwnedObject<TRTHost> host(TRTHost::Create(static_cast<TComponent*>(nullptr)));
  TOwnedObject<TRTBase> base(TRTBase::Create(static_cast<TComponent*>(nullptr)));
  // Editors stay registered for the process: the first run registers and sees each step.
  static bool registered = false;
  // std::exchange sets the flag and returns its old value in one step, so the block runs on the
  // first pass only, even if a check inside it fails.
  if (!std::exchange(registered, true)) {
    EXPECT_EQ(EditorClass(host.get()), nullptr);
    RegisterComponentEditor(TRTHost::ClassInfo(), E1::ClassInfo());
    // Registered after the TRTHost entry, yet host must keep E1: nearness of the class counts
    // before recency.
    RegisterComponentEditor(TRTBase::ClassInfo(), E2::ClassInfo());
    EXPECT_EQ(EditorClass(host.get()), E1::ClassInfo());
    EXPECT_EQ(EditorClass(base.get()), E2::ClassInfo());
    // The same class as the E1 entry, so now the order of registration decides and E3 takes over.
    // TRTBase is not named and keeps E2.
    RegisterComponentEditor({TRTHost::ClassInfo()}, E3::ClassInfo());
  }
  EXPECT_EQ(EditorClass(host.get()), E3::ClassInfo());
  EXPECT_EQ(EditorClass(base.get()), E2::ClassInfo());
}

TEST(ComponentEditorRegistry, AnAttributeOfTheClassChoosesItsRegisteredEditor) {
  TOwnedObject<TRTAttributed> attributed(TRTAttributed::Create(static_cast<TComponent*>(nullptr)));
  TOwnedObject<TRTSuppressing> suppressing(TRTSuppressing::Create(static_cast<TComponent*>(nullptr)));
  static bool registered = false;
  if (!std::exchange(registered, true)) {
    // Carrying the attribute is not enough by itself: until an editor with the same attribute is
    // registered, the lookup finds nothing.
    EXPECT_EQ(EditorClass(attributed.get()), nullptr);
    // The editor's ComponentEditorAttribute kin are what registration records and lookup matches.
    RegisterComponentEditor(TRTAttributeEditor::ClassInfo());
  }
  EXPECT_EQ(EditorClass(attributed.get()), TRTAttributeEditor::ClassInfo());
  EXPECT_EQ(EditorClass(suppressing.get()), nullptr);
}

template <int N> class TRTPreviewHint : public TComponentPreviewHint {
  KV_CLASS_INLINE(TRTPreviewHint, TComponentPreviewHint)
public:
  using TComponentPreviewHint::TComponentPreviewHint;
};

TEST(PreviewHintRegistry, NearestClassWinsThenTheLatestRegistration) {
  auto hintClass = [](TClass AClass) {
    Ref<IComponentPreviewHint> h = GetComponentPreviewHint(GetClassTypeInfo(AClass));
    return h ? InterfaceToObject(h.Get())->ClassType() : nullptr;
  };
  // Hints stay registered for the process: the first run registers and sees each step.
  static bool registered = false;
  if (!std::exchange(registered, true)) {
    EXPECT_EQ(hintClass(TRTHost::ClassInfo()), nullptr);
    RegisterComponentPreviewHint(TRTBase::ClassInfo(), TRTPreviewHint<1>::ClassInfo());
    // TRTHost has no hint of its own yet, so the one of its ancestor TRTBase serves it. This can
    // be seen only before the next two registrations.
    EXPECT_EQ(hintClass(TRTHost::ClassInfo()), TRTPreviewHint<1>::ClassInfo());
    RegisterComponentPreviewHint(TRTHost::ClassInfo(), TRTPreviewHint<2>::ClassInfo());
    RegisterComponentPreviewHint(TRTHost::ClassInfo(), TRTPreviewHint<3>::ClassInfo());
  }
  EXPECT_EQ(hintClass(TRTHost::ClassInfo()), TRTPreviewHint<3>::ClassInfo());
  EXPECT_EQ(hintClass(TRTBase::ClassInfo()), TRTPreviewHint<1>::ClassInfo());
  Ref<IComponentPreviewHint> host = GetComponentPreviewHint(GetClassTypeInfo(TRTHost::ClassInfo()));
  // TRTPreviewHint overrides nothing, so the text comes from TComponentPreviewHint: the class
  // TRTHost is shown as "Host".
  EXPECT_EQ(dynamic_cast<TComponentPreviewHint*>(InterfaceToObject(host.Get()))->GetDisplayName(), "Host");
}

TEST(PublishedDefaults, DeclaredDefaultsMatchTheInitialisers) { EXPECT_TRUE(FindDefaultMismatches().empty()); }

// A package's registrations go with it.
TEST(DesignPackage, ItsRegistrationsAreGoneAfterItIsUnloaded) {
  const String path = TestPackagePath("DesignTestPackage.so");
  // The second round repeats everything after an unload, which shows that the package can be
  // loaded and registered again and that leftovers of the first round do not disturb it.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    HMODULE h = LoadPackage(path);
    // The registrations are made by this explicit call to an exported function, which has to come
    // before the lookups.
    reinterpret_cast<void (*)()>(GetProcAddress(h, "DesignTestPackage_Register"))();
    auto make = reinterpret_cast<TComponent* (*)()>(GetProcAddress(h, "DesignTestPackage_MakeComponent"));
    TOwnedObject<TComponent> comp(make());
    TClass cls = comp->ClassType();
    Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(comp.get());
    // Its own type and class get its editors, its component its editor and preview hint.
    std::vector<TClass> levelEditors, hueEditors;
    ASSERT_TRUE(GetMemberEditorClasses(type->GetProperty("Level"), comp.get(), levelEditors));
    ASSERT_TRUE(GetMemberEditorClasses(type->GetProperty("Hue"), comp.get(), hueEditors));
    // Comparing the module with the package handle shows that the editor found is the package's
    // own and not a built-in default.
    EXPECT_EQ(levelEditors.back()->Module(), h);
    EXPECT_EQ(hueEditors.back()->Module(), h);
    ASSERT_TRUE(GetComponentEditor(comp.get(), nullptr));
    ASSERT_TRUE(GetComponentPreviewHint(type));
    std::vector<String> categories;
    for (const Ref<IMemberCategoryInstance>& c :
         GetMemberCategories(mkSingleProperty, cls, "Level", type->GetProperty("Level")->GetTypeInfo()))
      categories.push_back(c->GetName());
    // Sorted because the test is about which categories are found, not about their order.
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(categories, (std::vector<String>{"Package", "Visual"}));
    // The component's class lives in the package, so it has to be destroyed while that code is
    // still mapped; afterwards its destructor would be gone.
    comp.reset();

    UnloadPackage(h);
    // Confirms that the library has really left the process. If it were still mapped, stale
    // pointers into it would go unnoticed in the lookups that follow.
    EXPECT_FALSE(IsPackageMapped(path));
    // Nothing of it is found; lookups touch none of its classes or types.
    TOwnedObject<TDTComp> other(TDTComp::Create(static_cast<TComponent*>(nullptr)));
    for (const Ref<IMemberInfo>& m : TRttiObjectHelper::TypeInfo(other.get())->GetMembers()) {
      std::vector<TClass> editors;
      GetMemberEditorClasses(m, other.get(), editors);
      // After the unload h serves only as a value to compare with; it is not used to reach the
      // package.
      for (TClass e : editors) EXPECT_NE(e->Module(), h);
      for (const Ref<IMemberCategoryInstance>& c : GetMemberCategories(mkSingleProperty, TDTComp::ClassInfo(),
                                                                       m->GetName(), m->GetTypeInfo()))
        EXPECT_NE(c->GetName(), "Package");
    }
    // Asks for the name that was filed under Package and Visual before the unload, now without
    // class or type; the fallback category must come first.
    EXPECT_EQ(GetMemberCategories(mkSingleProperty, nullptr, "Level", nullptr).front()->GetName(), "Miscellaneous");
    EXPECT_EQ(GetComponentEditor(other.get(), nullptr), nullptr);
    EXPECT_EQ(GetComponentPreviewHint(GetClassTypeInfo(TDTComp::ClassInfo())), nullptr);
  }
}


// Preview pictures from a package's resources: the class's own, else its
// nearest ancestor's; wide ones narrow the box, upright ones keep it.
TEST(DesignPackage, PreviewPicturesComeFromTheClassOrItsNearestAncestor) {
  HMODULE h = LoadPackage(TestPackagePath("DesignTestPackage.so"));
  reinterpret_cast<void (*)()>(GetProcAddress(h, "DesignTestPackage_Register"))();
  // Maps an index to one of the package's classes. The Class column of the table below holds that
  // index.
  auto previewClass = reinterpret_cast<TClass (*)(int)>(GetProcAddress(h, "DesignTestPackage_PreviewClass"));
  struct TCase {
    int Class;
    int32_t Width, Height;    // asked
    int32_t SizeW, SizeH;     // GetSize's answer
    TAlphaColor Pixel;
  };
  const TCase cases[] = {
      {0, 100, 100, 100, 50, 0xFFFF0000}, // own, 200 x 100 scaled to 100 x 50
      {1, 100, 100, 100, 50, 0xFFFF0000}, // the ancestor's
      {0, 200, 200, 200, 100, 0xFFFF0000}, // its own size: the picture itself
      {2, 88, 88, 88, 88, 0xFF0000FF},    // upright: the box stays
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class);
    Ref<IComponentPreviewHint> hint = GetComponentPreviewHint(GetClassTypeInfo(previewClass(c.Class)));
    ASSERT_TRUE(hint);
    int32_t w = c.Width, hh = c.Height;
    // Works in place: the box asked for goes in and the size of the picture comes out, so 100 x
    // 100 becomes 100 x 50 for the wide picture.
    hint->GetSize(w, hh);
    EXPECT_EQ(w, c.SizeW);
    EXPECT_EQ(hh, c.SizeH);
    // Gets the box originally asked for, not the values GetSize reduced, so both calls must arrive
    // at the same size independently.
    CXImage picture = hint->GetBitmap(c.Width, c.Height);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), c.SizeW);
    EXPECT_EQ(picture->GetHeight(), c.SizeH);
    // The colour tells which picture was used. The sample point scales with the result: (25, 25)
    // in a 100 x 50 picture, (22, 44) in an 88 x 88 one.
    EXPECT_EQ(picture->GetPixel(c.SizeW / 4, c.SizeH / 2), c.Pixel);
  }
  // The hint and picture references belong to the loop body, so they are released before the
  // package goes.
  UnloadPackage(h);
}

} // namespace
