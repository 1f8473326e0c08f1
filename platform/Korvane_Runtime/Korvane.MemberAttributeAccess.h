// A member's attribute access: one object that answers the attribute
// look-ups of a member description, reading the member's own attributes
// first and then those of its type (for a class type, the class's and its
// ancestors'), each attribute once. Members made up without a registry entry
// (the object inspector's virtual members) hand one out from their
// GetAccessAttributes and GetMemberAccessAttributes.
//
// The access keeps a plain pointer to its member: the member owns it and
// outlives it. Main thread only, as the member descriptions.
#pragma once

#include "Korvane.TypeInfo.h"

namespace Korvane {

class TMemberAttributeAccess : public TObject {
  KV_CLASS(TMemberAttributeAccess, TObject)
public:
  explicit TMemberAttributeAccess(IMemberInfo* AMember) : FMember(AMember) {}
  // The member's own attributes.
  std::vector<TCustomAttribute*> GetOwnAttributes();
  // The member's own, then its type's.
  std::vector<TCustomAttribute*> GetAttributes();
  // Those of class AAttribute or derived, own first.
  std::vector<TCustomAttribute*> GetAttributes(TClass AAttribute);
  // The first of class AAttribute or derived, own first; nil when there is none.
  TCustomAttribute* GetAttribute(TClass AAttribute);
  bool HasAttribute(TClass AAttribute) { return GetAttribute(AAttribute) != nullptr; }

private:
  IMemberInfo* FMember;
};

} // namespace Korvane
