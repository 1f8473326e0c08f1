// Member information over the published-member registry, as the object
// inspector, the editor registry and the property editors read it.
#include <gtest/gtest.h>

#include <cfloat>

#include "Canvexa.Types.h"
#include "Korvane.Attributes.h"
#include "Korvane.TypeInfo.h"
#include "System.DateUtils.h"
#include "System.Modules.h"
#include "System.UITypes.h"
#include "System.Variants.h"

using namespace Korvane;

namespace {

// The enumerators run 0, 1, 2 without gaps, and the tests rely on it: the reported range is 0 to 2
// and name index 1 is mmSlow. A new value has to go into the name list below as well, in the same
// position.
enum TMIMode : uint8_t { mmOff, mmSlow, mmFast };
using TMIModes = TSet<TMIMode, 8>;

// Carries a GUID so that the interface tests can look it up among the interfaces of TMIComp and
// compare it with GUIDOf.
struct IMIProbe : IInterface {
  KV_GUID(IMIProbe, "{2C9E4B17-5A30-4D8F-B6E1-0A7F3C5D9E21}")
  virtual int32_t Probe() = 0;
};

// A type that carries attributes of its own (read through its members).
enum TMILevel : uint8_t { mlLow, mlHigh };
KV_PUBLISHED_TYPE(TMILevel) {
  // These attributes sit on the type, so the Level property, which declares none, shows when a
  // lookup falls back from a member to its type. The default mlHigh has ordinal 1, the upper end
  // of the design range 0 to 1.
  Published.Names({"mlLow", "mlHigh"}).Attr<DesignRangeAttribute>(0, 1).Attr<DefaultAttribute>(mlHigh)
      .Attr<MultiLineAttribute>();
}
KV_PUBLISHED_TYPE(TMIMode) { Published.Names({"mmOff", "mmSlow", "mmFast"}); }

// The step between TComponent and TMIComp. It gives inheritance distance 1 something to measure,
// and shows that inherited members are listed before those of the derived class.
class TMIBase : public TComponent {
  KV_CLASS(TMIBase, TComponent)
public:
  using TComponent::TComponent;
  // Starts at the declared default, 5, so a new component reports Count as unchanged until a test
  // writes 7 or calls Reset, which leaves 0.
  int32_t FCount = 5;
  String FCaption;
  // The stored rule of Caption: the text "auto" means there is nothing to save, while any other
  // text, the empty one of a new component included, counts as stored.
  bool IsCaptionStored() const { return FCaption != "auto"; }
};

// Stands outside the TComponent branch. It serves as the unrelated class (distance -1) and as the
// type of the one class-typed property of TMIComp.
class TMISub : public TObject {
  KV_CLASS(TMISub, TObject)
};

// The main subject of the tests. It has one member for each case they need, and the initial values
// of Gain, Single and Tint equal their declared defaults, so changing an initializer here also
// means changing the registration or the expected rows.
class TMIComp : public TMIBase, public IMIProbe {
  KV_CLASS(TMIComp, TMIBase, IMIProbe)
public:
  using TMIBase::TMIBase;
  int32_t Probe() override { return 1; }
  double FGain = 1.5;
  float FSingle = 0.25f;
  uint32_t FLevelCount = 3;
  // Deliberately not the default of its type, mlHigh: Level therefore has a default but does not
  // hold it until the test writes it.
  TMILevel FLevel = mlLow;
  TMIModes FModes;
  TAlphaColor FTint = 0xFF00FF00;
  TMISub* FSub = nullptr;
  // Public in C++ so that the tests can read it directly, but registered below as a field with
  // private visibility. The information reports the registered visibility.
  int32_t FHidden = 0;
  int32_t Add(int32_t A, int32_t B) { return A + B; }
  void Reset() { FCount = 0; }
  // Returns an interface reference, the case in which GetReturnsInterface is true.
  Ref<IMIProbe> Self() { return Ref<IMIProbe>(this); }
  // Registered without a parameter name, which makes GetHasExtendedInfo false, whereas Add names
  // both of its parameters.
  int32_t Unnamed(int32_t A) { return A; }
};

KV_CLASS_IMPL(TMIBase)
KV_PUBLISHED(TMIBase) {
  // The two properties are opposites: Count has a default but no stored rule, Caption a stored
  // rule but no default. GetIsDefault takes a different path for each. The NameAttribute changes
  // the display name of Count, not its name or save name.
  Published.Property("Count", &TMIBase::FCount).Default(5).Attr<NameAttribute>("Number of items")
      .Property("Caption", &TMIBase::FCaption).Stored(&TMIBase::IsCaptionStored);
}
KV_CLASS_IMPL(TMISub)
KV_CLASS_IMPL(TMIComp)
KV_PUBLISHED(TMIComp) {
  // The order of these calls is the order in which GetMembers lists them. On Gain, Limits shows up
  // as a ValueRangeAttribute while Default adds no attribute, so the property has two custom
  // attributes. Its design range 0 to 10 is narrower than its limits -100 to 100, which lets the
  // tests see which of the two an answer came from.
  Published.Attr<MakePinlaceInstanceAttribute>()
      .Property("Gain", &TMIComp::FGain).Default(1.5).Attr<DesignRangeAttribute>(0.0, 10.0).Limits(-100.0, 100.0)
      .Property("Single", &TMIComp::FSingle).Default(0.25f)
      .Property("LevelCount", &TMIComp::FLevelCount).Default(3u).Attr<MinValueAttribute>(1u)
      .Property("Level", &TMIComp::FLevel)
      .Property("Modes", &TMIComp::FModes)
      .Property("Tint", &TMIComp::FTint).Alias<TAlphaColorAlias>().Default(0xFF00FF00u)
      .Property("Sub", &TMIComp::FSub).Attr<HiddenDesignAttribute>()
      .Method("Add", &TMIComp::Add, {"A", "B"})
      .Method("Reset", &TMIComp::Reset)
      .Method("Self", &TMIComp::Self)
      .Method("Unnamed", &TMIComp::Unnamed)
      .Field("FHidden", &TMIComp::FHidden).Visibility(mvPrivate);
}

// Does not derive from TMIComp, yet gives out that class's information, so a helper that looked at
// the real class of the object would return a different answer.
class TMIDynamic : public TInterfacedObject, public IDynamicTypeInfo {
  KV_CLASS_INLINE(TMIDynamic, TInterfacedObject, IDynamicTypeInfo)
public:
  Ref<IClassTypeInfo> GetTypeInfo() override { return GetClassTypeInfo(TMIComp::ClassInfo()); }
  void Populate(TObject*) override {}
};

Ref<IClassTypeInfo> CompInfo() { return GetClassTypeInfo(TMIComp::ClassInfo()); }

Ref<IPropertyInfo> Prop(const char* AName) {
  Ref<IPropertyInfo> p = CompInfo()->GetProperty(AName);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. An
  // unknown name is reported here, and the empty reference still goes back to the caller.
  EXPECT_TRUE(p) << AName;
  return p;
}

// ---------------------------------------------------------------------------
// Types

TEST(TypeInfoServices, KindCodesFollowTheEditorTable) {
  struct TRow {
    Ref<ITypeInfo> Type;
    TTypeKind Kind;
    // A null name leaves the name of that type unchecked; its kind is still compared.
    const char* Name;
  };
  const TRow rows[] = {
      {GetTypeInfo<int32_t>(), tkInteger, "Integer"},
      {GetTypeInfo<uint32_t>(), tkInteger, "Cardinal"},
      {GetTypeInfo<char>(), tkChar, "AnsiChar"},
      {GetTypeInfo<TMIMode>(), tkEnumeration, nullptr},
      {GetTypeInfo<bool>(), tkEnumeration, "Boolean"},
      {GetTypeInfo<float>(), tkFloat, "Single"},
      {GetTypeInfo<TMIModes>(), tkSet, nullptr},
      {GetTypeInfo<TMIComp*>(), tkClass, "TMIComp"},
      {GetTypeInfo<TNotifyEvent>(), tkMethod, nullptr},
      {GetTypeInfo<char16_t>(), tkWChar, "Char"},
      {GetTypeInfo<Variant>(), tkVariant, "Variant"},
      {GetTypeInfo<TCXRect>(), tkRecord, nullptr},
      {GetTypeInfo<Ref<IMIProbe>>(), tkInterface, nullptr},
      {GetTypeInfo<int64_t>(), tkInt64, "Int64"},
      {GetTypeInfo<String>(), tkUString, "string"},
      {GetTypeInfo<TClass>(), tkClassRef, "TClass"},
      {GetTypeInfo<void*>(), tkPointer, "Pointer"},
      {GetTypeInfo<TProc<>>(), tkProcedure, nullptr},
      {GetTypeInfo(TColorAlias::Info()), tkInteger, "TColor"},
      {GetTypeInfo(TAlphaColorAlias::Info()), tkInteger, "TAlphaColor"},
      {GetTypeInfo(TDateTimeAlias::Info()), tkFloat, "TDateTime"},
  };
  for (const TRow& r : rows) {
    // Must come before the trace line, which already calls through the reference.
    ASSERT_TRUE(r.Type);
    SCOPED_TRACE(r.Type->GetName());
    EXPECT_EQ(r.Type->GetKind(), r.Kind);
    if (r.Name) {
      EXPECT_EQ(r.Type->GetName(), r.Name);
    }
  }
  EXPECT_FALSE(GetTypeInfo(nullptr));
}

TEST(TypeInfoServices, HandlesTellAliasesApart) {
  // Editors registered for TColor must not match Integer, nor TAlphaColor Cardinal.
  struct TRow {
    Ref<ITypeInfo> A, B;
    bool Same;
  };
  // The rows cover an alias against itself, against its plain type and against another alias. The
  // last two show that a class pointer type and the class's own information are the same type,
  // while a class and its base are not.
  const TRow rows[] = {
      {GetTypeInfo(TColorAlias::Info()), GetTypeInfo(TColorAlias::Info()), true},
      {GetTypeInfo(TColorAlias::Info()), GetTypeInfo<int32_t>(), false},
      {GetTypeInfo(TAlphaColorAlias::Info()), GetTypeInfo<uint32_t>(), false},
      {GetTypeInfo(TDateAlias::Info()), GetTypeInfo(TTimeAlias::Info()), false},
      {GetTypeInfo<int32_t>(), GetTypeInfo<int32_t>(), true},
      {GetTypeInfo<int32_t>(), GetTypeInfo<uint32_t>(), false},
      {GetTypeInfo<TMIComp*>(), GetClassTypeInfo(TMIComp::ClassInfo()), true},
      {GetTypeInfo<TMIComp*>(), GetTypeInfo<TMIBase*>(), false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].A->IsSame(rows[i].B), rows[i].Same);
    // Asked the other way round too, since the comparison has to be symmetric.
    EXPECT_EQ(rows[i].B->IsSame(rows[i].A), rows[i].Same);
  }
}

