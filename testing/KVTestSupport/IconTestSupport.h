// Checks that every component class a package has registered carries its
// icons among the package's embedded resources: the bitmaps "N" (24 x 24, also
// what GetClassImage answers), "N16" and "N32", N the class name in upper case.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Korvane.Design.Components.h"
#include "Korvane.Resources.h"
#include "System.SysUtils.h"

namespace Korvane {

inline void ExpectPackageIcons(HMODULE APackage) {
  int checked = 0;
  for (TClass c : GetRegisteredComponents()) {
    if (c->Module() != APackage) continue;
    ++checked;
    const String name = UpperCase(c->ClassName());
    for (int size : {24, 16, 32}) {
      CXBitmap icon;
      ASSERT_TRUE(GetBMPResImageByName(APackage, name + (size == 24 ? "" : std::to_string(size)), icon))
          << name << " " << size;
      EXPECT_EQ(icon->GetWidth(), size) << name;
      EXPECT_EQ(icon->GetHeight(), size) << name;
    }
    const CXBitmap image = GetClassImage(c);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->GetWidth(), 24) << name;
  }
  EXPECT_GT(checked, 0) << "the package registered no component";
}

} // namespace Korvane
