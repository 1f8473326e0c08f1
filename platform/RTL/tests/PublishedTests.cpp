/*
 * Checks the metadata that classes publish about themselves: properties, methods, fields and
 * attributes declared in KV_PUBLISHED blocks and looked up by name at run time. TShape, TSquare
 * and TTinySquare form a chain that shows what is inherited, what a redeclaration replaces and
 * what a class without its own block gets. A typical test finds a descriptor through a class, uses
 * it on an instance to read, write or invoke, and frees the instance at the end. Values travel as
 * TValue or through typed access, with conversions and range checks on the way. The fixtures'
 * initial values, defaults and attributes are shared by many tests, so a change to one shifts
 * several expectations.
 */
#include <gtest/gtest.h>

#include "System.Classes.h"
#include "System.Published.h"
#include "System.SysUtils.h"

using namespace Korvane;

namespace {

// Attributes of the tests: a marker, a derived marker and a value holder.
class MarkerAttribute : public TCustomAttribute {
  KV_CLASS(MarkerAttribute, TCustomAttribute)
};
// Lets the tests show that a search for MarkerAttribute also accepts a subclass, but not the
// reverse.
class DerivedMarkerAttribute : public MarkerAttribute {
  KV_CLASS(DerivedMarkerAttribute, MarkerAttribute)
};
// The text tells the tests which declaration answered a lookup.
class TextAttribute : public TCustomAttribute {
  KV_CLASS(TextAttribute, TCustomAttribute)
public:
  explicit TextAttribute(String AText) : Text(std::move(AText)) {}
  String Text;
};
KV_CLASS_IMPL(MarkerAttribute)
KV_CLASS_IMPL(DerivedMarkerAttribute)
KV_CLASS_IMPL(TextAttribute)

enum TShade : uint8_t { shLight, shMedium, shDark };
using TShades = TSet<TShade, 8>;
// The position of a name gives its ordinal, so shDark is 2. The attribute belongs to the
// enumeration itself and does not carry over to TShades.
KV_PUBLISHED_TYPE(TShade) { Published.Names({"shLight", "shMedium", "shDark"}).Attr<TextAttribute>("shade type"); }

// The initial values of the fields equal the defaults published below, and the defaults test
// relies on a new object matching them. Change both together.
class TShape : public TPersistent {
  KV_CLASS(TShape, TPersistent)
public:
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t AValue) { FWidth = AValue; }
  // AIndex comes from the Index of the property, 0 for Left and 1 for Top. It must stay within
  // these two, as FSides has two elements.
  int32_t GetSide(int32_t AIndex) const { return FSides[AIndex]; }
  void SetSide(int32_t AIndex, int32_t AValue) { FSides[AIndex] = AValue; }
  // With ATimes 2, APrefix "ab" and width 10 the result is "abab10". A count of zero or less
  // leaves just the width.
  String Describe(int32_t ATimes, const String& APrefix) const {
    String s;
    for (int32_t i = 0; i < ATimes; ++i) s += APrefix;
    return s + IntToStr(FWidth);
  }
  // The cast cuts the fraction off: 10 * 2.5 gives 25, and 11 * 2.5 = 27.5 would give 27.
  void Grow(double AFactor) { FWidth = static_cast<int32_t>(FWidth * AFactor); }
  // Static, so it can be invoked through its descriptor without an object.
  static int32_t Twice(int32_t AValue) { return 2 * AValue; }

private:
  // Decides for each object whether Caption counts as stored; the text "none" turns it off.
  bool IsCaptionStored() const { return FCaption != "none"; }
  int32_t FWidth = 10;
  int32_t FSides[2] = {1, 2};
  String FCaption = "shape";
  TShade FShade = shMedium;
  TShades FShades{shLight};
  float FRatio = 0.5f;
  uint8_t FLevel = 3;
  int32_t FHidden = 7;
};
KV_CLASS_IMPL(TShape)
KV_PUBLISHED(TShape) {
  // Order matters in this chain, because each modifier applies to the entry before it. The
  // attributes ahead of the first Property belong to the class, while the one after Width belongs
  // to that property alone.
  Published.Unit("Test.Shapes")
      .Attr<TextAttribute>("shape")
      .Attr<MarkerAttribute>()
      .Property("Width", &TShape::GetWidth, &TShape::SetWidth).Default(10).Attr<DerivedMarkerAttribute>()
      .Property("Caption", &TShape::FCaption).Stored(&TShape::IsCaptionStored)
      .Property("Shade", &TShape::FShade).Default(shMedium)
      .Property("Shades", &TShape::FShades).Default({shLight})
      .Property("Ratio", &TShape::FRatio).Default(0.5f).Stored(false)
      .Property("Level", &TShape::FLevel).Default(3).Limits(1, 5)
      .Property("Left", &TShape::GetSide, &TShape::SetSide).Index(0).Default(1)
      .Property("Top", &TShape::GetSide, &TShape::SetSide).Index(1).Default(2)
      .Method("Describe", &TShape::Describe, {"ATimes", "APrefix"})
      .Method("Grow", &TShape::Grow, {"AFactor"})
      .Method("Twice", &TShape::Twice)
      .Field("FHidden", &TShape::FHidden).Visibility(mvPrivate).Attr<MarkerAttribute>();
}