TEST(TypeInfoServices, DerivationTestWithAndWithoutTheSameType) {
  // The category filters ask with AOrSame true, the editor registry with false.
  const Ref<ITypeInfo> comp = GetTypeInfo<TMIComp*>(), base = GetTypeInfo<TMIBase*>(),
                       component = GetTypeInfo<TComponent*>(), sub = GetTypeInfo<TMISub*>(),
                       integer = GetTypeInfo<int32_t>();
  struct TRow {
    Ref<ITypeInfo> Type, Ancestor;
    bool OrSame, Expected;
  };
  // The flag matters only where both sides are the same type: comp against comp is false without
  // it and true with it. It does not turn the relation round (base is no comp), and a null
  // ancestor gives false even with it set. Types that are not classes follow the same rule.
  const TRow rows[] = {
      {comp, base, false, true},       {comp, component, false, true}, {comp, comp, false, false},
      {comp, comp, true, true},        {base, comp, true, false},      {comp, sub, true, false},
      {integer, integer, true, true},  {integer, integer, false, false}, {integer, comp, true, false},
      {comp, nullptr, true, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].Type->InheritsFrom(rows[i].Ancestor, rows[i].OrSame), rows[i].Expected);
  }
}

TEST(TypeInfoServices, ClassInformationAnswersDistancesAttributesMembersAndInterfaces) {
  Ref<IClassTypeInfo> info = CompInfo();
  // Inheritance distance: 0 itself, one per step, -1 unrelated.
  EXPECT_EQ(info->GetInheritanceDistance(TMIComp::ClassInfo()), 0);
  EXPECT_EQ(info->GetInheritanceDistance(TMIBase::ClassInfo()), 1);
  EXPECT_EQ(info->GetInheritanceDistance(TComponent::ClassInfo()), 2);
  // TComponent is two steps up and TObject two more, so one class lies between them.
  EXPECT_EQ(info->GetInheritanceDistance(TObject::ClassInfo()), 4);
  EXPECT_EQ(info->GetInheritanceDistance(TMISub::ClassInfo()), -1);
  EXPECT_EQ(info->GetInheritanceDistance(nullptr), -1);

  EXPECT_TRUE(info->HasClassAttribute(MakePinlaceInstanceAttribute::ClassInfo(), false));
  // An attribute on a derived class does not show on its base, even with the second argument true.
  EXPECT_FALSE(GetClassTypeInfo(TMIBase::ClassInfo())->HasClassAttribute(MakePinlaceInstanceAttribute::ClassInfo(), true));

  std::vector<String> names;
  for (const Ref<IMemberInfo>& m : info->GetMembers()) names.push_back(m->GetName());
  // Ancestors come first: Name and Tag from TComponent, Count and Caption from TMIBase, then the
  // members of TMIComp as registered. The 16 names are the 11 properties, 4 methods and 1 field
  // counted below, so a newly published member changes both this list and one of the counts.
  const std::vector<String> expected = {"Name", "Tag", "Count", "Caption", "Gain", "Single", "LevelCount", "Level",
                                        "Modes", "Tint", "Sub", "Add", "Reset", "Self", "Unnamed", "FHidden"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(info->GetProperties().size(), 11u);
  EXPECT_EQ(info->GetMethods().size(), 4u);
  EXPECT_EQ(info->GetFields().size(), 1u);
  // Registered as "Gain": the lookup ignores case.
  EXPECT_TRUE(info->GetProperty("gain"));
  EXPECT_FALSE(info->GetProperty("Nothing"));
  // Filters by the class a property holds, not by the class that declares it. Sub holds a TMISub,
  // which is a TObject but no TComponent, hence one match here and none for TComponent. ASSERT
  // protects the index on the following line.
  ASSERT_EQ(info->GetClassProperties(TObject::ClassInfo()).size(), 1u);
  EXPECT_EQ(info->GetClassProperties(TObject::ClassInfo())[0]->GetName(), "Sub");
  EXPECT_TRUE(info->GetClassProperties(TComponent::ClassInfo()).empty());

  const std::vector<TGUID> intfs = info->GetInterfaces();
  EXPECT_NE(std::find(intfs.begin(), intfs.end(), GUIDOf<IMIProbe>()), intfs.end());
  // The base interface is listed along with the one the class names.
  EXPECT_NE(std::find(intfs.begin(), intfs.end(), GUIDOf<IInterface>()), intfs.end());
  EXPECT_EQ(info->GetModule(), TMIComp::ClassInfo()->Module());
}

TEST(TypeInfoServices, OrdinalEnumerationSetAndInterfaceInformation) {
  Ref<IEnumerationTypeInfo> e = GetTypeInfo<TMIMode>().Query<IEnumerationTypeInfo>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetNames(), (std::vector<String>{"mmOff", "mmSlow", "mmFast"}));
  EXPECT_EQ(e->GetMinValue(), 0);
  EXPECT_EQ(e->GetMaxValue(), 2);
  // Names are found in any case, and an unknown name gives -1, which is no valid ordinal here.
  EXPECT_EQ(e->GetValueOf("MMFAST"), 2);
  EXPECT_EQ(e->GetValueOf("mmNone"), -1);
  EXPECT_EQ(e->GetNameOf(1), "mmSlow");
  // An enumeration also answers as an ordinal type, but not the reverse: the color alias below is
  // ordinal and no enumeration.
  EXPECT_TRUE(e.Query<IOrdinalTypeInfo>());

  Ref<IOrdinalTypeInfo> card = GetTypeInfo(TAlphaColorAlias::Info()).Query<IOrdinalTypeInfo>();
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->GetIsUnsigned());
  // 2^32 - 1 does not fit a signed 32-bit integer, so the bound has to travel in a wider type to
  // come out positive.
  EXPECT_EQ(card->GetMaxValue(), 4294967295);
  EXPECT_FALSE(card.Query<IEnumerationTypeInfo>());

  Ref<ISetTypeInfo> set = GetTypeInfo<TMIModes>().Query<ISetTypeInfo>();
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->GetElementType()->IsSame(GetTypeInfo<TMIMode>()));

  Ref<IInterfaceTypeInfo> intf = GetTypeInfo<Ref<IMIProbe>>().Query<IInterfaceTypeInfo>();
  ASSERT_TRUE(intf);
  EXPECT_TRUE(intf->GetHasGUID());
  EXPECT_EQ(intf->GetGUID(), GUIDOf<IMIProbe>());

  Ref<IFloatTypeInfo> f = GetTypeInfo<float>().Query<IFloatTypeInfo>();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetFloatType(), ftSingle);
}

