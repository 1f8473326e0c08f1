/*
 * Merges a member's attributes with its type's; the other look-ups by class end in
 * GetAttributes(TClass), so order and duplicates are settled there alone.
 */
#include "Korvane.MemberAttributeAccess.h"

#include <algorithm>

namespace Korvane {

KV_CLASS_IMPL(TMemberAttributeAccess)

std::vector<TCustomAttribute*> TMemberAttributeAccess::GetOwnAttributes() {
  return FMember ? FMember->GetCustomAttributes() : std::vector<TCustomAttribute*>();
}

std::vector<TCustomAttribute*> TMemberAttributeAccess::GetAttributes(TClass AAttribute) {
  std::vector<TCustomAttribute*> result;
  if (!FMember) return result;
  result = FMember->GetCustomAttributes(AAttribute);
  // A member with no type info keeps just its own attributes. Duplicates are told by pointer, so
  // two separate attribute objects of one class both stay in the list.
  if (Ref<ITypeInfo> type = FMember->GetTypeInfo())
    for (TCustomAttribute* a : type->GetCustomAttributes(AAttribute))
      if (std::find(result.begin(), result.end(), a) == result.end()) result.push_back(a);
  return result;
}

std::vector<TCustomAttribute*> TMemberAttributeAccess::GetAttributes() {
  return GetAttributes(TCustomAttribute::ClassInfo());
}

TCustomAttribute* TMemberAttributeAccess::GetAttribute(TClass AAttribute) {
  std::vector<TCustomAttribute*> all = GetAttributes(AAttribute);
  return all.empty() ? nullptr : all.front();
}

} // namespace Korvane