// Redeclares Width with another default and adds its own members.
class TSquare : public TShape {
  KV_CLASS(TSquare, TShape)
public:
  // Matches the default of 20 with which the block of this class redeclares Width.
  TSquare() { SetWidth(20); }
  TShape* GetInner() const { return FInner; }

private:
  TShape* FInner = nullptr;
  TNotifyEvent FOnResize;
};
KV_CLASS_IMPL(TSquare)
KV_PUBLISHED(TSquare) {
  // Inner has a getter and no setter, which makes it read-only. Width reuses the accessors of
  // TShape and changes the default.
  Published.Attr<TextAttribute>("square")
      .Property("Inner", &TSquare::GetInner).Default(nullptr)
      .Property("OnResize", &TSquare::FOnResize).Default(nullptr)
      .Property("Width", &TShape::GetWidth, &TShape::SetWidth).Default(20);
}

// No block of its own: everything is inherited.
class TTinySquare : public TSquare {
  KV_CLASS(TTinySquare, TSquare)
};
KV_CLASS_IMPL(TTinySquare)

class TMarkedShape : public TShape {
  // Its own marker is the derived one, while TShape contributes the plain one, so searches that
  // include ancestors meet both.
  KV_CLASS(TMarkedShape, TShape)
};
KV_CLASS_IMPL(TMarkedShape)
KV_PUBLISHED(TMarkedShape) { Published.Attr<DerivedMarkerAttribute>().Attr<TextAttribute>("marked"); }

// Its properties have types that carry attributes themselves, which lets the lookups continue from
// a property to its type.
class THolder : public TPersistent {
  KV_CLASS(THolder, TPersistent)
public:
  TSquare* FSquare = nullptr;
  TShade FTone = shDark;
};
KV_CLASS_IMPL(THolder)
KV_PUBLISHED(THolder) {
  Published.Property("Square", &THolder::FSquare).Default(nullptr).Property("Tone", &THolder::FTone).Default(shDark);
}

std::vector<String> Names(const std::vector<const TPublishedProperty*>& AProps) {
  std::vector<String> names;
  for (auto* p : AProps) names.push_back(p->Name());
  return names;
}

TEST(PublishedTest, PropertiesComeInheritedFirstAndRedeclaredKeepTheirPlace) {
  const std::vector<String> shape{"Width", "Caption", "Shade", "Shades", "Ratio", "Level", "Left", "Top"};
  EXPECT_EQ(Names(GetPublishedProperties(ClassOf<TShape>())), shape);
  std::vector<String> square = shape;
  // Only the two new names are appended. The redeclared Width keeps the first place and is not
  // listed twice.
  square.insert(square.end(), {"Inner", "OnResize"});
  EXPECT_EQ(Names(GetPublishedProperties(ClassOf<TSquare>())), square);
  EXPECT_EQ(Names(GetPublishedProperties(ClassOf<TTinySquare>())), square);

  // Lookup ignores case and starts at the given class, so the nearest declaration wins:
  // TTinySquare gets Width from TSquare with default 20.
  const TPublishedProperty* width = FindPublishedProperty(ClassOf<TTinySquare>(), "WIDTH");
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width->DeclaringClass(), ClassOf<TSquare>());
  EXPECT_EQ(width->Default().AsInteger(), 20);
  EXPECT_EQ(FindPublishedProperty(ClassOf<TShape>(), "Width")->Default().AsInteger(), 10);
  EXPECT_EQ(FindPublishedProperty(ClassOf<TShape>(), "Inner"), nullptr);
  // The unit name is set in the block of TShape alone and reaches TTinySquare through two levels.
  EXPECT_EQ(GetClassUnitName(ClassOf<TTinySquare>()), "Test.Shapes");
}