TEST(TypeInfoServices, ModulesOfClassesAndAliases) {
  const HMODULE rtl = TComponent::ClassInfo()->Module();
  // Finds the module through the address of a function that lives in it.
  const HMODULE runtime = FindHInstance(reinterpret_cast<const void*>(&GetClassTypeInfo));
  // The checks below tell the two modules apart, which would prove nothing if both handles were
  // equal.
  EXPECT_NE(rtl, runtime);
  EXPECT_EQ(GetTypeModule(TColorAlias::Info()), rtl);
  EXPECT_EQ(GetTypeModule(TAlphaColorAlias::Info()), runtime);
  EXPECT_EQ(GetTypeModule(TypeInfo<TComponent*>()), rtl);
  EXPECT_EQ(GetClassTypeInfo(TMIComp::ClassInfo())->GetModule(), MainInstance());
  // A member's package is its declaring class's module.
  EXPECT_EQ(Prop("Name")->GetPackage(), rtl);
  EXPECT_EQ(Prop("Gain")->GetPackage(), MainInstance());
}

TEST(TypeInfoServices, AnObjectMayDescribeItself) {
  TMIComp* comp = TMIComp::Create(nullptr);
  EXPECT_EQ(TRttiObjectHelper::TypeInfo(comp)->GetClass(), TMIComp::ClassInfo());
  TMIDynamic* dynamic = TMIDynamic::Create();
  // Holds the interfaced object for the rest of the test, which is why comp is freed by hand at
  // the end and this one is not.
  Ref<IDynamicTypeInfo> keep(dynamic);
  EXPECT_EQ(TRttiObjectHelper::TypeInfo(dynamic)->GetClass(), TMIComp::ClassInfo());
  EXPECT_EQ(TRttiObjectHelper::ClassTypeInfo(TMISub::ClassInfo())->GetName(), "TMISub");
  EXPECT_FALSE(TRttiObjectHelper::TypeInfo(nullptr));
  comp->Free();
}

