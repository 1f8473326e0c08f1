// The GDI+ property objects: the objects they build and when, their stored
// forms (JSON and the classic stream, defaults left out), and stored lists
// that do not fit their data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <iterator>

#include "CanvexaTestSupport.h"
#include "JsonTestSupport.h"
#include "KVGDIPlusProperties.h"
#include "Korvane.Json.h"
#include "System.UITypes.h"

namespace Korvane::Testing {
namespace {

// Holds the one owning pointer to a library object, whose life ends through FreeObject rather than
// a plain delete. Keep it uncopied, since two copies would each free the same object. Make returns
// it built in place, so the object is freed once, also when an ASSERT leaves the test early.
template <class T> struct TFreeing {
  T* Object;
  ~TFreeing() { FreeObject(Object); }
  T* operator->() const { return Object; }
  // Lets the wrapper be passed straight to helpers that take a plain pointer, such as Json or
  // Picture. Ownership stays here, so the pointer must not outlive the wrapper.
  operator T*() const { return Object; }
};
// Forwards its arguments to the class's own Create. In the tests below the third argument of most
// classes is the callback that tells the owner of a change, and nullptr means no owner listens.
template <class T, class... A> TFreeing<T> Make(A&&... AArgs) { return {T::Create(std::forward<A>(AArgs)...)}; }

// Given as left, top, width, height. The two differ in place and size, so a test can ask for the
// same object with both and see whether the rectangle matters.
constexpr TCXRectF R1{0, 0, 10, 10};
constexpr TCXRectF R2{5, 5, 40, 20};

// Writes the bare property list with no class name or component header before it, so an object at
// its defaults leaves just the closing vaNull. The writer is freed before the bytes are taken, so
// whatever it flushes at its end is included.
TBytes WriteClassic(TPersistent* AObject) {
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteProperties(AObject);
  writer->WriteListEnd();
  writer->Free();
  TBytes bytes = stream->Bytes();
  stream->Free();
  return bytes;
}

// The mirror of WriteClassic: it reads into an object that already exists and must consume the
// list end itself, because ReadProperties is paired with a separate WriteListEnd on the writing
// side.
void ReadClassic(const TBytes& ABytes, TPersistent* AObject) {
  TBytesStream* stream = TBytesStream::Create(ABytes);
  TReader* reader = TReader::Create(stream);
  try {
    reader->ReadProperties(AObject);
    reader->ReadListEnd();
  } catch (...) {
    reader->Free();
    stream->Free();
    // Passed on after the cleanup, because the test of malformed lists checks the type and the
    // message of the exception.
    throw;
  }
  reader->Free();
  stream->Free();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// result instead of an exception, so the caller checks for empty before it looks at a byte.
TBytes ReadAllBytes(const String& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a document holds any value besides (empty) nested groups.
bool HasValues(const String& AJson) {
  // Finds the end of each key and looks at the character after the colon. {"Pen":{"Brush":{}}} has
  // only braces there and gives false, while {"Pen":{"Width":3}} meets the 3 and gives true. This
  // needs compact text: a space after the colon would count as a value.
  for (size_t at = AJson.find("\":"); at != String::npos; at = AJson.find("\":", at + 1))
    if (AJson[at + 2] != '{') return true;
  return false;
}

// The document of AObject; with ACheck also passed through jq (slow: once per test).
String Json(TObject* AObject, bool ACheck = false) {
  // The false asks for compact text. HasValues and the searches for pieces such as "Enabled":false
  // match only without white space.
  String text = TJsonSerialize::ToJson(AObject)->ToJson(false);
  if (ACheck) ExpectJqAccepts(text);
  return text;
}

// The same brush class starts out yellow on its own and red inside a pen, so a default belongs to
// the owner as well as to the class. The stored forms have to judge each brush by its own default.
TEST(GDIPlusProperties, NewObjectsBuildTheirDefaults) {
  auto brush = Make<TKVGPBrush>();
  CXBrush b = brush->GetGPBrush(R1);
  // An ASSERT and not an EXPECT, because the cast on the next line is valid only for a solid
  // brush, and a wrong type must end the test first.
  ASSERT_EQ(b->GetType(), BrushTypeSolidColor);
  EXPECT_EQ(static_cast<TCXSolidBrush*>(b.Get())->GetColor(), 0xFFFFFF00u);
  EXPECT_EQ(brush->WrapMode(), WrapModeClamp);

  auto pen = Make<TKVGPPen>();
  CXPen p = pen->GetGPPen(R1);
  EXPECT_EQ(p->GetWidth(), 1.0f);
  ASSERT_EQ(p->GetBrush()->GetType(), BrushTypeSolidColor);
  EXPECT_EQ(static_cast<TCXSolidBrush*>(p->GetBrush().Get())->GetColor(), 0xFFFF0000u);
  // Nothing differs from the defaults, so nothing is written.
  EXPECT_FALSE(HasValues(Json(brush))) << Json(brush);
  EXPECT_FALSE(HasValues(Json(pen))) << Json(pen);
  // The single byte is the list end that WriteClassic adds, so the pen itself wrote no property.
  EXPECT_TRUE(WriteClassic(pen) == TBytes{vaNull});
}

// Each case sets up a fresh brush, builds it for R2 and compares the result. The type built can
// differ from the type set: a texture without an image and a path gradient without points both
// come out as a solid colour.
TEST(GDIPlusProperties, EachBrushTypeBuildsItsBrush) {
  struct Case {
    const char* Name;
    std::function<void(TKVGPBrush*)> Setup;
    // The type of the brush that is built, not the one Setup asks for. It is asserted before Check
    // runs, which is what makes the casts in the Check functions valid.
    TCXBrushType Type;
    std::function<void(TCXBrush*)> Check;
  } cases[] = {
      {"hatch", [](TKVGPBrush* b) { b->SetBrushType(BrushTypeHatchFill); b->Hatch()->SetStyle(HatchStyleCross); },
       BrushTypeHatchFill,
       [](TCXBrush* x) { EXPECT_EQ(static_cast<TCXHatchBrush*>(x)->GetHatchStyle(), HatchStyleCross); }},
      {"texture without image is the colour",
       [](TKVGPBrush* b) { b->SetBrushType(BrushTypeTextureFill); b->SetColor(0xFF102030); }, BrushTypeSolidColor,
       [](TCXBrush* x) { EXPECT_EQ(static_cast<TCXSolidBrush*>(x)->GetColor(), 0xFF102030u); }},
      {"texture keeps the wrap mode",
       [](TKVGPBrush* b) {
         b->SetBrushType(BrushTypeTextureFill);
         // With an image present the texture type is kept, unlike in the case above, where the
         // same type without an image falls back to the brush colour.
         b->Texture()->SetGPImage(CXImage(TCXBitmap::Create(2, 2)));
         b->SetWrapMode(WrapModeTileFlipX);
       },
       BrushTypeTextureFill,
       [](TCXBrush* x) { EXPECT_EQ(static_cast<TCXTextureBrush*>(x)->GetWrapMode(), WrapModeTileFlipX); }},
      {"path gradient without points is the centre colour",
       [](TKVGPBrush* b) { b->SetBrushType(BrushTypePathGradient); b->Gradient()->CenterColor()->SetColor(0xFF00AA00); },
       BrushTypeSolidColor,
       [](TCXBrush* x) { EXPECT_EQ(static_cast<TCXSolidBrush*>(x)->GetColor(), 0xFF00AA00u); }},
      {"path gradient scales its points, centre point unscaled",
       [](TKVGPBrush* b) {
         b->SetBrushType(BrushTypePathGradient);
         // The brush is made with the scales 2 and 3, so the points become (0,0), (20,0) and
         // (20,30), and their bounds are the rectangle 0, 0, 20, 30 checked below.
         for (TPointF p : {TPointF{0, 0}, TPointF{10, 0}, TPointF{10, 10}}) b->Gradient()->Path()->Add(p.X, p.Y);
         // One surround colour for three points: the list is passed on as it is and not filled up
         // to the number of points.
         b->Gradient()->Colors()->Add(0xFF0000FF);
         b->Gradient()->CenterColor()->SetColor(0xFFFFFFFF);
         // The automatic centre has to be off for the X set next to count. That X stays 3 in the
         // built brush, where scaling would have made it 6.
         b->Gradient()->CenterColor()->Point()->SetAutoCenter(false);
         b->Gradient()->CenterColor()->Point()->SetX(3);
       },
       BrushTypePathGradient,
       [](TCXBrush* x) {
         auto* g = static_cast<TCXPathGradientBrush*>(x);
         EXPECT_EQ(g->GetRectangle(), (TCXRectF{0, 0, 20, 30}));
         EXPECT_EQ(g->GetCenterPoint().X, 3.0f);
         EXPECT_EQ(g->GetSurroundColors(), std::vector<TAlphaColor>{0xFF0000FF});
       }},
      {"linear gradient: clamp becomes tile, default colours",
       [](TKVGPBrush* b) { b->SetBrushType(BrushTypeLinearGradient); }, BrushTypeLinearGradient,
       [](TCXBrush* x) {
         auto* g = static_cast<TCXLinearGradientBrush*>(x);
         // The brush still has its default wrap mode, clamp, which GDI+ does not take for a linear
         // gradient, so the built brush gets tile instead.
         EXPECT_EQ(g->GetWrapMode(), WrapModeTile);
         EXPECT_EQ(g->GetColor1(), 0xFFFF0000u);
         EXPECT_EQ(g->GetColor2(), 0xFFFFFF00u);
         // Outside points mode the gradient spans the rectangle handed to GetGPBrush, without the
         // scales 2 and 3 applied to it.
         EXPECT_EQ(g->GetRectangle(), R2);
       }},
      {"linear gradient between scaled points with a blend",
       [](TKVGPBrush* b) {
         b->SetBrushType(BrushTypeLinearGradient);
         b->SetLinearGradientMode(lmPoints);
         // With the scales 2 and 3 the points (1,1) and (4,1) become (2,3) and (8,3). The
         // rectangle between them starts at 2, 3 and is 8 - 2 = 6 wide and 0 high.
         b->Gradient()->Path()->Add(1, 1);
         b->Gradient()->Path()->Add(4, 1);
         // Only the first colour is given, so the second keeps its default, yellow.
         b->Gradient()->Colors()->Add(0xFF000000);
         b->Blend()->SetEnabled(true);
         // The arguments are position, then value. The entries (0, 0) and (1, 0.5) therefore give
         // the factors 0 and 0.5.
         b->Blend()->Blends()->Add(0, 0);
         b->Blend()->Blends()->Add(1, 0.5f);
       },
       BrushTypeLinearGradient,
       [](TCXBrush* x) {
         auto* g = static_cast<TCXLinearGradientBrush*>(x);
         EXPECT_EQ(g->GetColor1(), 0xFF000000u);
         EXPECT_EQ(g->GetColor2(), 0xFFFFFF00u);
         EXPECT_EQ(g->GetRectangle(), (TCXRectF{2, 3, 6, 0}));
         EXPECT_EQ(g->GetBlend().Factors, (std::vector<float>{0, 0.5f}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The last two arguments are the horizontal and the vertical scale. They differ, so a mix-up
    // of the two axes would show in the expected rectangles.
    auto brush = Make<TKVGPBrush>(nullptr, nullptr, nullptr, 2.0f, 3.0f);
    c.Setup(brush);
    CXBrush built = brush->GetGPBrush(R2);
    ASSERT_EQ(built->GetType(), c.Type);
    c.Check(built.Get());
  }
}

// A blend shape is put on the gradient only with Focus and Scale within 0..1,
// which is all GDI+ takes; with others the brush is built without it.
TEST(GDIPlusProperties, ABlendShapeOutsideItsRangeIsLeftOff) {
  // The accepted rows sit partly on the limits (Focus 0, Scale 1), and the refused ones break one
  // limit at a time, on either side. NaN gets its own row because a comparison with it is false,
  // so a check written as "below 0 or above 1" would let it through.
  struct Case {
    TKVGPBlendShapeType Shape;
    float Focus, Scale;
    bool Applied;
  } cases[] = {{bstBell, 0.5f, 1, true},    {bstTriangular, 0, 0.5f, true}, {bstBell, -1, 1, false},
               {bstTriangular, 1.5f, 1, false}, {bstBell, 0.5f, 2, false},   {bstTriangular, 0.5f, -0.5f, false},
               {bstBell, std::nanf(""), 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Shape) << " " << c.Focus << " " << c.Scale);
    auto brush = Make<TKVGPBrush>();
    brush->SetBrushType(BrushTypeLinearGradient);
    // No blend entries are added, so any factors found in the built brush can come only from the
    // shape.
    brush->Blend()->SetEnabled(true);
    brush->Blend()->Shape()->SetShapeType(c.Shape);
    brush->Blend()->Shape()->SetFocus(c.Focus);
    brush->Blend()->Shape()->SetScale(c.Scale);
    CXBrush built;
    // The build must succeed for refused values too. ASSERT is used because the lines after it
    // read the built brush.
    ASSERT_NO_THROW(built = brush->GetGPBrush(R2));
    ASSERT_EQ(built->GetType(), BrushTypeLinearGradient);
    // A shape that was applied shows as a list of factors that is not empty; one left off leaves
    // the list empty.
    EXPECT_EQ(!static_cast<TCXLinearGradientBrush*>(built.Get())->GetBlend().Factors.empty(), c.Applied);
  }
}

// Built pens and brushes are kept until a property changes. The test compares the handles, not
// their contents: the same handle means nothing was rebuilt, a different one means the change
// dropped the old object.
TEST(GDIPlusProperties, AChangeRebuildsOnceAndReachesTheOwner) {
  int changes = 0;
  auto pen = Make<TKVGPPen>(nullptr, nullptr, [&] { ++changes; }, 2.0f, 2.0f);
  // The pen is made with the scale 2 and still has its default width 1, so the factor 1.5 gives
  // 1.5 x 1 x 2 = 3.
  CXPen first = pen->GetGPPenInt(R1, 1.5f);
  EXPECT_EQ(first->GetWidth(), 3.0f); // factor x width x scale
  CXBrush brush = pen->Brush()->GetGPBrush(R1);
  // Not keyed by the rectangle or the factor.
  EXPECT_EQ(pen->GetGPPenInt(R2, 4.0f), first);
  EXPECT_EQ(pen->Brush()->GetGPBrush(R2), brush);

  // The steps go from the pen's own property down to a list three objects deep. Each must travel
  // up to the pen, drop its kept object and reach the owner exactly once.
  struct Change {
    const char* Name;
    std::function<void()> Apply;
  } steps[] = {
      {"own property", [&] { pen->SetWidth(2); }},
      {"brush colour", [&] { pen->Brush()->SetColor(0xFF00FF00); }},
      {"list deep in the brush", [&] { pen->Brush()->Gradient()->Colors()->Add(1); }},
      {"dash style", [&] { pen->DashStyle()->SetStyle(DashStyleDot); }},
      {"compound",
       [&] {
         // Two values are added, so without the batch the owner would be told twice and the step
         // would miss the expected single change.
         pen->Compound()->BeginUpdate();
         pen->Compound()->Add(0.2f);
         pen->Compound()->Add(0.8f);
         pen->Compound()->EndUpdate();
       }},
  };
  for (const Change& s : steps) {
    SCOPED_TRACE(s.Name);
    const int before = changes;
    // Holding the old pen through the change keeps its object alive, so the rebuilt one cannot
    // turn up at the same address and be mistaken for it.
    CXPen old = pen->GetGPPen(R1);
    s.Apply();
    EXPECT_EQ(changes, before + 1);
    CXPen rebuilt = pen->GetGPPen(R1);
    EXPECT_NE(rebuilt, old);
    // A second request, with another rectangle, returns the pen just built: one change causes one
    // rebuild.
    EXPECT_EQ(pen->GetGPPen(R2), rebuilt);
  }
  // The same value again is no change.
  const int before = changes;
  CXPen kept = pen->GetGPPen(R1);
  // The width is already 2 from the first step of the table, so the setter has nothing to change,
  // tells nobody and leaves the kept pen in place.
  pen->SetWidth(2);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(pen->GetGPPen(R1), kept);

  // A batch collapses list edits into one notification.
  pen->Compound()->BeginUpdate();
  pen->Compound()->Add(0.1f);
  pen->Compound()->Add(0.2f);
  pen->Compound()->EndUpdate();
  // The count taken before the repeated SetWidth still holds, since that call told nothing. The
  // batch adds exactly one to it.
  EXPECT_EQ(changes, before + 1);
}

TEST(GDIPlusProperties, ValuesAreKeptInTheirRanges) {
  auto pen = Make<TKVGPPen>();
  // A width of zero or less is raised to a small positive minimum instead of being refused or
  // stored as given.
  for (float w : {0.0f, -3.0f}) {
    pen->SetWidth(w);
    EXPECT_EQ(pen->Width(), 0.0001f);
  }
  // Compound values are limited to 0..1 as they are added: 1.5 becomes 1 and -1 becomes 0. The
  // order is not corrected, so the list may hold falling values.
  pen->Compound()->Add(1.5f);
  pen->Compound()->Add(-1.0f);
  pen->DashStyle()->CustomDash()->Add(-2);
  pen->DashStyle()->CustomDash()->Add(3);
  // Replacing an entry goes through the same limit as adding one, so -4 turns the stored 3 into 0.
  pen->DashStyle()->CustomDash()->SetItem(1, -4);
  EXPECT_EQ(pen->Compound()->Items(), (std::vector<float>{1, 0}));
  EXPECT_EQ(pen->DashStyle()->CustomDash()->Items(), (std::vector<float>{0, 0}));
  auto size = Make<TKVGPSize>();
  size->SetWidth(-5);
  size->SetHeight(4);
  EXPECT_EQ(size->Size(), (TCXSizeF{0, 4}));

  // Drops the list {1, 0} left from above, so the pen built below depends on the dash alone.
  pen->Compound()->Clear();
  pen->SetWidth(2);
  pen->DashStyle()->SetStyle(DashStyleCustom);
  // The zeros are overwritten first, because a dash list that contains a length of 0 is left off
  // the built pen.
  pen->DashStyle()->CustomDash()->SetItem(0, 2);
  pen->DashStyle()->CustomDash()->SetItem(1, 1);
  CXPen p = pen->GetGPPen(R1);
  EXPECT_EQ(p->GetDashStyle(), DashStyleCustom);
  // The pattern is passed on as stored, not multiplied by the width 2: GDI+ counts dash lengths in
  // units of the pen width.
  EXPECT_EQ(p->GetDashPattern(), (std::vector<float>{2, 1}));
}

// A brush and a pen with something changed at every level, through both stored forms.
TEST(GDIPlusProperties, EveryObjectRoundTripsWithoutItsDefaults) {
  auto pen = Make<TKVGPOptionalMultiPen>();
  pen->SetWidth(3);
  // False is the value that differs from the default, so it is the one that gets written. An
  // object left enabled would store nothing here.
  pen->SetEnabled(false);
  pen->SetLineJoin(LineJoinRound);
  pen->Brush()->SetBrushType(BrushTypePathGradient);
  pen->Brush()->Gradient()->Path()->Add(1.5f, 2);
  pen->Brush()->Gradient()->Path()->Add(-4, 8);
  // A colour with its top bit set, which a signed 32-bit reading would turn negative on the way
  // through a stored form.
  pen->Brush()->Gradient()->Colors()->Add(0xFFFFFFFF);
  pen->Brush()->Gradient()->CenterColor()->Point()->SetY(7);
  pen->Brush()->Blend()->Blends()->Add(0.25f, 0.75f);
  pen->Brush()->Blend()->Shape()->SetShapeType(bstBell);
  pen->Brush()->InterpolationColors()->Add(0xFF123456, 0.5f);
  pen->Brush()->Hatch()->SetBackgroundColor(0x80FFFFFF);
  pen->Brush()->Texture()->SetGPImage(CXImage(TCXBitmap::Create(3, 2)));
  // A single marked pixel shows that the contents of the image survive, and not just its size.
  pen->Brush()->Texture()->GPImage()->SetPixel(1, 1, 0xFF00FF00);
  pen->DashStyle()->CustomDash()->Add(2);
  pen->Compound()->Add(0.25f);
  // Only the width is set by hand. The colour comes from the collection's palette and differs from
  // the pen's red default, so it has to be stored as well.
  pen->AdditionalPens()->Add()->Pen()->SetWidth(5);

  // The one call here that also runs the text through jq. The text then serves both as input for
  // the copy and as the form the copy has to reproduce.
  const String json = Json(pen, true);
  // Only what differs is written; the additional pen's colour was chosen, so it is stored.
  EXPECT_EQ(json.find("\"Alignment\""), String::npos);
  EXPECT_EQ(json.find("\"WrapMode\""), String::npos);
  EXPECT_NE(json.find("\"Enabled\":false"), String::npos);
  EXPECT_NE(json.find("\"Points\""), String::npos);

  // Shared by both stored forms. An ASSERT inside a lambda ends only the lambda, so after a failed
  // one the rest of the test still runs.
  auto check = [&](TKVGPOptionalMultiPen* c) {
    EXPECT_EQ(c->Width(), 3.0f);
    EXPECT_FALSE(c->Enabled());
    EXPECT_EQ(c->LineJoin(), LineJoinRound);
    TKVGPBrush* b = c->Brush();
    EXPECT_EQ(b->BrushType(), BrushTypePathGradient);
    // Never set, so never written: the copy gets this red from its own default as a pen's brush.
    EXPECT_EQ(b->Color(), 0xFFFF0000u);
    // The count is asserted before an entry is read, so a list that came back too short fails here
    // and is not indexed past its end.
    ASSERT_EQ(b->Gradient()->Path()->Count(), 2);
    EXPECT_EQ(b->Gradient()->Path()->GetItem(1).Y, 8.0f);
    EXPECT_EQ(b->Gradient()->Colors()->Items(), std::vector<TAlphaColor>{0xFFFFFFFF});
    EXPECT_EQ(b->Gradient()->CenterColor()->Point()->GetY(), 7.0f);
    ASSERT_EQ(b->Blend()->Blends()->Count(), 1);
    EXPECT_EQ(b->Blend()->Blends()->GetItem(0).Value, 0.75f);
    EXPECT_EQ(b->Blend()->Shape()->ShapeType(), bstBell);
    ASSERT_EQ(b->InterpolationColors()->Count(), 1);
    EXPECT_EQ(b->InterpolationColors()->GetItem(0).Color, 0xFF123456u);
    EXPECT_EQ(b->InterpolationColors()->GetItem(0).Position, 0.5f);
    EXPECT_EQ(b->Hatch()->BackgroundColor(), 0x80FFFFFFu);
    ASSERT_FALSE(b->Texture()->IsEmpty());
    EXPECT_EQ(b->Texture()->GPImage()->GetPixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(c->DashStyle()->CustomDash()->Items(), std::vector<float>{2});
    EXPECT_EQ(c->Compound()->Items(), std::vector<float>{0.25f});
    ASSERT_EQ(c->AdditionalPens()->Count(), 1);
    EXPECT_EQ(c->AdditionalPens()->GetItem(0)->Pen()->Width(), 5.0f);
    EXPECT_EQ(c->AdditionalPens()->GetItem(0)->Pen()->Brush()->Color(), 0xFF00FF00u);
  };
  {
    auto copy = Make<TKVGPOptionalMultiPen>();
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy);
    check(copy);
    // Storing the copy again and comparing the whole text also covers the properties that check
    // does not look at.
    EXPECT_EQ(Json(copy), json);
  }
  {
    auto copy = Make<TKVGPOptionalMultiPen>();
    const TBytes bytes = WriteClassic(pen);
    ReadClassic(bytes, copy);
    check(copy);
    EXPECT_TRUE(WriteClassic(copy) == bytes);
  }
}

// Every other object: a fresh one writes no value; a changed one reads back the same in both forms.
TEST(GDIPlusProperties, TheOtherObjectsRoundTripToo) {
  // The cases work on the common base class, so one loop can serve them. Make is called three
  // times for each case: for the object that is changed and for one copy per stored form.
  struct Case {
    const char* Name;
    std::function<TLockPersistent*()> Make;
    std::function<void(TLockPersistent*)> Change;
  } cases[] = {
      {"font", [] { return TKVGPFont::Create(); },
       [](TLockPersistent* o) {
         auto* f = static_cast<TKVGPFont*>(o);
         f->SetName("Arial");
         f->SetStyle({fsItalic, fsStrikeOut});
         f->SetSize(14);
         f->Pen()->SetEnabled(false);
         f->Brush()->SetColor(0xFF112233);
       }},
      {"brush font", [] { return TKVGPBrushFont::Create(); },
       [](TLockPersistent* o) { static_cast<TKVGPBrushFont*>(o)->Brush()->SetBrushType(BrushTypeHatchFill); }},
      {"optional text", [] { return TKVGPOptionalText::Create(); },
       [](TLockPersistent* o) {
         auto* t = static_cast<TKVGPOptionalText*>(o);
         t->SetEnabled(false);
         t->Font()->SetSize(8);
       }},
      {"size", [] { return TKVGPSize::Create(); }, [](TLockPersistent* o) { static_cast<TKVGPSize*>(o)->SetHeight(2.5f); }},
      {"dash style", [] { return TKVGPDashStyle::Create(); },
       [](TLockPersistent* o) {
         auto* d = static_cast<TKVGPDashStyle*>(o);
         d->SetStyle(DashStyleCustom);
         d->SetOffset(0.5f);
         d->CustomDash()->Add(3);
       }},
      {"hatch", [] { return TKVGPHatch::Create(); },
       [](TLockPersistent* o) { static_cast<TKVGPHatch*>(o)->SetStyle(HatchStyleSolidDiamond); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFreeing<TLockPersistent> object{c.Make()};
    // Fonts always store their size.
    String fresh = Json(object);
    // The piece removed is ten characters long, counting the leading comma. It matches only the
    // default size 10, so objects without a size pass through unchanged.
    if (size_t at = fresh.find(",\"Size\":10"); at != String::npos) fresh.erase(at, 10);
    EXPECT_FALSE(HasValues(fresh)) << fresh;
    c.Change(object);
    const String json = Json(object, true);
    // Both forms are taken from the same changed object, before either copy exists.
    const TBytes bytes = WriteClassic(object);
    TFreeing<TLockPersistent> fromJson{c.Make()};
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), fromJson);
    EXPECT_EQ(Json(fromJson), json);
    TFreeing<TLockPersistent> fromClassic{c.Make()};
    ReadClassic(bytes, fromClassic);
    // The copy read from the classic stream is compared through its JSON, so the two forms must
    // agree with each other and not just each with itself.
    EXPECT_EQ(Json(fromClassic), json);
    EXPECT_TRUE(WriteClassic(fromClassic) == bytes);
  }
}

// Whether a colour or style is written depends on the default the owner gave, not on one fixed
// value for the class. Moving the default alone leaves nothing to store; a value of its own that
// differs from it is stored.
TEST(GDIPlusProperties, StoredRulesFollowTheDefaultsOwnersGive) {
  struct Case {
    const char* Name;
    std::function<void(TKVGPBrush*, TKVGPFont*)> Setup;
    // Both flags are checked in every case, so a change to the brush must not make the font store
    // its style, nor the reverse.
    bool ColorStored, StyleStored;
  } cases[] = {
      {"colour default moved", [](TKVGPBrush* b, TKVGPFont*) { b->SetColorDefault(0xFF0000FF); }, false, false},
      {"other colour", [](TKVGPBrush* b, TKVGPFont*) { b->SetColorDefault(0xFF0000FF); b->SetColor(0xFF000001); },
       true, false},
      {"style default", [](TKVGPBrush*, TKVGPFont* f) { f->SetStyleDefault({fsBold}); }, false, false},
      {"other style", [](TKVGPBrush*, TKVGPFont* f) { f->SetStyleDefault({fsBold}); f->SetStyle({fsItalic}); }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto brush = Make<TKVGPBrush>();
    auto font = Make<TKVGPFont>();
    c.Setup(brush, font);
    // The opening quote is part of the search, so a longer name that merely ends in Color does not
    // match.
    EXPECT_EQ(Json(brush).find("\"Color\"") != String::npos, c.ColorStored);
    const String fontJson = Json(font);
    EXPECT_EQ(fontJson.find("\"Style\"") != String::npos, c.StyleStored);
    EXPECT_NE(fontJson.find("\"Size\":10"), String::npos); // always stored
  }
  auto font = Make<TKVGPFont>();
  font->SetStyle({fsBold, fsUnderline});
  font->SetSize(12);
  CXFont f = font->GetGPFont();
  EXPECT_EQ(f->GetFamily(), "Microsoft Sans Serif");
  // Each member of the style set becomes one bit, and the bits are joined: bold and underline
  // here.
  EXPECT_EQ(f->GetStyle(), FontStyleBold | FontStyleUnderline);
  EXPECT_EQ(f->GetSize(), 12.0f);
  // Unlike a pen or a brush, a font is not kept: each call builds a new one. While f holds the
  // first, the second cannot share its address.
  EXPECT_NE(font->GetGPFont(), f);
}

// 0xFFFFFFFF read as a signed 32-bit number is -1 and would fill all eight bytes with FF.
// Zero-extended, it has FF in the four low bytes, which come first in the stream, and 0 in the
// four high ones.
TEST(GDIPlusProperties, ColoursAreStoredZeroExtended) {
  auto colors = Make<TKVGPColors>();
  colors->Add(0xFFFFFFFF);
  const TBytes bytes = WriteClassic(colors);
  // "Colors", list, count 1, then the colour as a 64-bit integer.
  const TBytes expected{6, 'C', 'o', 'l', 'o', 'r', 's', vaList, vaInt8, 1, vaInt64, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                        vaNull, vaNull};
  EXPECT_TRUE(bytes == expected);
  auto copy = Make<TKVGPColors>();
  ReadClassic(bytes, copy);
  EXPECT_EQ(copy->Items(), std::vector<TAlphaColor>{0xFFFFFFFF});
}

// A stored count that does not fit the data, or fewer than the entries, is refused before anything is sized by it.
TEST(GDIPlusProperties, MalformedStoredListsAreRefused) {
  // The start the cases share: the name with its length in front, then the list marker. Each Tail
  // continues with the count, the entries and the two end marks.
  const TBytes head{6, 'V', 'a', 'l', 'u', 'e', 's', vaList};
  struct Case {
    const char* Name;
    // The count FF FF FF 7F is 2147483647 with its low byte first, and FF as a signed byte is -1.
    // The singles 00 00 80 3F and 00 00 00 40 are 1 and 2.
    TBytes Tail;
    const char* Message; // empty: read
    std::vector<float> Values;
  } cases[] = {
      {"huge count", {vaInt32, 0xFF, 0xFF, 0xFF, 0x7F, vaNull, vaNull}, "does not fit", {}},
      {"negative count", {vaInt8, 0xFF, vaNull, vaNull}, "does not fit", {}},
      {"more entries than the count", {vaInt8, 1, vaSingle, 0, 0, 0x80, 0x3F, vaSingle, 0, 0, 0, 0x40, vaNull, vaNull},
       "more than its count", {}},
      {"fewer entries stay zero", {vaInt8, 3, vaSingle, 0, 0, 0x80, 0x3F, vaNull, vaNull}, "", {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes bytes = head;
    bytes.insert(bytes.end(), c.Tail.begin(), c.Tail.end());
    int changes = 0;
    auto values = Make<TKVGPSingleArray>(nullptr, nullptr, [&] { ++changes; });
    // An old value to tell the outcomes apart: a refused read must leave the 9 in place, a good
    // one must replace it.
    values->Add(9);
    // Forgets the notification from the Add above, so the count at the end belongs to the read
    // alone.
    changes = 0;
    if (*c.Message) {
      try {
        ReadClassic(bytes, values);
        // Reached only when the read accepted a list it had to refuse.
        ADD_FAILURE() << "read";
      } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find(c.Message), String::npos) << e.Message();
      }
      // A refused list changes nothing, although the owner is still told once, as the last check
      // shows.
      EXPECT_EQ(values->Items(), std::vector<float>{9});
    } else {
      // A count of 3 with a single entry sizes the list to three and fills the first place, so the
      // values are 1, 0, 0.
      ReadClassic(bytes, values);
      EXPECT_EQ(values->Items(), c.Values);
    }
    EXPECT_EQ(changes, 1); // notified in every case
  }
}

// Values a file holds outside a list's range are limited on read as the
// setters limit them, through both stored forms.
TEST(GDIPlusProperties, StoredValuesAreLimitedToTheirRanges) {
  // "Values": a list of the count 4 and the singles -2, NaN, 1.5, 0.25.
  const TBytes list{vaList,   vaInt8, 4,    vaSingle, 0, 0,    0,    0xC0, vaSingle, 0,    0, 0xC0, 0x7F,
                    vaSingle, 0,      0,    0xC0,     0x3F, vaSingle, 0, 0,    0x80, 0x3E, vaNull};
  // The classic form is the name, the list and a final end mark. The JSON form further down uses
  // the same list bytes without name and end mark, so both readers see identical data.
  TBytes classic{6, 'V', 'a', 'l', 'u', 'e', 's'};
  classic.insert(classic.end(), list.begin(), list.end());
  classic.push_back(vaNull);
  // From -2, NaN, 1.5 and 0.25 both classes make 0, 0 for the first two. They part at 1.5, which a
  // dash length keeps and a compound position lowers to 1.
  struct Case {
    const char* Name;
    std::function<TKVGPSingleArray*()> Make;
    std::vector<float> Values;
  } cases[] = {
      {"custom dash: no negative or NaN length", [] { return TKVGPCustomDash::Create(); }, {0, 0, 1.5f, 0.25f}},
      {"compound: positions within 0..1", [] { return TKVGPPenCompound::Create(); }, {0, 0, 1, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFreeing<TKVGPSingleArray> fromClassic{c.Make()};
    ReadClassic(classic, fromClassic);
    EXPECT_EQ(fromClassic->Items(), c.Values);
    TFreeing<TKVGPSingleArray> fromJson{c.Make()};
    // The object supplies its own class name as the outer key, so the same line serves both
    // classes. The list travels as base64 text in a string.
    const String json = "{\"" + fromJson->ClassName() + "\":{\"Values\":\"" + EncodeBase64(list) + "\"}}";
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), fromJson);
    EXPECT_EQ(fromJson->Items(), c.Values);
    // And so are values set or added.
    fromJson->SetItem(2, std::nanf(""));
    // A NaN with the sign bit set has to give 0 like any other. It lands at index 4, behind the
    // four entries that were read.
    fromJson->Add(-std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(fromJson->GetItem(2), 0.0f);
    EXPECT_EQ(fromJson->GetItem(4), 0.0f);
  }
}

// A new item takes the palette colour that the items already in the collection use least, and the
// earliest one when several are equal. Three pens therefore get three different colours.
TEST(GDIPlusProperties, NewPensTakeTheLeastUsedPaletteColour) {
  auto pens = Make<TKVGPPenCollection>();
  std::vector<TAlphaColor> got;
  for (int i = 0; i < 3; ++i) got.push_back(pens->Add()->Pen()->Brush()->Color());
  EXPECT_EQ(got, (std::vector<TAlphaColor>{0xFF00FF00, 0xFF0000FF, 0xFFFFFF00}));
  // Choosing a colour does not move the default, which stays red. The chosen colour thus differs
  // from it and is written to the stored forms.
  EXPECT_EQ(pens->GetItem(0)->Pen()->Brush()->ColorDefault(), 0xFFFF0000u);

  int changes = 0;
  // The last argument replaces the palette with one of two colours, which makes the counting easy
  // to follow.
  auto items = Make<TKVGPColorItems>(nullptr, nullptr, [&] { ++changes; },
                                     std::vector<TAlphaColor>{0xFF000001, 0xFF000002});
  TKVGPColorItem* a = static_cast<TKVGPColorItem*>(items->Add());
  TKVGPColorItem* b = static_cast<TKVGPColorItem*>(items->Add());
  EXPECT_EQ(a->Color(), 0xFF000001u); // the new item is left out of the count
  EXPECT_EQ(b->Color(), 0xFF000002u);
  changes = 0;
  // Now both items use the second colour. The first is used by none, so the item added below gets
  // it back.
  a->SetColor(0xFF000002);
  // The same colour a second time is no change, so the count stays at 1.
  a->SetColor(0xFF000002);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(static_cast<TKVGPColorItem*>(items->Add())->Color(), 0xFF000001u);
  // With two empty lists there is nothing to choose from, and the answer is red.
  EXPECT_EQ(KVChooseColor({}, {}), 0xFFFF0000u);
}

// What a pen or brush draws on a white 64 x 48 bitmap: a line across and a
// rectangle outline with the pen, the rectangle filled with the brush.
std::vector<TAlphaColor> Picture(TKVGPPen* APen, TKVGPBrush* ABrush) {
  // Leaves a white margin around the shape, so an outline or a line end that grows past its place
  // shows in the pixels.
  const TCXRectF r{6, 6, 50, 34};
  CXBitmap b = CanvexaTest::Render(64, 48, 0xFFFFFFFF, [&](TCXGraphics& G) {
    // Either argument may be nullptr, and its part of the picture is then skipped. That lets a
    // test compare a pen or a brush alone.
    if (ABrush) G.FillRectangle(*ABrush->GetGPBrush(r), r);
    if (APen) {
      CXPen p = APen->GetGPPen(r);
      G.DrawLine(*p, 2, 40, 60, 8);
      G.DrawRectangle(*p, r.X, r.Y, r.Width, r.Height);
    }
  });
  std::vector<TAlphaColor> pixels;
  // Row by row, so pixel (x, y) is at y * 64 + x and two pictures are equal exactly when each of
  // their pixels is.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) pixels.push_back(b->GetPixel(x, y));
  return pixels;
}

// A dash or compound list Canvexa refuses (as GDI+ does) is left off: the pen
// draws as it does without it, instead of failing every time it is drawn.
TEST(GDIPlusProperties, APenWithADashOrCompoundCanvexaRefusesDrawsWithoutIt) {
  constexpr float Inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* Name;
    std::function<void(TKVGPPen*)> Setup;
  } cases[] = {
      {"a dash of length 0", [](TKVGPPen* P) { P->DashStyle()->CustomDash()->Add(0); P->DashStyle()->CustomDash()->Add(2); }},
      {"a negative dash (stored as 0)", [](TKVGPPen* P) { P->DashStyle()->CustomDash()->Add(-3); }},
      {"a dash not finite", [](TKVGPPen* P) { P->DashStyle()->CustomDash()->Add(Inf); P->DashStyle()->CustomDash()->Add(1); }},
      {"one compound value", [](TKVGPPen* P) { P->Compound()->Add(0.3f); }},
      {"falling compound values", [](TKVGPPen* P) { P->Compound()->Add(0.8f); P->Compound()->Add(0.3f); }},
  };
  auto plain = Make<TKVGPPen>();
  plain->SetWidth(5);
  // The reference pen has the custom style too, only without a list. A difference in the pictures
  // can then come only from a list that was applied.
  plain->DashStyle()->SetStyle(DashStyleCustom);
  const std::vector<TAlphaColor> expected = Picture(plain, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto pen = Make<TKVGPPen>();
    pen->SetWidth(5);
    pen->DashStyle()->SetStyle(DashStyleCustom);
    c.Setup(pen);
    std::vector<TAlphaColor> got;
    // A refused list could show as an exception while the pen is built or while it draws. Both
    // happen inside Picture, so both are covered.
    ASSERT_NO_THROW(got = Picture(pen, nullptr));
    EXPECT_TRUE(got == expected);
  }
  // A list Canvexa takes is still applied.
  auto dashed = Make<TKVGPPen>();
  dashed->SetWidth(5);
  dashed->DashStyle()->SetStyle(DashStyleCustom);
  dashed->DashStyle()->CustomDash()->Add(0);
  // Replaces the 0 before the pen is first built. It is then drawn with the list {2, 1}, whose
  // gaps must make the picture differ.
  dashed->DashStyle()->CustomDash()->SetItem(0, 2);
  dashed->DashStyle()->CustomDash()->Add(1);
  EXPECT_FALSE(Picture(dashed, nullptr) == expected);
}

// Gradient brushes whose lists or points Canvexa refuses still fill: a part it
// refuses is left off, a gradient without a direction is its first colour, a
// path of one point its centre colour, and surround colours beyond the points
// are not used.
TEST(GDIPlusProperties, AGradientBrushCanvexaRefusesPartsOfStillFills) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  // Two colours of their own, blue and green, so that the picture differs from one made with the
  // default colours.
  auto linear = [](TKVGPBrush* B) {
    B->SetBrushType(BrushTypeLinearGradient);
    B->Gradient()->Colors()->Add(0xFF0000FF);
    B->Gradient()->Colors()->Add(0xFF00FF00);
  };
  // Three points with a chosen number of surround colours. The fourth colour is magenta where the
  // others are green, so using it by mistake would show against the brush with three.
  auto triangle = [](TKVGPBrush* B, int AColors) {
    B->SetBrushType(BrushTypePathGradient);
    B->Gradient()->Path()->Add(6, 6);
    B->Gradient()->Path()->Add(56, 6);
    B->Gradient()->Path()->Add(30, 40);
    B->Gradient()->CenterColor()->SetColor(0xFF000000);
    for (int i = 0; i < AColors; ++i) B->Gradient()->Colors()->Add(i == 3 ? 0xFFFF00FF : 0xFF00FF00);
  };
  // Returns a setup that only colours a solid brush, for the cases where the whole gradient falls
  // back to one colour.
  auto solid = [](TAlphaColor AColor) { return [AColor](TKVGPBrush* B) { B->SetColor(AColor); }; };
  // Returns a setup for a gradient between two given points without a colour list. The first
  // colour is then the default red, which is what those cases expect.
  auto points = [](TPointF A, TPointF B) {
    return [A, B](TKVGPBrush* Br) {
      Br->SetBrushType(BrushTypeLinearGradient);
      Br->SetLinearGradientMode(lmPoints);
      Br->Gradient()->Path()->Add(A.X, A.Y);
      Br->Gradient()->Path()->Add(B.X, B.Y);
    };
  };
  struct Case {
    const char* Name;
    // Both functions prepare a fresh brush. The first makes the one with a refused part, the
    // second a plain one that must fill the rectangle with the same pixels.
    std::function<void(TKVGPBrush*)> Setup, Expected;
  } cases[] = {
      {"a blend of one entry", [&](TKVGPBrush* B) { linear(B); B->Blend()->SetEnabled(true); B->Blend()->Blends()->Add(0.25f, 0.75f); }, linear},
      {"one interpolation colour", [&](TKVGPBrush* B) { linear(B); B->InterpolationColors()->Add(0xFFFF0000, 0.5f); }, linear},
      {"a path of one point", [](TKVGPBrush* B) { B->SetBrushType(BrushTypePathGradient); B->Gradient()->Path()->Add(3, 3); B->Gradient()->CenterColor()->SetColor(0xFF123456); }, solid(0xFF123456)},
      {"more surround colours than points", [&](TKVGPBrush* B) { triangle(B, 4); }, [&](TKVGPBrush* B) { triangle(B, 3); }},
      {"points mode without points", [](TKVGPBrush* B) { B->SetBrushType(BrushTypeLinearGradient); B->SetLinearGradientMode(lmPoints); }, solid(0xFFFF0000)},
      {"points mode with equal points", points({5, 5}, {5, 5}), solid(0xFFFF0000)},
      {"points mode with points too close", points({0, 0}, {1e-30f, 0}), solid(0xFFFF0000)},
      {"points mode with a point not finite", points({0, 0}, {NaN, 4}), solid(0xFFFF0000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto brush = Make<TKVGPBrush>();
    c.Setup(brush);
    auto expectedBrush = Make<TKVGPBrush>();
    c.Expected(expectedBrush);
    std::vector<TAlphaColor> got;
    ASSERT_NO_THROW(got = Picture(nullptr, brush));
    EXPECT_TRUE(got == Picture(nullptr, expectedBrush));
  }

  // A horizontal line's bounds have no height: a pen of a horizontal gradient
  // still runs from its first colour at the left to its second at the right.
  auto pen = Make<TKVGPPen>();
  pen->SetWidth(6);
  pen->Brush()->SetBrushType(BrushTypeLinearGradient);
  pen->Brush()->Gradient()->Colors()->Add(0xFFFF0000);
  pen->Brush()->Gradient()->Colors()->Add(0xFF0000FF);
  CXBitmap line;
  ASSERT_NO_THROW(line = CanvexaTest::Render(64, 16, 0xFFFFFFFF, [&](TCXGraphics& G) {
    // The rectangle is the exact bounds of the line: 56 wide from x = 4 to x = 60, and 0 high.
    G.DrawLine(*pen->GetGPPen(TCXRectF{4, 8, 56, 0}), 4, 8, 60, 8);
  }));
  // Near and not equal, because the colour has already moved a little one pixel in: about 1.5 of
  // 56, or 7 of 255 steps, well within the 16 allowed.
  EXPECT_TRUE(CanvexaTest::ColorNear(line->GetPixel(5, 8), 0xFFFF0000, 16));
  EXPECT_TRUE(CanvexaTest::ColorNear(line->GetPixel(59, 8), 0xFF0000FF, 16));
  // The line is 6 wide around y = 8 and so covers 5 to 11. Row 1 must keep the background.
  EXPECT_EQ(line->GetPixel(32, 1), 0xFFFFFFFFu);
}

// Adding an item to a pen or colour collection tells the owner at the item's
// creation and at the collection's update, however deep the collection sits
// (the colour the item is given tells nothing); in a batch, the updates are
// told once at its end.
TEST(GDIPlusProperties, AddingACollectionItemTellsTheOwnerAtItsCreationAndItsUpdate) {
  // One counter serves three owners. Each case sets it to 0 first and touches only its own
  // collection.
  int changes = 0;
  auto text = Make<TKVGPOptionalText>(nullptr, nullptr, [&] { ++changes; });
  auto pen = Make<TKVGPOptionalMultiPen>(nullptr, nullptr, [&] { ++changes; });
  auto colors = Make<TKVGPColorItems>(nullptr, nullptr, [&] { ++changes; },
                                      std::vector<TAlphaColor>{0xFF000001, 0xFF000002});
  struct Case {
    const char* Name;
    TCollection* List;
  } cases[] = {{"pens of a multi-pen", pen->AdditionalPens()},
               {"pens of a text's font", text->Font()->Pen()->AdditionalPens()},
               {"colour items", colors}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    changes = 0;
    c.List->Add();
    EXPECT_EQ(changes, 2);
    changes = 0;
    c.List->BeginUpdate();
    c.List->Add();
    c.List->Add();
    // The batch holds back only the collection's updates. The two creations are told at once, and
    // EndUpdate adds the third notification.
    EXPECT_EQ(changes, 2) << "the creations";
    c.List->EndUpdate();
    EXPECT_EQ(changes, 3);
    changes = 0;
    c.List->Delete(0);
    EXPECT_EQ(changes, 1);
  }
  // New pens still take the palette colours, and a pen's own change still tells.
  TKVGPPenCollection* pens = pen->AdditionalPens();
  // The first pen, the green one, was deleted in the loop. The two added in the batch, blue and
  // yellow, moved down to the places 0 and 1.
  EXPECT_EQ(pens->GetItem(0)->Pen()->Brush()->Color(), 0xFF0000FFu);
  EXPECT_EQ(pens->GetItem(1)->Pen()->Brush()->Color(), 0xFFFFFF00u);
  changes = 0;
  pens->GetItem(1)->Pen()->SetWidth(4);
  EXPECT_EQ(changes, 1);
}

// A font, pen or colour list assigned from another (as the inspector's font
// dialog does for every other selected component) takes its outline pens and
// colour items; a font tells its owner once, a colour list at each item's
// creation and at the end.
TEST(GDIPlusProperties, AssigningCopiesPenAndColourItems) {
  auto from = Make<TKVGPFont>();
  from->SetSize(14);
  TKVGPPenCollection* pens = from->Pen()->AdditionalPens();
  pens->Add()->Pen()->SetWidth(3);
  pens->Add()->Pen()->Brush()->SetColor(0xFF123456);
  pens->GetItem(1)->Pen()->DashStyle()->SetStyle(DashStyleDot);
  int changes = 0;
  auto to = Make<TKVGPFont>(nullptr, nullptr, [&] { ++changes; });
  // The target already has a pen of its own. After the assignment there are two pens and not
  // three, so the old content is replaced and not added to.
  to->Pen()->AdditionalPens()->Add()->Pen()->SetWidth(9);
  changes = 0;
  ASSERT_NO_THROW(to->Assign(from));
  EXPECT_EQ(changes, 1);
  // Comparing the whole text shows that the nested values arrived as well, including the width and
  // the dash style of the additional pens.
  EXPECT_EQ(Json(to), Json(from, true));
  ASSERT_EQ(to->Pen()->AdditionalPens()->Count(), 2);
  EXPECT_EQ(to->Pen()->AdditionalPens()->GetItem(1)->Pen()->Brush()->Color(), 0xFF123456u);

  auto source = Make<TKVGPColorItems>(nullptr, nullptr, nullptr, std::vector<TAlphaColor>{0xFF000001});
  static_cast<TKVGPColorItem*>(source->Add())->SetColor(0xFFABCDEF);
  // The first item has left the palette colour by now, so this one gets 0xFF000001 again.
  source->Add();
  changes = 0;
  // The target's palette shares no colour with the source, so a colour chosen anew for a copied
  // item would be noticed below.
  auto colors = Make<TKVGPColorItems>(nullptr, nullptr, [&] { ++changes; },
                                      std::vector<TAlphaColor>{0xFF000002, 0xFF000003});
  ASSERT_NO_THROW(colors->Assign(source));
  EXPECT_EQ(changes, 3) << "each item's creation, then the assignment's end";
  ASSERT_EQ(colors->Count(), 2);
  EXPECT_EQ(colors->GetItem(0)->Color(), 0xFFABCDEFu);
  EXPECT_EQ(colors->GetItem(1)->Color(), 0xFF000001u);
}

// What leaves a property as it was tells its owner nothing, and keeps the
// built pen; what changes it tells once.
TEST(GDIPlusProperties, WhatChangesNothingIsNotTold) {
  int changes = 0;
  auto pen = Make<TKVGPPen>(nullptr, nullptr, [&] { ++changes; });
  // The steps run in order on one pen, and the dash list carries over: {2}, then {3}, then {0},
  // then empty. Moving a step changes what the later ones find.
  struct Step {
    const char* Name;
    std::function<void()> Setup, Apply;
    int Told;
  } steps[] = {
      {"an empty list cleared", nullptr, [&] { pen->Compound()->Clear(); }, 0},
      {"an empty gradient path cleared", nullptr, [&] { pen->Brush()->Gradient()->Path()->Clear(); }, 0},
      {"an empty texture cleared", nullptr, [&] { pen->Brush()->Texture()->Clear(); }, 0},
      {"a value added", nullptr, [&] { pen->DashStyle()->CustomDash()->Add(2); }, 1},
      {"an entry set to what it holds", nullptr, [&] { pen->DashStyle()->CustomDash()->SetItem(0, 2); }, 0},
      {"an entry set to another value", nullptr, [&] { pen->DashStyle()->CustomDash()->SetItem(0, 3); }, 1},
      {"a negative entry where 0 is", [&] { pen->DashStyle()->CustomDash()->SetItem(0, 0); },
       [&] { pen->DashStyle()->CustomDash()->SetItem(0, -4); }, 0},
      {"a list with entries cleared", nullptr, [&] { pen->DashStyle()->CustomDash()->Clear(); }, 1},
      {"a texture with an image cleared", [&] { pen->Brush()->Texture()->SetGPImage(New<TCXBitmap>(2, 2)); },
       [&] { pen->Brush()->Texture()->Clear(); }, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    // Runs before the pen is built and the counter reset, so what the preparation itself tells is
    // not counted.
    if (s.Setup) s.Setup();
    CXPen built = pen->GetGPPen(R1);
    changes = 0;
    s.Apply();
    EXPECT_EQ(changes, s.Told);
    if (s.Told == 0) {
      // Where nothing was told, the very same pen must come back. A rebuild without a notification
      // would fail here.
      EXPECT_EQ(pen->GetGPPen(R1), built);
    }
  }
}

TEST(GDIPlusProperties, ImagesLoadAndSaveByFormatName) {
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-gpimage-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto image = Make<TKVGPImage>();
  EXPECT_EQ(image->Width(), 0);
  image->SaveToFile((dir / "empty.png").string());
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png")); // nothing written for an empty image

  image->SetGPImage(CXImage(TCXBitmap::Create(4, 3)));
  struct Case {
    const char* File;
    uint8_t First; // the file's first byte tells the format
  } cases[] = {{"a.png", 0x89}, {"a", 'B'}, {"a.jpg", 0xFF}, {"a.bmp", 'B'}};
  // A PNG file starts with 0x89, a JPEG file with 0xFF and a BMP file with the letters BM. A name
  // without an extension is saved as BMP.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const String file = (dir / c.File).string();
    image->SaveToFile(file);
    TBytes bytes = ReadAllBytes(file);
    // Asserted first, because the first byte of an empty list must not be read.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], c.First);
    auto loaded = Make<TKVGPImage>();
    // Also covers the file without an extension, whose format cannot be told from its name.
    loaded->LoadFromFile(file);
    EXPECT_EQ(loaded->Width(), 4);
    EXPECT_EQ(loaded->Height(), 3);
  }

  auto missing = Make<TKVGPImage>();
  try {
    missing->LoadFromFile((dir / "none.png").string());
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + (dir / "none.png").string() + "\".");
  }
  EXPECT_TRUE(missing->IsEmpty());
  TStringList* formats = TKVGPImage::GetFormats();
  EXPECT_GE(formats->IndexOf("png"), 0);
  // The caller owns the list that GetFormats returns and has to free it.
  formats->Free();
  std::filesystem::remove_all(dir);
}

TEST(GDIPlusProperties, FontsFillAndOutlineTextPaths) {
  auto font = Make<TKVGPSimpleFont>();
  font->Brush()->SetColor(0xFF0000FF);
  font->Pen()->Brush()->SetColor(0xFFFF0000);
  // An outline 2 wide lies one pixel to each side of the edge at x = 4 and so covers the pixel (4,
  // 10) checked below.
  font->Pen()->SetWidth(2);
  TCXGraphicsPath path;
  path.AddRectangle(TCXRectF{4, 4, 12, 12});
  CXBitmap bitmap(TCXBitmap::Create(20, 20));
  {
    // The inner scope ends the drawing object before any pixel is read.
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap)));
    g->Clear(0xFFFFFFFF);
    font->DrawOnGraphics(*g, path, 1);
  }
  EXPECT_EQ(bitmap->GetPixel(10, 10), 0xFF0000FFu); // filled
  EXPECT_EQ(bitmap->GetPixel(4, 10), 0xFFFF0000u);  // outlined
  EXPECT_EQ(bitmap->GetPixel(1, 1), 0xFFFFFFFFu);

  // Disabled: the outline goes, the fill stays.
  font->Pen()->SetEnabled(false);
  {
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap)));
    // The bitmap is used a second time and still holds the first drawing, so it is cleared before
    // the comparison.
    g->Clear(0xFFFFFFFF);
    font->DrawOnGraphics(*g, path, 1);
  }
  // Column 4 is the first one inside the rectangle, so without the outline the blue fill shows
  // there.
  EXPECT_EQ(bitmap->GetPixel(4, 10), 0xFF0000FFu);
}

TEST(GDIPlusProperties, EveryPublishedClassReadsItsDefaults) {
  // Compared with an empty list instead of a count, so a failure prints the mismatches it found.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
}

// Colour properties report their colour type, so the editors offer the colour
// editor rather than a number: every integer property named "...Color" of a
// class of this library is a TAlphaColor or a TColor.
TEST(GDIPlusProperties, ColorPropertiesCarryTheirColorType) {
  const HMODULE library = TKVGPBrush::ClassInfo()->Module();
  int32_t checked = 0;
  for (TClass cls : GetPublishedClasses()) {
    // The search sees published classes of other modules too; the rule is checked only for those
    // in the module that holds TKVGPBrush.
    if (cls->Module() != library || !cls->OwnPublished()) continue;
    for (const TPublishedProperty* p : cls->OwnPublished()->Properties()) {
      // Only plain integers are checked. A property that ends in Color but holds an object is
      // passed over.
      if (p->PropType()->Kind() != tkInteger || !p->Name().ends_with("Color")) continue;
      ++checked;
      EXPECT_TRUE(SameTypeHandle(p->PropType(), TAlphaColorAlias::Info()) ||
                  SameTypeHandle(p->PropType(), TColorAlias::Info()))
          << cls->ClassName() << "." << p->Name() << " is " << p->PropType()->Name();
    }
  }
  // Without a minimum the test would also pass if the loop found no property to check.
  EXPECT_GE(checked, 5);
  EXPECT_EQ(FindPublishedProperty(TKVGPBrush::ClassInfo(), "Color")->PropType()->Name(), "TAlphaColor");
}

} // namespace
} // namespace Korvane::Testing
