// Member lists: the members of a class as the object inspector lists them
// (sub-rows of an object-valued property), and lists that editors fill one
// member at a time.
//
// - GetClassMembersInfo(class, published only): the class's members in
//   IClassTypeInfo::GetMembers order (properties, methods, fields; ancestors'
//   first), of visibility published, or public and published; each name once
//   (the first member of a name is kept).
// - A TMembersInfo is a plain list: Add appends, Find answers the first member
//   of that name (any case) or nil; GetItem outside 0..GetCount-1 raises
//   EListError.
#pragma once

#include "Korvane.TypeInfo.h"

namespace Korvane {

struct IMembersInfo : IInterface {
  KV_GUID(IMembersInfo, "{8E3B6F0A-4C21-4D7B-9A15-2F6C0E8D1A20}")
  virtual int32_t GetCount() = 0;
  virtual Ref<IMemberInfo> GetItem(int32_t AIndex) = 0;
  virtual Ref<IMemberInfo> Find(const String& AName) = 0;
  virtual void Add(const Ref<IMemberInfo>& AMember) = 0;
};

class TMembersInfo : public TInterfacedObject, public IMembersInfo {
  KV_CLASS(TMembersInfo, TInterfacedObject, IMembersInfo)
public:
  int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
  Ref<IMemberInfo> GetItem(int32_t AIndex) override;
  Ref<IMemberInfo> Find(const String& AName) override;
  void Add(const Ref<IMemberInfo>& AMember) override { FItems.push_back(AMember); }

private:
  std::vector<Ref<IMemberInfo>> FItems;
};

Ref<IMembersInfo> GetClassMembersInfo(TClass AClass, bool APublishedOnly);

} // namespace Korvane