// ---------------------------------------------------------------------------
// Members

TEST(MemberInfoServices, NamesVisibilityAndInterfacesOfEachMemberKind) {
  struct TRow {
    const char* Name;
    TMemberVisibility Visibility;
    bool Property, Method, Field;
    const char* DisplayName;
  };
  const TRow rows[] = {
      {"Count", mvPublished, true, false, false, "Number of items"},
      {"Gain", mvPublished, true, false, false, "Gain"},
      {"Add", mvPublished, false, true, false, "Add"},
      {"FHidden", mvPrivate, false, false, true, "FHidden"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    Ref<IMemberInfo> m;
    // Searches the full member list because it mixes properties, methods and fields, so one loop
    // serves the rows of each kind.
    for (const Ref<IMemberInfo>& x : CompInfo()->GetMembers())
      if (x->GetName() == r.Name) m = x;
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetVisibility(), r.Visibility);
    EXPECT_EQ(static_cast<bool>(m.Query<IPropertyInfo>()), r.Property);
    EXPECT_EQ(static_cast<bool>(m.Query<ISinglePropertyInfo>()), r.Property);
    EXPECT_EQ(static_cast<bool>(m.Query<IValueLimitsInfo>()), r.Property);
    EXPECT_EQ(static_cast<bool>(m.Query<IMethodInfo>()), r.Method);
    EXPECT_EQ(static_cast<bool>(m.Query<IFieldInfo>()), r.Field);
    // Properties and fields both have a value to read and write; limits, two lines of queries
    // above, belong to properties alone.
    EXPECT_EQ(static_cast<bool>(m.Query<IValueMemberInfo>()), r.Property || r.Field);
    EXPECT_FALSE(m.Query<IIndexedPropertyInfo>());
    EXPECT_EQ(m->GetDisplayName(), r.DisplayName);
    EXPECT_EQ(m->GetSaveName(), r.Name);
    EXPECT_NE(m->GetRTTIHandle(), nullptr);
  }
}

