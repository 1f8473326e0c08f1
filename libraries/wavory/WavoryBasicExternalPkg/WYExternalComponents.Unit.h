// What each external component's unit defines (WYExternalComponents.cpp and
// WYExternalComponents.Values.cpp, never included elsewhere): the
// constructor, the class information, the published primary pin with its
// toolbox category, and RegisterPkg registering the class.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYExternalComponents.h"

#define WY_EXTERNAL_UNIT(Cls, Pin, Category)                                                                         \
  KV_CLASS_IMPL(T##Cls)                                                                                              \
  T##Cls::T##Cls(TComponent* AOwner) : inherited(AOwner) {}                                                          \
  KV_PUBLISHED(T##Cls) {                                                                                             \
    Published.Unit(#Cls)                                                                                             \
        .Attr<CategoryAttribute>(Category::ClassInfo())                                                              \
        .Property(#Pin, &T##Cls::Pin)                                                                                \
        .Attr<RZPrimaryPinAttribute>();                                                                              \
  }                                                                                                                  \
  void Cls::RegisterPkg() { RegisterComponents({T##Cls::ClassInfo()}); }
