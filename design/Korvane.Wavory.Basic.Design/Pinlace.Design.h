// Unit Pinlace.Design: how the inspector shows the pin-and-wire runtime's
// members. Pins and pin lists are edited on the diagram, not in the
// inspector (THiddenEditor); a pin-list owner is edited as its pin count.
//
// TRZPinListOwnerPropertyEditor: the string value of each edited object is
// its owner's pin count in decimal, the display value "1 Item" for one pin
// and "<count> Items" otherwise. SetStringValue changes the first edited
// object only: a decimal text different from its count becomes the new count
// (the owner makes or lets go pins and applies its limits) and the designer
// hears Modified; any other text changes nothing and raises nothing.
//
// Register (called once by the package loader): THiddenEditor for every
// TRZPin and TRZPinList property, TRZPinListOwnerPropertyEditor for every
// TRZPinListOwner property.
#pragma once

#include "Korvane.Design.h"

namespace Korvane {

class TRZPinListOwner;

class TRZPinListOwnerPropertyEditor : public TSinglePropertyEditor {
  KV_CLASS(TRZPinListOwnerPropertyEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;

private:
  std::vector<TRZPinListOwner*> Owners(const TObjectList* AObjects);
};

namespace Pinlace::Design {
void Register();
} // namespace Pinlace::Design

} // namespace Korvane