TEST(PublishedTest, TypesAndAccessOfEveryKind) {
  struct TCase {
    const char* Name;
    TTypeKind Kind;
    // Null where the type name is not checked.
    const char* TypeName;
    const char* Text; // the value of a new TSquare as text
  };
  // Width reads 20, not 10, because the constructor of TSquare sets it. A null object and an
  // unassigned event both print as "(empty)".
  const TCase cases[] = {
      {"Width", tkInteger, "Integer", "20"},     {"Caption", tkUString, "string", "shape"},
      {"Shade", tkEnumeration, "TShade", "shMedium"}, {"Shades", tkSet, nullptr, "[shLight]"},
      {"Ratio", tkFloat, "Single", "0.5"},      {"Level", tkInteger, "Byte", "3"},
      {"Left", tkInteger, "Integer", "1"},       {"Top", tkInteger, "Integer", "2"},
      {"Inner", tkClass, "TShape", "(empty)"},   {"OnResize", tkMethod, nullptr, "(empty)"},
  };
  TSquare* square = TSquare::Create();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPublishedProperty* p = FindPublishedProperty(square->ClassType(), c.Name);
    // Ends the test on a missing property, since the lines below dereference p.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PropType()->Kind(), c.Kind);
    if (c.TypeName) {
      EXPECT_EQ(p->PropType()->Name(), c.TypeName);
    }
    EXPECT_EQ(p->GetValue(square).ToString(), c.Text);
    EXPECT_EQ(p->IsWritable(), String(c.Name) != "Inner");
  }
  square->Free();
}

TEST(PublishedTest, ValuesAreWrittenThroughTheAccessors) {
  TShape* shape = TShape::Create();
  // The lookup gives null for an unknown name, and the callers dereference the result at once, so
  // pass names that TShape publishes.
  auto prop = [](const char* AName) { return FindPublishedProperty(ClassOf<TShape>(), AName); };
  prop("Width")->SetValue(shape, TValue::From(33));
  EXPECT_EQ(shape->GetWidth(), 33);
  prop("Width")->Set<int32_t>(shape, 34); // typed, no TValue
  EXPECT_EQ(prop("Width")->Get<int32_t>(shape), 34);
  EXPECT_EQ(prop("Width")->Get<int64_t>(shape), 34); // converted through TValue
  prop("Top")->SetValue(shape, TValue::From(9));
  // Index 1 routes Top to the second side; the check on side 0 shows that Left was left alone.
  EXPECT_EQ(shape->GetSide(1), 9);
  EXPECT_EQ(shape->GetSide(0), 1);
  prop("Ratio")->SetValue(shape, TValue::From(0.25)); // a Double into a Single
  EXPECT_EQ(prop("Ratio")->Get<float>(shape), 0.25f);
  // Names of enumeration members are matched without regard to case.
  prop("Shade")->SetFromString(shape, "shdark");
  EXPECT_EQ(prop("Shade")->Get<TShade>(shape), shDark);
  prop("Shade")->SetValue(shape, TValue::From(0)); // an ordinal into an enumeration
  EXPECT_EQ(prop("Shade")->GetValue(shape).ToString(), "shLight");
  prop("Shades")->SetFromString(shape, "[shMedium,shDark]");
  EXPECT_EQ(prop("Shades")->Get<TShades>(shape), (TShades{shMedium, shDark}));
  // 200 lies outside Limits(1, 5) and is still written, because SetValue checks the range of the
  // type and leaves the limits to ApplyLimits. The 256 further down does not fit in a byte and is
  // refused.
  prop("Level")->SetValue(shape, TValue::From(200));
  EXPECT_EQ(prop("Level")->Get<uint8_t>(shape), 200);

  // Out of the target's range, or of the wrong kind: refused, nothing written.
  EXPECT_THROW(prop("Level")->SetValue(shape, TValue::From(256)), ERangeError);
  // shDark is 2, so 3 is the first ordinal outside the enumeration.
  EXPECT_THROW(prop("Shade")->SetValue(shape, TValue::From(3)), ERangeError);
  EXPECT_THROW(prop("Width")->SetValue(shape, TValue::From(String("x"))), EInvalidCast);
  // Text that cannot be parsed is a conversion error, whereas a string value handed to SetValue is
  // the wrong kind and fails as a cast.
  EXPECT_THROW(prop("Width")->SetFromString(shape, "x"), EConvertError);
  // The values from before the failed writes must still be there.
  EXPECT_EQ(prop("Level")->Get<uint8_t>(shape), 200);
  EXPECT_EQ(shape->GetWidth(), 34);
  shape->Free();

  TSquare* square = TSquare::Create();
  EXPECT_THROW(FindPublishedProperty(ClassOf<TSquare>(), "Inner")->SetValue(square, TValue()), EPropertyError);
  square->Free();
}