TEST(MemberInfoServices, AttributesOwnFirstThenTheType) {
  // Level carries nothing itself; its type carries DesignRange, Default and MultiLine.
  Ref<IPropertyInfo> level = Prop("Level");
  TCustomAttribute* a = nullptr;
  // Without the third argument the lookup stays with the member itself. Passing true, as below,
  // goes on to its type.
  EXPECT_FALSE(level->GetCustomAttribute(MultiLineAttribute::ClassInfo(), a));
  EXPECT_FALSE(level->HasCustomAttribute(MultiLineAttribute::ClassInfo()));
  EXPECT_TRUE(level->GetCustomAttribute(MultiLineAttribute::ClassInfo(), a, true));
  EXPECT_TRUE(a && a->InheritsFrom(MultiLineAttribute::ClassInfo()));
  EXPECT_TRUE(level->GetCustomAttributes().empty());
  // The own list is empty, so these three are the attributes declared on TMILevel.
  EXPECT_EQ(level->GetMemberAccessAttributes().size(), 3u);

  // Sub: own HiddenDesign; inherited lookups through a class type reach the class's attributes.
  Ref<IPropertyInfo> sub = Prop("Sub");
  EXPECT_TRUE(sub->HasAttribute<HiddenDesignAttribute>());
  // TMISub publishes no attributes, so the count is just the property's own HiddenDesign.
  EXPECT_EQ(sub->GetAccessAttributes().size(), 1u);
  // Gain: own attributes in declaration order, filtered by class or derived.
  Ref<IPropertyInfo> gain = Prop("Gain");
  ASSERT_EQ(gain->GetCustomAttributes().size(), 2u);
  EXPECT_TRUE(gain->GetCustomAttributes()[0]->InheritsFrom(DesignRangeAttribute::ClassInfo()));
  EXPECT_EQ(gain->GetCustomAttributes(ValueRangeAttribute::ClassInfo()).size(), 1u);
  // Asking for the common base class matches both attributes, which shows that the filter accepts
  // derived classes and not just exact ones.
  EXPECT_EQ(gain->GetCustomAttributes(TCustomAttribute::ClassInfo()).size(), 2u);
}

