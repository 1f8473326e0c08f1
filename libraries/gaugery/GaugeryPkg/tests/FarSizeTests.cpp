// The gauges and displays that fill gradients over shapes a user sizes,
// painted with each of their published sizes (borders, indents, corners,
// widths, every float property down their property objects) set in turn to
// -1e30, 1e30, the infinities and NaN, as a file or the inspector may give
// them: each paint ends in time and raises nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "HangGuardTestSupport.h"
#include "KRAnalogClock.h"
#include "KRAngularGauge.h"
#include "KRGlassPanel.h"
#include "KRLevelLed.h"
#include "KRLinearGauge.h"
#include "KRMatrixDisplay.h"
#include "KRProgressBar.h"
#include "KRSpectrumDisplay.h"
#include "KRThermometer.h"
#include "OwnedTestSupport.h"
#include "System.Published.h"

namespace Korvane::Testing {
namespace {

struct TFloatProperty {
  TObject* Owner;
  const TPublishedProperty* Property;
  std::string Path;
};

// The writable float properties of AObject and of the property objects it
// holds (not of other components: its owner, parent or peers).
void CollectFloats(TObject* AObject, const std::string& APath, std::set<TObject*>& ASeen,
                   std::vector<TFloatProperty>& AOut) {
  if (!AObject || !ASeen.insert(AObject).second) return;
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    if (!p->IsReadable()) continue;
    const std::string path = APath + "." + p->Name();
    const TTypeKind kind = p->PropType()->Kind();
    if (kind == tkFloat && p->IsWritable()) {
      AOut.push_back({AObject, p, path});
    } else if (kind == tkClass) {
      TObject* child = nullptr;
      try {
        child = p->GetValue(AObject).AsObject();
      } catch (const Exception&) {
        continue;
      }
      if (child && !dynamic_cast<TComponent*>(child)) CollectFloats(child, path, ASeen, AOut);
    }
  }
}

template <class T> void PaintsWithEverySizeFarOut(const char* AName, const std::function<void(T*)>& ASetup = {}) {
  TOwned<T> control;
  control->SetBounds(0, 0, 120, 90);
  if (ASetup) ASetup(control.Object);
  std::vector<TFloatProperty> floats;
  std::set<TObject*> seen;
  CollectFloats(control.Object, AName, seen, floats);
  ASSERT_GT(floats.size(), 3u);
  const double values[] = {-1e30, 1e30, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::vector<uint32_t> pixels(size_t(120) * 90);
  for (const TFloatProperty& f : floats) {
    const TValue old = f.Property->GetValue(f.Owner);
    for (const double v : values) {
      const std::string step = f.Path + " = " + std::to_string(v);
      SCOPED_TRACE(step);
      try {
        f.Property->SetValue(f.Owner, TValue::From(v));
      } catch (const Exception&) {
        continue; // refused
      }
      THangGuard guard(step.c_str());
      EXPECT_NO_THROW(control->IntRender(0, 0, 120, 90, pixels.data(), 120, 90));
    }
    try {
      f.Property->SetValue(f.Owner, old);
    } catch (const Exception&) {
    }
  }
}

TEST(FarSizes, AngularGauge) { PaintsWithEverySizeFarOut<TKRAngularGauge>("AngularGauge"); }
TEST(FarSizes, LinearGauge) { PaintsWithEverySizeFarOut<TKRLinearGauge>("LinearGauge"); }
TEST(FarSizes, Thermometer) { PaintsWithEverySizeFarOut<TKRThermometer>("Thermometer"); }
TEST(FarSizes, GlassPanel) { PaintsWithEverySizeFarOut<TKRGlassPanel>("GlassPanel"); }
TEST(FarSizes, AnalogClock) { PaintsWithEverySizeFarOut<TKRAnalogClock>("AnalogClock"); }
TEST(FarSizes, ProgressBar) { PaintsWithEverySizeFarOut<TKRProgressBar>("ProgressBar"); }
TEST(FarSizes, LevelLed) { PaintsWithEverySizeFarOut<TKRLevelLed>("LevelLed"); }
TEST(FarSizes, MatrixDisplay) { PaintsWithEverySizeFarOut<TKRMatrixDisplay>("MatrixDisplay"); }
TEST(FarSizes, SpectrumDisplay) { PaintsWithEverySizeFarOut<TKRSpectrumDisplay>("SpectrumDisplay"); }

} // namespace
} // namespace Korvane::Testing