TEST(PublishedTest, DefaultsAndStoredRules) {
  TShape* shape = TShape::Create();
  auto prop = [](const char* AName) { return FindPublishedProperty(ClassOf<TShape>(), AName); };
  // Caption is absent because it is the one property of TShape declared without a default.
  for (const char* name : {"Width", "Shade", "Shades", "Ratio", "Level", "Left", "Top"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(prop(name)->HasDefault());
    EXPECT_TRUE(prop(name)->IsDefault(shape));
  }
  EXPECT_FALSE(prop("Caption")->HasDefault());
  // Without a declared default there is nothing to equal, so even an untouched value does not
  // count as default.
  EXPECT_FALSE(prop("Caption")->IsDefault(shape));
  shape->SetWidth(11);
  EXPECT_FALSE(prop("Width")->IsDefault(shape));

  EXPECT_FALSE(prop("Width")->HasStored());
  // A property without a Stored rule counts as stored, even while it holds its default.
  // Stored(false) on Ratio turns that off for good.
  EXPECT_TRUE(prop("Width")->IsStored(shape));
  EXPECT_TRUE(prop("Ratio")->HasStored());
  EXPECT_FALSE(prop("Ratio")->IsStored(shape));
  EXPECT_TRUE(prop("Caption")->IsStored(shape));
  prop("Caption")->SetValue(shape, TValue::From("none"));
  EXPECT_FALSE(prop("Caption")->IsStored(shape)); // the class's own rule
  shape->Free();
}

TEST(PublishedTest, MethodsAreInvokedByName) {
  TShape* shape = TShape::Create();
  // Found through TSquare although TShape declares it, and the descriptor still works on a plain
  // TShape.
  const TPublishedMethod* describe = FindPublishedMethod(ClassOf<TSquare>(), "describe");
  ASSERT_NE(describe, nullptr);
  EXPECT_EQ(describe->MethodKind(), mkFunction);
  EXPECT_EQ(describe->ReturnType()->Name(), "string");
  ASSERT_EQ(describe->Parameters().size(), 2u);
  EXPECT_EQ(describe->Parameters()[0].Name, "ATimes");
  EXPECT_EQ(describe->Parameters()[0].ParamType->Name(), "Integer");
  EXPECT_EQ(describe->Parameters()[1].Name, "APrefix");
  EXPECT_EQ(describe->Parameters()[1].ParamType->Name(), "string");
  EXPECT_EQ(describe->Invoke(shape, {TValue::From(2), TValue::From("ab")}).AsString(), "abab10");

  const TPublishedMethod* grow = FindPublishedMethod(ClassOf<TShape>(), "Grow");
  EXPECT_EQ(grow->MethodKind(), mkProcedure);
  EXPECT_EQ(grow->ReturnType(), nullptr);
  // A procedure has no result, so Invoke returns an empty TValue.
  EXPECT_TRUE(grow->Invoke(shape, {TValue::From(2.5)}).IsEmpty());
  EXPECT_EQ(shape->GetWidth(), 25);

  const TPublishedMethod* twice = FindPublishedMethod(ClassOf<TShape>(), "Twice");
  EXPECT_TRUE(twice->IsClassMethod());
  EXPECT_FALSE(twice->HasParameterNames());
  // A class method needs no instance, so null is accepted here, while Grow below rejects it.
  EXPECT_EQ(twice->Invoke(nullptr, {TValue::From(21)}).AsInteger(), 42);

  // Three different refusals follow: too few arguments, no object for an instance method, and text
  // where ATimes expects an integer.
  EXPECT_THROW(describe->Invoke(shape, {TValue::From(1)}), EInvocationError);
  EXPECT_THROW(grow->Invoke(nullptr, {TValue::From(1.0)}), EArgumentNilException);
  EXPECT_THROW(describe->Invoke(shape, {TValue::From("x"), TValue::From("y")}), EInvalidCast);
  // Describe, Grow and Twice all come from TShape, since TSquare publishes no methods.
  EXPECT_EQ(GetPublishedMethods(ClassOf<TSquare>()).size(), 3u);
  shape->Free();
}

TEST(PublishedTest, FieldsWithVisibility) {
  TShape* shape = TShape::Create();
  const TPublishedField* hidden = FindPublishedField(ClassOf<TSquare>(), "FHidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->Visibility(), mvPrivate);
  EXPECT_EQ(hidden->FieldType()->Name(), "Integer");
  EXPECT_TRUE(hidden->HasAttribute<MarkerAttribute>());
  EXPECT_EQ(hidden->Get<int32_t>(shape), 7);
  // The descriptor writes the field directly; its private visibility is information for callers
  // and does not block access.
  hidden->SetValue(shape, TValue::From(8));
  EXPECT_EQ(hidden->GetValue(shape).AsInteger(), 8);
  // An entry that sets no visibility is reported as published.
  EXPECT_EQ(FindPublishedProperty(ClassOf<TShape>(), "Width")->Visibility(), mvPublished);
  shape->Free();
}

TEST(PublishedTest, ClassAttributeLookups) {
  const TClass marked = ClassOf<TMarkedShape>(), square = ClassOf<TSquare>(), shape = ClassOf<TShape>();
  // Own only: a derived attribute answers for its base; ancestors do not count.
  EXPECT_TRUE(HasClassAttribute<MarkerAttribute>(marked, false));
  EXPECT_TRUE(HasClassAttribute<MarkerAttribute>(shape, false));
  EXPECT_FALSE(HasClassAttribute<MarkerAttribute>(square, false));
  // The derived marker in the block of TShape sits on Width, so the class itself does not have it.
  EXPECT_FALSE(HasClassAttribute<DerivedMarkerAttribute>(shape, false));
  // Own then ancestors.
  EXPECT_TRUE(HasClassAttribute<MarkerAttribute>(ClassOf<TTinySquare>(), true));
  EXPECT_FALSE(HasClassAttribute<MarkerAttribute>(ClassOf<TTinySquare>(), false));
  // The first met: the class's own value overrides its ancestor's.
  EXPECT_EQ(GetClassAttribute<TextAttribute>(square, true)->Text, "square");
  EXPECT_EQ(GetClassAttribute<TextAttribute>(ClassOf<TTinySquare>(), true)->Text, "square");
  // For each: own first in declaration order, then the parent's.
  std::vector<String> seen;
  ForEachClassAttribute<TCustomAttribute>(marked, [&](TCustomAttribute* a) { seen.push_back(a->ClassName()); });
  // The first two entries are from TMarkedShape, the last two from TShape.
  EXPECT_EQ(seen, (std::vector<String>{"DerivedMarkerAttribute", "TextAttribute", "TextAttribute", "MarkerAttribute"}));
  seen.clear();
  // A callback may return nothing and see every attribute, or return a bool, where false ends the
  // walk.
  ForEachClassAttribute<TextAttribute>(ClassOf<TTinySquare>(), [&](TextAttribute* a) {
    seen.push_back(a->Text);
    return false; // stops at the first
  });
  EXPECT_EQ(seen, std::vector<String>{"square"});
  // The derived marker of TMarkedShape and the plain one of TShape make two. Without ancestors the
  // first remains.
  EXPECT_EQ(GetClassAttributes(marked, ClassOf<MarkerAttribute>(), true).size(), 2u);
  EXPECT_EQ(GetClassAttributes(marked, ClassOf<MarkerAttribute>(), false).size(), 1u);
}

TEST(PublishedTest, PropertyAndTypeAttributeLookups) {
  const TPublishedProperty* width = FindPublishedProperty(ClassOf<TShape>(), "Width");
  EXPECT_TRUE(width->HasAttribute<MarkerAttribute>()); // a derived marker on the property
  // Passing true extends the search to the type of the property, and for this integer type there
  // is no text to find.
  EXPECT_FALSE(width->HasAttribute<TextAttribute>(true));

  // The property's type: the class and its ancestors, or the type's own block.
  const TPublishedProperty* square = FindPublishedProperty(ClassOf<THolder>(), "Square");
  // The text sits on TSquare, the type of the property, and not on the property, so it appears
  // once the flag is true.
  EXPECT_FALSE(square->HasAttribute<TextAttribute>(false));
  EXPECT_EQ(square->GetAttribute<TextAttribute>(true)->Text, "square");
  EXPECT_TRUE(square->HasAttribute<MarkerAttribute>(true)); // from TShape, the type's ancestor
  const TPublishedProperty* tone = FindPublishedProperty(ClassOf<THolder>(), "Tone");
  EXPECT_EQ(tone->GetAttribute<TextAttribute>(true)->Text, "shade type");
  EXPECT_EQ(GetTypeAttribute<TextAttribute>(TypeInfo<TShade>())->Text, "shade type");
  // A set type does not take over the attributes of its element type.
  EXPECT_EQ(GetTypeAttribute<TextAttribute>(TypeInfo<TShades>()), nullptr);
}

TEST(PublishedTest, EnumerationNamesRoundTrip) {
  const TTypeInfo* shade = TypeInfo<TShade>();
  EXPECT_EQ(GetEnumNames(shade), (std::vector<String>{"shLight", "shMedium", "shDark"}));
  // Walks the ordinals 0 to 2 and expects each name to lead back to the ordinal it came from.
  for (int64_t i = shade->MinValue(); i <= shade->MaxValue(); ++i) EXPECT_EQ(GetEnumValue(shade, GetEnumName(shade, i)), i);
  THolder* holder = THolder::Create();
  const TPublishedProperty* tone = FindPublishedProperty(ClassOf<THolder>(), "Tone");
  for (const char* name : {"shLight", "shMedium", "shDark"}) {
    tone->SetFromString(holder, name);
    EXPECT_EQ(tone->GetValue(holder).ToString(), name);
  }
  holder->Free();
}

TEST(PublishedTest, LimitsFromRangeOrFromBothBounds) {
  const TPublishedProperty* level = FindPublishedProperty(ClassOf<TShape>(), "Level");
  const TValueLimits limits = level->Limits();
  EXPECT_TRUE(limits.HasMin && limits.HasMax);
  EXPECT_EQ(limits.MinValue.AsInteger(), 1);
  EXPECT_EQ(limits.MaxValue.AsInteger(), 5);
  // Values outside the range move to the nearest bound, 0 to 1 and 9 to 5. The bounds themselves
  // and values between them stay.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
  for (auto [in, out] : cases) EXPECT_EQ(level->ApplyLimits<uint8_t>(static_cast<uint8_t>(in)), out) << in;
  // The range of the integer type is not reported as a limit; one has to be declared.
  EXPECT_FALSE(FindPublishedProperty(ClassOf<TShape>(), "Width")->Limits().HasMin);
}

// A minimum and a maximum attribute on one property both apply.
class TBounded : public TPersistent {
  KV_CLASS(TBounded, TPersistent)
public:
  double FValue = 0;
  double FLow = 0;
};
KV_CLASS_IMPL(TBounded)
KV_PUBLISHED(TBounded) {
  // Here the limits come from attributes instead of Limits(). Low gets a minimum alone, so its
  // upper side stays open.
  Published.Property("Value", &TBounded::FValue).Default(0.0).Attr<MinValueAttribute>(0).Attr<MaxValueAttribute>(10)
      .Property("Low", &TBounded::FLow).Default(0.0).Attr<MinValueAttribute>(-1.5);
}

TEST(PublishedTest, MinimumAndMaximumAttributesBothApply) {
  const TPublishedProperty* value = FindPublishedProperty(ClassOf<TBounded>(), "Value");
  EXPECT_EQ(value->ApplyLimits(12.0), 10.0);
  EXPECT_EQ(value->ApplyLimits(-1.0), 0.0);
  EXPECT_EQ(value->ApplyLimits(5.0), 5.0);
  const TPublishedProperty* low = FindPublishedProperty(ClassOf<TBounded>(), "Low");
  EXPECT_EQ(low->ApplyLimits(-3.0), -1.5);
  // With no maximum declared, even a huge value passes unchanged.
  EXPECT_EQ(low->ApplyLimits(1e9), 1e9);
}

TEST(PublishedTest, ClassesWithABlockAreListed) {
  const std::vector<TClass> classes = GetPublishedClasses();
  for (TClass c : {ClassOf<TShape>(), ClassOf<TSquare>(), ClassOf<TBounded>()})
    EXPECT_NE(std::find(classes.begin(), classes.end(), c), classes.end()) << c->ClassName();
  // The list follows a class's own block. TTinySquare inherits properties but has no block, so it
  // is absent and its OwnPublished is null.
  EXPECT_EQ(std::find(classes.begin(), classes.end(), ClassOf<TTinySquare>()), classes.end());
  EXPECT_NE(ClassOf<TShape>()->OwnPublished(), nullptr);
  EXPECT_EQ(ClassOf<TTinySquare>()->OwnPublished(), nullptr);
}

} // namespace