TEST(MemberInfoServices, DefaultsDeclaredOrReadFromAttributes) {
  TMIComp* comp = TMIComp::Create(nullptr);
  struct TRow {
    const char* Name;
    bool HasDefault;
    bool IsDefaultNow;
  };
  const TRow rows[] = {
      {"Count", true, true},   // declared
      {"Gain", true, true},    // declared double
      {"Single", true, true},  // declared Single
      {"Tint", true, true},    // declared through an alias
      {"Level", true, false},  // the readable default of its type (mlHigh); the value is mlLow
      {"Modes", false, false}, // none
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    Ref<IValueMemberInfo> v = Prop(r.Name).Query<IValueMemberInfo>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetHasDefault(), r.HasDefault);
    // With false the current value is compared with the default. A member without a default, such
    // as Modes, is then never at its default, even if its value is untouched.
    EXPECT_EQ(v->GetIsDefault(comp, false), r.IsDefaultNow);
  }
  Ref<IValueMemberInfo> level = Prop("Level").Query<IValueMemberInfo>();
  EXPECT_EQ(level->GetDefault(comp).AsOrdinal(), mlHigh);
  // The value from GetDefault must be of a kind SetValue accepts for the enumeration; the field
  // then goes from mlLow to mlHigh.
  level->SetValue(comp, level->GetDefault(comp));
  EXPECT_EQ(comp->FLevel, mlHigh);
  EXPECT_TRUE(level->GetIsDefault(comp, false));

  Ref<IValueMemberInfo> count = Prop("Count").Query<IValueMemberInfo>();
  count->SetFromString(comp, "7");
  EXPECT_EQ(comp->FCount, 7);
  EXPECT_FALSE(count->GetIsDefault(comp, true)); // no stored rule: by value
  EXPECT_EQ(count->GetValue(comp).AsInteger(), 7);
  EXPECT_TRUE(count->GetDefault(comp).AsInteger() == 5);

  // Caption: the stored rule decides when asked by stored.
  Ref<IValueMemberInfo> caption = Prop("Caption").Query<IValueMemberInfo>();
  Ref<ISinglePropertyInfo> captionProp = Prop("Caption").Query<ISinglePropertyInfo>();
  EXPECT_TRUE(captionProp->HasStored());
  comp->FCaption = "auto";
  EXPECT_FALSE(captionProp->IsStored(comp));
  // "auto" makes IsCaptionStored false, and a value that need not be stored counts as default.
  // With "set" below the rule turns true and the same question gives false.
  EXPECT_TRUE(caption->GetIsDefault(comp, true));
  EXPECT_FALSE(caption->GetIsDefault(comp, false)); // no default to compare with
  comp->FCaption = "set";
  EXPECT_FALSE(caption->GetIsDefault(comp, true));
  comp->Free();
}

