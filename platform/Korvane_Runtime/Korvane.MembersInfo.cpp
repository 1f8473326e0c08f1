/*
 * Holds members in a vector searched linearly by name, and fills such a list from a class's type
 * info.
 */
#include "Korvane.MembersInfo.h"

#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TMembersInfo)

Ref<IMemberInfo> TMembersInfo::GetItem(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  return FItems[static_cast<size_t>(AIndex)];
}

Ref<IMemberInfo> TMembersInfo::Find(const String& AName) {
  for (const Ref<IMemberInfo>& m : FItems)
    if (SameText(m->GetName(), AName)) return m;
  return nullptr;
}

Ref<IMembersInfo> GetClassMembersInfo(TClass AClass, bool APublishedOnly) {
  Ref<TMembersInfo> list(TMembersInfo::Create());
  if (!AClass) return list;
  for (const Ref<IMemberInfo>& m : GetClassTypeInfo(AClass)->GetMembers()) {
    const TMemberVisibility v = m->GetVisibility();
    // Visibility is tested before the name, so a skipped member never blocks a later visible one.
    // Find ignores case: after Caption, a member named CAPTION is left out.
    if (v == mvPublished || (!APublishedOnly && v == mvPublic))
      if (!list->Find(m->GetName())) list->Add(m);
  }
  return list;
}

} // namespace Korvane
