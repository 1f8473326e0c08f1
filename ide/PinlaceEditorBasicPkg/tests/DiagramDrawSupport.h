// The layout and drawing tests' helpers: a designer whose component editor
// offers a chosen number of menu items and that may know a wire appearance, a fixed text measurer, and a fixture
// over both.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "DiagramTestSupport.h"

namespace Korvane {
namespace diagramtest {

class TPlainComp : public TComponent {
  KV_CLASS_INLINE(TPlainComp, TComponent)
public:
  using TComponent::TComponent;
};

// A designer whose component editor offers a chosen number of menu items.
class TMenuDesigner : public TTestDesigner {
  KV_CLASS_INLINE(TMenuDesigner, TTestDesigner)
public:
  using TTestDesigner::TTestDesigner;
  Ref<IComponentEditorMenuItems> ComponentEditorGetMenuItems(TComponent*) override {
    if (Throw) throw Exception("no editor");
    Ref<IComponentEditorMenuItems> items(TComponentEditorMenuItems::Create());
    for (int32_t i = 0; i < MenuItems; ++i) items->Add(nullptr);
    return items;
  }
  // One appearance for every stream type when HasAppearance.
  bool GetStreamThicknessColorFromID(const TGUID&, TColor& AColor, float& AThickness) override {
    if (!HasAppearance) return false;
    AColor = Color;
    AThickness = Thickness;
    return true;
  }
  int32_t MenuItems = 0;
  bool Throw = false;
  bool HasAppearance = false;
  TColor Color = 0;
  float Thickness = 1;
};

// Widths by text (the rest 6 per character), all Height high.
struct TFixedMeasurer {
  std::map<String, float> Widths;
  float Height = 13.0f;
  TCXTextMeasurer Old;
  TFixedMeasurer() {
    Old = SetCXTextMeasurer([this](const TCXFont&, const String& AText) {
      auto it = Widths.find(AText);
      return TCXSizeF{it != Widths.end() ? it->second : 6.0f * float(AText.size()), Height};
    });
  }
  ~TFixedMeasurer() { SetCXTextMeasurer(Old); }
};

// Saves AImage and compares it with the golden by ImageMagick (AE count under a fuzz).
inline ::testing::AssertionResult MatchesDiagramGolden(const TCXImage& AImage, const String& AName) {
  const std::filesystem::path golden = std::filesystem::path(DIAGRAM_FIXTURES) / (AName + ".png");
  if (const char* u = std::getenv("KV_UPDATE_GOLDENS"); u && String(u) == "1") {
    AImage.Save(golden.string(), "png");
    return ::testing::AssertionSuccess();
  }
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / ("diagram-" + AName + "-" +
                                                                               std::to_string(::getpid()) + ".png");
  AImage.Save(shot.string(), "png");
  if (!std::filesystem::exists(golden)) return ::testing::AssertionFailure() << "no golden " << golden;
  const String cmd = "compare -metric AE -fuzz 10% '" + golden.string() + "' '" + shot.string() + "' null: 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return ::testing::AssertionFailure() << "cannot run compare";
  char buf[128] = {0};
  const bool read = fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  std::filesystem::remove(shot);
  if (!read) return ::testing::AssertionFailure() << "compare printed nothing";
  const double differing = std::atof(buf);
  const double allowed = 0.005 * AImage.GetWidth() * AImage.GetHeight();
  if (differing <= allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << AName << ": " << buf << " pixels differ (allowed " << allowed << ")";
}

struct DiagramLayout : TDiagramFixture {
  void SetUp() override {
    StartCount = RZEObjectCount;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Menu = Ref<TMenuDesigner>(TMenuDesigner::Create(Root));
    Designer = Ref<TTestDesigner>(Menu.Get());
    MakeGraph();
  }
  void TearDown() override {
    Menu = nullptr;
    TDiagramFixture::TearDown();
  }
  TRZEComponent* Laid(TComponent* C) {
    TRZEComponent* box = Box(C);
    box->InvalidateSize();
    box->TestCalculateSize();
    return box;
  }
  TRZEPinProxyPoint* PointNamed(TRZEComponent* ABox, const String& AShort) {
    for (TRZEPinProxyPoint* p : ABox->GetAllPins()->Items())
      if (p->GetShortName() == AShort) return p;
    return nullptr;
  }
  TFixedMeasurer Measure;
  Ref<TMenuDesigner> Menu;
};

} // namespace diagramtest
} // namespace Korvane