TEST(MemberInfoServices, ReadAndWriteAccessAndLimits) {
  Ref<ISinglePropertyInfo> name = Prop("Name").Query<ISinglePropertyInfo>();
  EXPECT_TRUE(name->IsReadable() && name->IsWritable() && name->HasRead() && name->HasWrite());
  EXPECT_TRUE(Prop("Name")->GetIsReadable());
  EXPECT_EQ(Prop("Name")->GetTypeInfo()->GetName(), "TComponentName");
  EXPECT_EQ(Prop("Tint")->GetTypeInfo()->GetName(), "TAlphaColor");

  struct TRow {
    const char* Name;
    bool Known;
    TValue Min, Max;
  };
  const TRow rows[] = {
      {"Gain", true, TValue::From(-100.0), TValue::From(100.0)}, // ValueRange; DesignRange is no limit
      {"LevelCount", true, TValue::From(1u), TValue()},          // MinValue only
      {"Count", false, TValue(), TValue()},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    Ref<IValueLimitsInfo> l = Prop(r.Name).Query<IValueLimitsInfo>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->GetLimitsKnown(), r.Known);
    // Compared as text, so that an absent bound, an empty TValue, can be matched like a present
    // one. One bound is enough for the limits to be known: LevelCount has a minimum of 1 and no
    // maximum.
    EXPECT_EQ(l->GetMinValue().ToString(), r.Min.ToString());
    EXPECT_EQ(l->GetMaxValue().ToString(), r.Max.ToString());
  }
}

TEST(MemberInfoServices, SuggestedEditingRangeTakesTheFirstSource) {
  // DesignMin/Max, then DesignRange, then MinValue/MaxValue, then ValueRange;
  // the member's own attributes before its type's.
  struct TRow {
    const char* Name;
    bool HasMin;
    String Min;
    bool HasMax;
    String Max;
  };
  const TRow rows[] = {
      {"Gain", true, "0", true, "10"},         // DesignRange beats ValueRange
      {"LevelCount", true, "1", false, ""},    // MinValue only
      {"Level", true, "0", true, "1"},         // the type's DesignRange
      {"Count", false, "", false, ""},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    TValue v;
    // The flag picks the end of the range, false for the lower and true for the upper. The result
    // says whether a bound was found, and v is read only in that case, since it is shared by both
    // calls.
    EXPECT_EQ(GetSuggestedBound(Prop(r.Name).As<IMemberInfo>(), false, v), r.HasMin);
    if (r.HasMin) {
      EXPECT_EQ(v.ToString(), r.Min);
    }
    EXPECT_EQ(GetSuggestedBound(Prop(r.Name).As<IMemberInfo>(), true, v), r.HasMax);
    if (r.HasMax) {
      EXPECT_EQ(v.ToString(), r.Max);
    }
  }
}

TEST(MemberInfoServices, MethodsListTheirParametersAndRun) {
  TMIComp* comp = TMIComp::Create(nullptr);
  Ref<IMethodInfo> add = CompInfo()->GetMethod("Add");
  ASSERT_TRUE(add);
  EXPECT_EQ(add->GetMethodKind(), mkFunction);
  ASSERT_EQ(add->GetParameters().size(), 2u);
  EXPECT_EQ(add->GetParameters()[1].Name, "B");
  EXPECT_EQ(add->GetParameters()[1].ParamType->GetName(), "Integer");
  EXPECT_TRUE(add->GetHasExtendedInfo());
  EXPECT_EQ(add->GetReturnType()->GetName(), "Integer");
  EXPECT_FALSE(add->GetReturnsInterface());
  // Arguments go in the order of the parameter list, A = 2 and B = 3, and the result comes back as
  // a TValue holding 5.
  const TValue args[] = {TValue::From(2), TValue::From(3)};
  EXPECT_EQ(add->Invoke(comp, args).AsInteger(), 5);

  Ref<IMethodInfo> reset = CompInfo()->GetMethod("Reset");
  EXPECT_EQ(reset->GetMethodKind(), mkProcedure);
  // A procedure has neither a return type nor a type of its own, so both references are empty and
  // must be tested before use.
  EXPECT_FALSE(reset->GetReturnType());
  EXPECT_FALSE(reset->GetTypeInfo());
  reset->Invoke(comp, {});
  EXPECT_EQ(comp->FCount, 0);

  EXPECT_TRUE(CompInfo()->GetMethod("Self")->GetReturnsInterface());
  EXPECT_FALSE(CompInfo()->GetMethod("Unnamed")->GetHasExtendedInfo()); // a parameter without its name
  comp->Free();
}

TEST(MemberInfoServices, FieldsReadAndWrite) {
  TMIComp* comp = TMIComp::Create(nullptr);
  // Takes the first entry because FHidden is the one field registered; another field ahead of it
  // would change what this test writes to.
  Ref<IFieldInfo> field = CompInfo()->GetFields()[0];
  Ref<IValueMemberInfo> value = field.As<IValueMemberInfo>();
  value->SetValue(comp, TValue::From(9));
  // The private visibility is information for the reader of the member and does not block access
  // to its value.
  EXPECT_EQ(comp->FHidden, 9);
  EXPECT_EQ(value->GetValue(comp).AsInteger(), 9);
  EXPECT_FALSE(value->GetHasDefault());
  comp->Free();
}

