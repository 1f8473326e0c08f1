// Paints a control with each of its published sizes far out: every
// writable float property of the control and of the property objects it
// holds set in turn to -1e30, 1e30, the infinities and NaN (as a file or the
// inspector may give them), again under each value of its Shape and
// BrushType enumerations and of its bevels' Style; each paint (IntRender at
// 120 x 90) must end in time (a hang guard per step) and raise nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HangGuardTestSupport.h"
#include "OwnedTestSupport.h"
#include "System.Classes.h"
#include "System.Published.h"

namespace Korvane::Testing {
namespace FarSize {

struct TFloatProperty {
  TObject* Owner;
  const TPublishedProperty* Property;
  std::string Path;
};

// The writable float properties of AObject and of the property objects it
// holds (not of other components: its owner, parent or peers), and the
// enumerations among them that choose a shape, a brush's kind or a bevel's
// style.
inline void CollectFloats(TObject* AObject, const std::string& APath, std::set<TObject*>& ASeen,
                   std::vector<TFloatProperty>& AOut, std::vector<TFloatProperty>& AShapes) {
  if (!AObject || !ASeen.insert(AObject).second) return;
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    if (!p->IsReadable()) continue;
    const std::string path = APath + "." + p->Name();
    const TTypeKind kind = p->PropType()->Kind();
    if (kind == tkFloat && p->IsWritable()) {
      AOut.push_back({AObject, p, path});
    } else if (kind == tkEnumeration && p->IsWritable() && (p->Name() == "Shape" || p->Name() == "BrushType" ||
                                                     (p->Name() == "Style" &&
                                                      AObject->ClassName().find("Bevel") != std::string::npos))) {
      AShapes.push_back({AObject, p, path});
    } else if (kind == tkClass) {
      TObject* child = nullptr;
      try {
        child = p->GetValue(AObject).AsObject();
      } catch (const Exception&) {
        continue;
      }
      if (child && !dynamic_cast<TComponent*>(child)) CollectFloats(child, path, ASeen, AOut, AShapes);
    }
  }
}

// Sets AProperty of AOwner to the ordinal AValue of its enumeration.
inline void SetOrdinal(const TFloatProperty& AProperty, int64_t AValue) {
  alignas(8) unsigned char data[16] = {};
  AProperty.Property->PropType()->WriteOrdinal(data, AValue);
  AProperty.Property->SetValue(AProperty.Owner, TValue::Make(data, AProperty.Property->PropType()));
}

} // namespace FarSize

// ASetup readies the control first (lights an LED, say).
template <class T> void PaintsWithEverySizeFarOut(const char* AName, const std::function<void(T*)>& ASetup = {}) {
  TOwned<T> control;
  control->SetBounds(0, 0, 120, 90);
  if (ASetup) ASetup(control.Object);
  std::vector<FarSize::TFloatProperty> floats, shapes;
  std::set<TObject*> seen;
  FarSize::CollectFloats(control.Object, AName, seen, floats, shapes);
  ASSERT_GT(floats.size(), 3u);
  const double values[] = {-1e30, 1e30, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::vector<uint32_t> pixels(size_t(120) * 90);
  auto sweep = [&](const std::string& AShape) {
    for (const FarSize::TFloatProperty& f : floats) {
      const TValue old = f.Property->GetValue(f.Owner);
      for (const double v : values) {
        const std::string step = AShape + f.Path + " = " + std::to_string(v);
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
  };
  sweep("");
  // And again with each shape a border or element may take, with every
  // brush of each kind (a path gradient, a linear one...), and with every
  // bevel raised and lowered.
  for (const char* name : {"Shape", "BrushType", "Style"}) {
    std::vector<std::pair<const FarSize::TFloatProperty*, int64_t>> olds;
    int64_t low = 0, high = -1;
    for (const FarSize::TFloatProperty& s : shapes)
      if (s.Property->Name() == name) {
        olds.push_back({&s, s.Property->GetValue(s.Owner).AsOrdinal()});
        low = s.Property->PropType()->MinValue(), high = s.Property->PropType()->MaxValue();
      }
    for (int64_t v = low; v <= high; ++v) {
      for (const auto& [s, old] : olds) FarSize::SetOrdinal(*s, v);
      sweep(std::string(name) + " = " + std::to_string(v) + ", ");
    }
    for (const auto& [s, old] : olds) FarSize::SetOrdinal(*s, old);
  }
}

} // namespace Korvane::Testing
