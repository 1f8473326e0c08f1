// Element lists and registries: hits from the top of the list down, order by
// SetChildOrder, clearing with and without deletion, removed controls leaving
// their parent, the registries by category and after a package unloads, and
// the angle helpers.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "JsonTestSupport.h"
#include "KRElementForms.h"
#include "Korvane.Json.h"
#include "PackageTestSupport.h"
#include "TestInstrument.h"
#include "VCLTestSupport.h"

namespace Korvane::Testing {
namespace {

TTestDot* Dot(TTestGauge* AGauge, const String& AName, float AX, std::vector<String>* ALog) {
  TTestDot* dot = TTestDot::Create(AGauge);
  dot->SetName(AName);
  dot->Log = ALog;
  dot->Position()->SetX(AX);
  dot->Size()->SetWidth(0.5f);
  dot->Size()->SetHeight(0.5f);
  dot->SetList(AGauge->Elements());
  return dot;
}

String Order(TKVComponentElements* AList) {
  String names;
  for (int32_t i = 0; i < AList->GetCount(); ++i) names += AList->GetItem(i)->GetComponentInstance()->Name();
  return names;
}

// Draws the gauge once so the elements know where they are.
void Layout(TTestGauge* AGauge) {
  KVPaintControlToImage(AGauge);
}

TEST(Elements, TheMouseGoesFromTheTopOfTheListDown) {
  std::vector<String> log;
  TTestGauge* gauge = TTestGauge::Create(nullptr);
  gauge->Border()->Width()->SetValue(0);
  gauge->Border()->BevelOuter()->SetStyle(bvsNone);
  gauge->Border()->BevelInner()->SetStyle(bvsNone);
  gauge->SetBounds(0, 0, 100, 100);
  Dot(gauge, "a", -0.2f, &log);
  Dot(gauge, "b", 0.2f, &log); // later: on top where they overlap
  Layout(gauge);
  TKVComponentElements* elements = gauge->Elements();
  const TKVHitTestGeometry geometry{};

  const struct {
    float X;
    const char* Hit;
  } hits[] = {{30, "a"}, {50, "b"}, {70, "b"}, {5, ""}};
  for (const auto& h : hits) {
    IWYComponentItem* item = elements->HitTest(h.X, 50, geometry);
    EXPECT_EQ(item ? item->GetComponentInstance()->Name() : String(), String(h.Hit)) << h.X;
  }

  const struct {
    const char* Name;
    std::function<void()> Act;
    std::vector<String> Log;
  } cases[] = {
      // b is on top: it leaves, a under the point enters and ends the walk.
      {"move onto a", [&] { elements->MouseMove({}, 30, 50, geometry); }, {"b move", "b leave", "a move", "a enter"}},
      // b is hit first: a below it hears nothing.
      {"move onto both", [&] { elements->MouseMove({}, 50, 50, geometry); }, {"b move", "b enter"}},
      {"move onto none", [&] { elements->MouseMove({}, 5, 5, geometry); }, {"b move", "b leave", "a move", "a leave"}},
      {"press on both",
       [&] { EXPECT_EQ(elements->MouseDown(mbLeft, {}, 50, 50, geometry)->GetComponentInstance()->Name(), "b"); },
       {"a unselect", "b down"}},
      {"press on none",
       [&] { EXPECT_EQ(elements->MouseDown(mbLeft, {}, 5, 5, geometry), nullptr); },
       {"b unselect", "a unselect"}},
      {"release", [&] { elements->MouseUp(mbLeft, {}, 5, 5, geometry); }, {"b up", "a up"}},
      {"leave", [&] { elements->MouseLeave(); }, {"b leave", "a leave"}},
      {"wheel, taken", [&] { EXPECT_TRUE(elements->MouseWheel({}, 1, 5, 5, {.Min = 0, .Max = 10})); },
       {"b wheel", "a wheel"}},
      {"wheel, not taken", [&] { EXPECT_FALSE(elements->MouseWheel({}, 1, 5, 5, {.Min = 3, .Max = 3})); },
       {"b wheel", "a wheel"}},
  };
  for (const auto& c : cases) {
    log.clear();
    c.Act();
    EXPECT_EQ(log, c.Log) << c.Name;
  }

  // SetChildOrder reorders the list: a on top now.
  gauge->SetChildOrder(gauge->FindComponent("a"), 1);
  EXPECT_EQ(Order(elements), "ba");
  EXPECT_EQ(elements->HitTest(50, 50, geometry)->GetComponentInstance()->Name(), "a");
  std::vector<String> children;
  gauge->GetChildren([&](TComponent* C) { children.push_back(C->Name()); }, gauge);
  EXPECT_EQ(children, (std::vector<String>{"b", "a"}));
  gauge->Free();
}

// A dot whose handler may free an element while the list walks the mouse.
class TFreeingDot : public TTestDot {
  KV_CLASS(TFreeingDot, TTestDot)
public:
  using TTestDot::TTestDot;
  std::function<void(const char*)> OnEvent;
  void MouseUp(TMouseButton B, TShiftState S, float X, float Y, const TKVHitTestGeometry& G) override {
    inherited::MouseUp(B, S, X, Y, G);
    Event("up");
  }
  void MouseMove(TShiftState S, float X, float Y, const TKVHitTestGeometry& G) override {
    inherited::MouseMove(S, X, Y, G);
    Event("move");
  }
  void MouseLeave() override {
    inherited::MouseLeave();
    Event("leave");
  }
  void Unselect() override {
    inherited::Unselect();
    Event("unselect");
  }
  bool MouseWheel(TShiftState S, int32_t D, float X, float Y, const TKVHitTestGeometry& G) override {
    const bool taken = inherited::MouseWheel(S, D, X, Y, G);
    Event("wheel");
    return taken;
  }

private:
  void Event(const char* AWhat) {
    if (std::function<void(const char*)> on = OnEvent) on(AWhat);
  }
};
KV_CLASS_IMPL(TFreeingDot)

// An element freed by a handler while the mouse is walked over the list (the
// top one frees the one under it, or itself) is called no more; the others
// still are. It was called after it had gone.
TEST(Elements, AnElementFreedDuringAMouseWalkIsCalledNoMore) {
  const TKVHitTestGeometry geometry{};
  const struct {
    const char* Name;
    const char* FreedOn; // b's event that frees the victim
    bool FreesItself;    // b frees itself, else a
    std::function<void(TKVComponentElements*)> Act;
    std::vector<String> Log;
  } cases[] = {
      {"release", "up", false, [&](TKVComponentElements* E) { E->MouseUp(mbLeft, {}, 5, 5, geometry); }, {"b up"}},
      {"leave", "leave", false, [&](TKVComponentElements* E) { E->MouseLeave(); }, {"b leave"}},
      {"wheel", "wheel", false, [&](TKVComponentElements* E) { E->MouseWheel({}, 1, 5, 5, geometry); }, {"b wheel"}},
      {"move, b goes", "move", true, [&](TKVComponentElements* E) { E->MouseMove({}, 30, 50, geometry); },
       {"b move", "a move", "a enter"}},
      {"press on a, a goes as b is unselected", "unselect", false,
       [&](TKVComponentElements* E) { EXPECT_EQ(E->MouseDown(mbLeft, {}, 30, 50, geometry), nullptr); },
       {"b unselect"}},
  };
  for (const auto& c : cases) {
    std::vector<String> log;
    TTestGauge* gauge = TTestGauge::Create(nullptr);
    gauge->Border()->Width()->SetValue(0);
    gauge->Border()->BevelOuter()->SetStyle(bvsNone);
    gauge->Border()->BevelInner()->SetStyle(bvsNone);
    gauge->SetBounds(0, 0, 100, 100);
    Dot(gauge, "a", -0.2f, &log);
    TFreeingDot* b = TFreeingDot::Create(gauge);
    b->SetName("b");
    b->Log = &log;
    b->Position()->SetX(0.2f);
    b->Size()->SetWidth(0.5f);
    b->Size()->SetHeight(0.5f);
    b->SetList(gauge->Elements());
    Layout(gauge);
    b->OnEvent = [&, b](const char* AWhat) {
      if (String(AWhat) != c.FreedOn) return;
      b->OnEvent = nullptr;
      if (c.FreesItself) b->Free();
      else gauge->FindComponent("a")->Free();
    };
    c.Act(gauge->Elements());
    EXPECT_EQ(log, c.Log) << c.Name;
    gauge->Free();
  }
}

TEST(Elements, ClearingWithAndWithoutDeletion) {
  TForm* form = TForm::Create(nullptr);
  TTestGauge* gauge = TTestGauge::Create(nullptr);
  TTestDot* a = Dot(gauge, "a", 0, nullptr);
  TTestDot* b = Dot(gauge, "b", 0, nullptr);
  gauge->Elements()->Clear(false);
  EXPECT_EQ(gauge->Elements()->GetCount(), 0);
  EXPECT_EQ(a->GetList(), nullptr);
  EXPECT_EQ(b->GetListOwner(), nullptr);
  EXPECT_EQ(gauge->FindComponent("a"), a); // still alive, still owned

  a->SetList(gauge->Elements());
  a->SetParent(form); // a control in a list may also sit on a window
  TWinControl* parentAtDestruction = form;
  a->OnDestroying = [&](TTestDot* ADot) { parentAtDestruction = ADot->Parent(); };
  gauge->Elements()->Clear(true);
  EXPECT_EQ(gauge->FindComponent("a"), nullptr);
  EXPECT_EQ(parentAtDestruction, nullptr) << "a deleted control leaves its parent before it goes";
  EXPECT_EQ(form->ControlCount(), 0);
  b->Free();
  gauge->Free();
  form->Free();
}

TEST(Elements, ControlItemsJoinTheirParentsListAsComponentItemsDo) {
  TTestGauge* gauge = TTestGauge::Create(nullptr);
  TTestDot* dot = TTestDot::Create(gauge);
  dot->SetParentComponent(gauge); // finds the gauge's element list by its class
  EXPECT_EQ(dot->GetList(), gauge->Elements());
  EXPECT_EQ(dot->GetParentComponent(), gauge);
  EXPECT_EQ(dot->GetIndex(), 0);
  dot->Free(); // leaves the list as it goes
  EXPECT_EQ(gauge->Elements()->GetCount(), 0);
  gauge->Free();
}

class TDialElement : public TKVDrawComponentElement {
  KV_CLASS(TDialElement, TKVDrawComponentElement)
public:
  using TKVDrawComponentElement::TKVDrawComponentElement;
};
KV_CLASS_IMPL(TDialElement)
class TPixelElement : public TKVBasicMatrixElement {
  KV_CLASS(TPixelElement, TKVBasicMatrixElement)
public:
  using TKVBasicMatrixElement::TKVBasicMatrixElement;
};
KV_CLASS_IMPL(TPixelElement)
// A matrix element that fills all of its place it is given with one colour.
class TFillElement : public TKVBasicMatrixElement {
  KV_CLASS(TFillElement, TKVBasicMatrixElement)
public:
  using TKVBasicMatrixElement::TKVBasicMatrixElement;

protected:
  void IntDraw(const CXGraphics& G, float, float, float, float, float, float, bool, bool) override { G->Clear(0xFF20A040); }
};
KV_CLASS_IMPL(TFillElement)

TEST(ElementRegistries, ListClassesByKindAndCategoryAndForgetAnUnloadedPackage) {
  KVRegisterComponentElement(TTestDot::ClassInfo(), "Dots");
  KVRegisterComponentElement(TDialElement::ClassInfo(), "Dials");
  KVRegisterAngularAnalogComponentElement(TDialElement::ClassInfo(), "Dials");
  KVRegisterLinearAnalogComponentElement(TDialElement::ClassInfo(), "Dials");
  KVRegisterGaugeComponentElement(TDialElement::ClassInfo(), "Dials");
  KVRegisterClockComponentElement(TDialElement::ClassInfo(), "Dials");
  KVRegisterMatrixComponentElement(TPixelElement::ClassInfo(), "Pixels");
  const struct {
    TClass List;
    const char* Category;
    std::vector<TClass> Classes;
  } cases[] = {
      {TKVComponentElements::ClassInfo(), "Dots", {TTestDot::ClassInfo()}},
      {TKVComponentElements::ClassInfo(), "Dials", {TDialElement::ClassInfo()}},
      {TKVAngularAnalogComponentElements::ClassInfo(), "Dials", {TDialElement::ClassInfo()}},
      {TKVLinearAnalogComponentElements::ClassInfo(), "Dials", {TDialElement::ClassInfo()}},
      {TKVGaugeComponentElements::ClassInfo(), "Dials", {TDialElement::ClassInfo()}},
      {TKVClockComponentElements::ClassInfo(), "Dials", {TDialElement::ClassInfo()}},
      {TKVMatrixComponentElements::ClassInfo(), "Pixels", {TPixelElement::ClassInfo()}},
      {TKVAngularAnalogComponentElements::ClassInfo(), "Dots", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KVGetRegisteredComponentElements(c.List, c.Category), c.Classes) << c.List->ClassName() << c.Category;

  const String path = TestPackagePath("ElementTestModule.so");
  HMODULE module = LoadPackage(path);
  ASSERT_NE(module, HMODULE(0));
  auto reg = reinterpret_cast<void (*)()>(GetProcAddress(module, "ElementTestModule_Register"));
  ASSERT_TRUE(reg);
  reg();
  EXPECT_EQ(KVGetRegisteredComponentElements(TKVGaugeComponentElements::ClassInfo(), "Module").size(), 1u);
  EXPECT_EQ(KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Module").size(), 1u);
  UnloadPackage(module);
  ASSERT_FALSE(IsPackageMapped(path));
  EXPECT_TRUE(KVGetRegisteredComponentElements(TKVGaugeComponentElements::ClassInfo(), "Module").empty());
  EXPECT_TRUE(KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Module").empty());
  EXPECT_EQ(KVGetRegisteredComponentElements(TKVGaugeComponentElements::ClassInfo(), "Dials"),
            std::vector<TClass>{TDialElement::ClassInfo()});
}

TEST(ElementMatrix, MatrixElementsRenderAtTheirPlaceInTheBuffer) {
  TTestGauge* host = TTestGauge::Create(nullptr);
  TKVMatrixComponentElements* list = TKVMatrixComponentElements::Create(host, host->Lock());
  TPixelElement* pixel = TPixelElement::Create(host);
  pixel->Position()->SetX(0.5f);
  pixel->Position()->SetY(0.25f);
  pixel->Size()->SetWidth(0.25f);
  pixel->Size()->SetHeight(0.5f);
  pixel->SetList(list);
  std::vector<uint32_t> buffer(40 * 20, 0);
  list->Render(buffer.data(), 40, 20);
  // The base draws nothing of its own: the buffer stays as it was.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0u), 800);
  list->Clear(false);
  list->Free();
  host->Free();
}

// A matrix element's place and size in pixels of the buffer, however large
// (a size past the 32-bit range covers the buffer; a place past it puts the
// element beside the buffer): the filled pixels are the element's rectangle
// cut to the 40 x 20 buffer.
TEST(ElementMatrix, APlaceOrSizePastThePixelRangeKeepsItsSide) {
  TTestGauge* host = TTestGauge::Create(nullptr);
  TKVMatrixComponentElements* list = TKVMatrixComponentElements::Create(host, host->Lock());
  TFillElement* fill = TFillElement::Create(host);
  fill->SetList(list);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float X, Y, Width, Height;
    int32_t Left, Top, Right, Bottom; // the filled rectangle
  } cases[] = {{0.25f, 0.25f, 0.5f, 0.5f, 10, 5, 30, 15}, {0, 0, 1e8f, 1e8f, 0, 0, 40, 20},
               {0.5f, 0, inf, 1e12f, 20, 0, 40, 20},      {-0.5f, -1e8f, 1, 1, 0, 0, 0, 0},
               {1e8f, 0, 1, 1, 0, 0, 0, 0},              {nan, nan, 0.5f, 0.5f, 0, 0, 20, 10},
               {0, 0, nan, 1, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    fill->Position()->SetX(c.X);
    fill->Position()->SetY(c.Y);
    fill->Size()->SetWidth(c.Width);
    fill->Size()->SetHeight(c.Height);
    std::vector<uint32_t> buffer(40 * 20, 0xFF000000);
    list->Render(buffer.data(), 40, 20);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const bool inside = x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
        wrong += buffer[size_t(y) * 40 + size_t(x)] != (inside ? 0xFF20A040u : 0xFF000000u);
      }
    EXPECT_EQ(wrong, 0) << c.X << " " << c.Y << " " << c.Width << " " << c.Height;
  }
  list->Clear(false);
  list->Free();
  host->Free();
}

// An element form placed off the host's centre by default (as an LED
// element sits below it), published as the forms publish their placement.
class TPlacedElement : public TJQBasicControl {
  KV_CLASS(TPlacedElement, TJQBasicControl)
public:
  explicit TPlacedElement(TComponent* AOwner = nullptr)
      : TJQBasicControl(AOwner), FPlacement(this, 0.1f, 0.2f, 0.3f, 0.5f) {}
  TJQElementOffsets* Position() const { return FPlacement.Position(); }
  void SetPosition(TJQElementOffsets* AValue) { Position()->Assign(AValue); }
  TJQElement2DSize* Size() const { return FPlacement.Size(); }
  void SetSize(TJQElement2DSize* AValue) { Size()->Assign(AValue); }

private:
  TKRElementPlacement FPlacement;
};
KV_CLASS_IMPL(TPlacedElement)
KV_PUBLISHED(TPlacedElement) { Published KR_PUBLISH_PLACEMENT(TPlacedElement); }

// Wherever an element form is put, its file brings it back there: a place
// on the host's centre line (0) was left out of the file and read back as
// the form's own default place.
TEST(ElementPlacement, APlaceAndSizeStoredReadBackAndStoreAgainUnchanged) {
  const struct {
    float X, Y, Width, Height;
  } cases[] = {{0, 0, 1, 1}, {0.3f, 0.5f, 0.1f, 0.2f}, {0, 0.5f, 0.1f, 1}, {0.3f, 0, 1, 0.2f}, {-0.25f, 0.75f, 2, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + " " + std::to_string(c.Y) + " " + std::to_string(c.Width) + " " +
                 std::to_string(c.Height));
    TPlacedElement* element = TPlacedElement::Create(nullptr);
    element->Position()->SetX(c.X);
    element->Position()->SetY(c.Y);
    element->Size()->SetWidth(c.Width);
    element->Size()->SetHeight(c.Height);
    const String json = TJsonSerialize::ToJson(element)->ToJson(false);
    ExpectJqAccepts(json);
    // What the file holds, as jq reads it, with the form's defaults for what it leaves out.
    const std::string place = Jq(json, "[.Position.X // 0.3, .Position.Y // 0.5, .Size.Width // 0.1, .Size.Height // 0.2]");
    EXPECT_EQ(Jq(place, "map(. * 1000 | round)"),
              Jq("[" + std::to_string(c.X) + "," + std::to_string(c.Y) + "," + std::to_string(c.Width) + "," +
                     std::to_string(c.Height) + "]",
                 "map(. * 1000 | round)"))
        << json;
    TPlacedElement* read = TPlacedElement::Create(nullptr);
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), read);
    EXPECT_EQ(read->Position()->X(), c.X);
    EXPECT_EQ(read->Position()->Y(), c.Y);
    EXPECT_EQ(read->Size()->Width(), c.Width);
    EXPECT_EQ(read->Size()->Height(), c.Height);
    EXPECT_EQ(TJsonSerialize::ToJson(read)->ToJson(false), json);
    read->Free();
    element->Free();
  }
}

// An element placed past the float range (a place a file or the inspector
// may give) lies beyond its host and draws nothing, as one just off the host
// does; it showed in the host's top-left corner instead, through the element
// base and through the element forms alike.
TEST(ElementPlacement, APlacePastTheFloatRangeDrawsNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float X, Y;
    bool Shows;
  } cases[] = {{0, 0, true}, {3, 0, false}, {1e38f, 0, false}, {0, -1e38f, false}, {inf, 0, false}, {0, -inf, false}};
  auto green = [](auto APixel) {
    int32_t n = 0;
    for (int32_t y = 0; y < 140; ++y)
      for (int32_t x = 0; x < 120; ++x) n += (APixel(x, y) & 0xFFFFFFu) == 0x00FF00u;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + ", " + std::to_string(c.Y));
    TTestGauge* gauge = TTestGauge::Create(nullptr);
    gauge->Background()->SetVisible(false);
    TTestDot* dot = TTestDot::Create(gauge);
    dot->Fill = 0xFF00FF00;
    dot->Position()->SetX(c.X);
    dot->Position()->SetY(c.Y);
    dot->Size()->SetWidth(0.3f);
    dot->Size()->SetHeight(0.3f);
    dot->SetList(gauge->Elements());
    // The element base, drawn by its host.
    std::vector<uint32_t> buffer(120 * 140, 0xFF000000);
    gauge->IntRender(0, 0, 120, 140, buffer.data(), 120, 140);
    const int32_t drawn = green([&](int32_t x, int32_t y) { return buffer[size_t(y) * 120 + size_t(x)]; });
    EXPECT_EQ(drawn > 0, c.Shows) << drawn;
    // An element form's drawing at the same place and size.
    CXImage image = New<TCXImage>(120, 140);
    {
      CXGraphics g = New<TCXGraphics>(image);
      g->Clear(0xFF000000);
      KRDrawElement(g, dot->Size(), dot->Position(), 60, 70, 120, 140, false, [&](float w, float h) {
        Ref<TCXSolidBrush> brush(TCXSolidBrush::Create(0xFF00FF00));
        g->FillRectangle(*brush, 0.0f, 0.0f, w, h);
      });
    }
    const int32_t formDrawn = green([&](int32_t x, int32_t y) { return image->GetPixel(x, y); });
    EXPECT_EQ(formDrawn > 0, c.Shows) << formDrawn;
    gauge->Free();
  }
}

TEST(Angles, NormalizeIntoTheirRanges) {
  const struct {
    double In, Full, Small;
  } cases[] = {{0, 0, 0},       {360, 0, 0},      {-90, 270, -90}, {540, 180, 180},
               {-180, 180, 180}, {181, 181, -179}, {-1e-15, 0, 0},  {725.5, 5.5, 5.5}};
  for (const auto& c : cases) {
    EXPECT_NEAR(KVNormalizeAngle(c.In), c.Full, 1e-9) << c.In;
    EXPECT_NEAR(KVNormalizeSmallAngle(c.In), c.Small, 1e-9) << c.In;
    EXPECT_LT(KVNormalizeAngle(c.In), 360.0);
  }
  EXPECT_NEAR(KVGetDegree(3.14159265358979323846), 180.0, 1e-12);
  EXPECT_NEAR(KVGetRadian(90), 1.5707963267948966, 1e-12);
}

} // namespace
} // namespace Korvane::Testing