TEST(MemberInfoServices, VirtualMembersArePublishedTypedAndBare) {
  // A virtual member has a name and a value type but no entry in the registry behind it, hence the
  // null RTTI handle and the empty attribute list, even when the type is searched too.
  Ref<IValueMemberInfo> v(TVirtualMemberInfo<uint32_t>::Create("Hours"));
  EXPECT_EQ(v->GetVisibility(), mvPublished);
  EXPECT_EQ(v->GetTypeInfo()->GetName(), "Cardinal");
  EXPECT_TRUE(v->GetCustomAttributes().empty());
  EXPECT_FALSE(v->HasCustomAttribute(TCustomAttribute::ClassInfo(), true));
  EXPECT_EQ(v->GetRTTIHandle(), nullptr);
  EXPECT_EQ(v->GetName(), "Hours");
  EXPECT_FALSE(v->GetHasDefault());
  // Reading without a value behind the member gives an empty TValue, but writing raises
  // EPropertyError, so a failed write cannot pass unnoticed.
  EXPECT_TRUE(v->GetValue(nullptr).IsEmpty());
  EXPECT_THROW(v->SetValue(nullptr, TValue::From(1u)), EPropertyError);
  EXPECT_TRUE(v.As<IMemberInfo>());
}

// ---------------------------------------------------------------------------
// Float text

// The shortest text that reads back to the value, as a shortest round-trip
// printer writes it (Python's repr gives the same digits for the doubles).
TEST(TrimmedFloatString, FewestDigitsThatKeepTheValue) {
  struct TDoubleRow {
    double Value;
    const char* Text;
  };
  // The pairs around each limit matter most: 1e14 has 15 integer digits and stays fixed while 1e15
  // has 16 and takes an exponent, and 0.00001 stays fixed while 0.000001 does not. The last row
  // has 16 digits in total but 15 before the point, so it is still written in fixed form.
  const TDoubleRow doubles[] = {
      {0.1, "0.1"}, {1.0, "1"}, {-2.5, "-2.5"}, {0, "0"}, {1.0 / 3.0, "0.3333333333333333"},
      {1e20, "1E20"}, {1.5e-7, "1.5E-7"}, {123456.789, "123456.789"}, {DBL_MAX, "1.7976931348623157E308"},
      // Whole numbers in fixed form up to 15 integer digits, small ones from 0.00001 on.
      {50, "50"}, {-5000, "-5000"}, {500000000, "500000000"}, {1e14, "100000000000000"}, {1e15, "1E15"},
      {123456789012345678.0, "1.2345678901234568E17"}, {0.00001, "0.00001"}, {0.000001, "1E-6"},
      {-2.5e-6, "-2.5E-6"}, {9.999999999999999e14, "999999999999999.9"},
  };
  for (const TDoubleRow& r : doubles) {
    SCOPED_TRACE(r.Text);
    EXPECT_EQ(GetTrimmedFloatString(r.Value), r.Text);
    // An exact comparison: one digit too few would read back as a neighboring double. strtod needs
    // the point as decimal separator, so this loop runs before the separator is changed below.
    EXPECT_EQ(std::strtod(GetTrimmedFloatString(r.Value).c_str(), nullptr), r.Value);
  }
  struct TSingleRow {
    float Value;
    const char* Text;
  };
  // Singles need their own digit count. Widened to double, 0.1f would need 0.10000000149011612 to
  // read back, whereas "0.1" is enough to identify it as a Single.
  const TSingleRow singles[] = {{0.1f, "0.1"}, {0.25f, "0.25"}, {1.0f / 3.0f, "0.33333334"}, {16777216.0f, "16777216"}, {50.0f, "50"},
                                {1e10f, "10000000000"}, {1e20f, "1E20"},
                                {FLT_MAX, "3.4028235E38"}};
  for (const TSingleRow& r : singles) {
    SCOPED_TRACE(r.Text);
    EXPECT_EQ(GetTrimmedFloatString(r.Value), r.Text);
  }
  // The format settings outlive this test, so they are copied first and put back after the check.
  // EXPECT lets the test go on to the restoring line even if the text is wrong.
  TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(GetTrimmedFloatString(2.5), "2,5");
  FormatSettings() = saved;
}

} // namespace
