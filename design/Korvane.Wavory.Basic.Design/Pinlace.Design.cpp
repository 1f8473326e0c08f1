/*
 * Lets the inspector show and edit a pin-list owner as its number of pins, and hides pins and pin
 * lists. Both getters and the setter reach the edited objects through Owners, which resolves the
 * property value of each one.
 */
#include "Pinlace.Design.h"

#include <algorithm>

#include "RZPinList.h"
#include "System.PackageInfo.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZPinListOwnerPropertyEditor)

std::vector<TRZPinListOwner*> TRZPinListOwnerPropertyEditor::Owners(const TObjectList* AObjects) {
  // A value that is not a pin-list owner stays in the list as null, so that the texts built from
  // it keep one entry per value; the getters turn it into an empty text.
  std::vector<TRZPinListOwner*> owners;
  for (const TValue& v : GetInstanceValues(AObjects)) owners.push_back(dynamic_cast<TRZPinListOwner*>(v.AsObject()));
  return owners;
}

std::vector<String> TRZPinListOwnerPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (TRZPinListOwner* o : Owners(AObjects)) texts.push_back(o ? IntToStr(o->GetCount()) : String());
  return texts;
}

std::vector<String> TRZPinListOwnerPropertyEditor::GetDisplayValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (TRZPinListOwner* o : Owners(AObjects)) {
    if (!o)
      texts.push_back(String());
    else
      texts.push_back(o->GetCount() == 1 ? String("1 Item") : IntToStr(o->GetCount()) + " Items");
  }
  return texts;
}

void TRZPinListOwnerPropertyEditor::SetStringValue(const String& AValue) {
  const std::vector<TRZPinListOwner*> owners = Owners(nullptr);
  if (owners.empty() || !owners.front()) return;
  TRZPinListOwner* owner = owners.front();
  const int32_t count = owner->GetCount();
  const String text = Trim(AValue);
  int32_t wanted = count;
  // The digit test refuses forms such as "$10" that TryStrToInt would read as hexadecimal. A lone
  // sign passes it, as no characters remain, but then fails the conversion, as does a number too
  // large for int32_t.
  const bool decimal = !text.empty() && std::all_of(text.begin() + (text[0] == '-' || text[0] == '+'), text.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
  if (!decimal || !TryStrToInt(text, wanted) || wanted == count) return;
  owner->SetCount(wanted);
  Modified();
}

KV_REGISTER(Pinlace::Design::Register)
void Pinlace::Design::Register() {
  RegisterPropertyEditor(TypeInfo<TRZPin*>(), THiddenEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TRZPinList*>(), THiddenEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TRZPinListOwner*>(), TRZPinListOwnerPropertyEditor::ClassInfo());
}

} // namespace Korvane
