/*
 * Holds the registries that tell the designer which editors, categories, component editors and
 * preview hints belong to a member or component, and answers the look-ups on them. Registration
 * calls fill one shared TRegistries; member look-ups scan key arrays that are rebuilt on the first
 * look-up after a change, so code that alters those lists must also mark the keys as out of date.
 * The nearest class or the tests in IsBetter pick the winner, with defaults for members that
 * nothing fits. A static object at the end makes the built-in registrations at start-up and hooks
 * in the callbacks for component registration and module unloading.
 */
#include "Korvane.Design.h"

#include <algorithm>
#include <array>
#include <list>
#include <map>

#include "Korvane.Design.ValueEditors.h"
#include "Korvane.Resources.h"
#include "System.DateUtils.h"
#include "System.Modules.h"
#include "System.SysUtils.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Graphics.h"
#include "Vcl.Menus.h"

namespace Korvane {

KV_CLASS_IMPL(TMemberEditorItem)
KV_CLASS_IMPL(TComponentEditor)
KV_CLASS_IMPL(TComponentEditorMenuSeparatorItem)
KV_CLASS_IMPL(TComponentEditorMenuItem)
KV_CLASS_IMPL(TComponentEditorOptionalMenuItem)
KV_CLASS_IMPL(TComponentEditorItem)
KV_CLASS_IMPL(TComponentEditorAttributeItem)
KV_CLASS_IMPL(TWinControlPreviewHint)
KV_CLASS_IMPL(TComponentPreviewHintItem)
KV_CLASS_IMPL(TPaintObjectSet)
KV_CLASS_IMPL(TItemObjectSet)
KV_CLASS_IMPL(TPaintObjects)
KV_CLASS_IMPL(Design::TVirtualMemberInfoBase)
KV_CLASS_IMPL(Design::TVirtualMember)
KV_CLASS_IMPL(Design::TNamedVirtualMember)
KV_CLASS_IMPL(TComponentPreviewHint)

namespace {

// A class and its ancestors, read once for a look-up that tests many entries
// against one class (each InheritsFrom would walk the parents again). Without
// a class every owner class matches.
class TAncestors {
public:
  // Reads up to 16 classes, from AClass upwards. The size test has to come before back() is used:
  // in a shorter chain the last slot is still nil. A chain of exactly 16 classes whose last has no
  // parent counts as complete; a longer one leaves FComplete false.
  explicit TAncestors(TClass AClass) : FClass(AClass) {
    for (TClass c = AClass; c && FCount < FChain.size(); c = c->ClassParent()) FChain[FCount++] = c;
    FComplete = FCount < FChain.size() || !FChain.back()->ClassParent();
  }
  TClass Class() const noexcept { return FClass; }
  // True without a class, else when AOwner is the class or one of its ancestors.
  bool Admit(TClass AOwner) const {
    // Asking without a class lets entries for any owner pass. A caller that must not match in that
    // case has to test Class() first, as GetMemberEditorEntries does.
    if (!FClass) return true;
    for (size_t i = 0; i < FCount; ++i)
      if (FChain[i] == AOwner) return true;
    // For a class more than 16 levels deep the upper ancestors are not in the array, so the slow
    // walk decides. Without it an entry for the root class would miss such a class.
    return !FComplete && FClass->InheritsFrom(AOwner);
  }

private:
  TClass FClass;
  std::array<TClass, 16> FChain{};
  size_t FCount = 0;
  bool FComplete = true;
};

// ---------------------------------------------------------------------------
// Entries of the component-editor, attribute and preview-hint registries

class TMemberFilter : public TInterfaced, public IMemberFilter {
  KV_CLASS_INLINE(TMemberFilter, TInterfaced, IMemberFilter)
public:
  // FKind and FHandle are read from FMemberType because AType has been moved from by then. This
  // relies on FMemberType being declared before them.
  TMemberFilter(TClass AClass, Ref<ITypeInfo> AType, const String& AName)
      : FComponentClass(AClass), FMemberType(std::move(AType)),
        FKind(FMemberType ? FMemberType->GetKind() : tkUnknown),
        FHandle(FMemberType ? FMemberType->GetHandle() : nullptr), FName(UpperCase(Trim(AName))) {
    // An empty name leaves FWords nil, which NameMatches takes as any name. FWords and FMask refer
    // to one object: FWords serves the quick upper-case test, FMask is what GetMask hands out.
    if (!AName.empty()) {
      FWords = Ref<TWordsMatch>(TWordsMatch::Create(AName));
      FMask = Ref<IMatches>(FWords.Get());
    }
  }
  // For testing a single filter. The look-up in TMemberCategoryInstance prepares the ancestors and
  // the upper-case name once and then calls TypeAdmits and NameMatches itself.
  bool Matches(TClass AClass, const String& AName, const Ref<ITypeInfo>& AType) override {
    return FastMatches(TAncestors(AClass), UpperCase(AName), AType, AType ? AType->GetKind() : tkUnknown,
                       AType ? AType->GetHandle() : nullptr);
  }
  // Matches with the class's ancestors, the member's name in upper case and its type's kind and handle at hand.
  bool FastMatches(const TAncestors& AClass, const String& AUpperName, const Ref<ITypeInfo>& AType, TTypeKind AKind,
                   const TTypeInfo* AHandle) {
    return TypeAdmits(AType, AKind, AHandle) && (!FComponentClass || AClass.Admit(FComponentClass)) &&
           NameMatches(AUpperName);
  }
  // Without a type of its own any type; a class type admits itself and its descendants.
  bool TypeAdmits(const Ref<ITypeInfo>& AType, TTypeKind AKind, const TTypeInfo* AHandle) {
    if (!FMemberType) return true;
    if (!AType) return false;
    // A filter for TBrush also takes a property whose type descends from TBrush. Other kinds need
    // the same kind and the same handle, so two integer types with different handles stay apart.
    if (AKind == tkClass && FKind == tkClass) return AType->IsSame(FMemberType) || AType->InheritsFrom(FMemberType, true);
    return AKind == FKind && SameTypeHandle(AHandle, FHandle);
  }
  bool NameMatches(const String& AUpperName) const { return !FWords || FWords->MatchesUpper(AUpperName); }
  TTypeKind Kind() const noexcept { return FKind; }
  const TTypeInfo* Handle() const noexcept { return FHandle; }
  bool HasType() const noexcept { return static_cast<bool>(FMemberType); }
  // The same class, the same type (by handle) and the same name.
  bool IsSame(const Ref<IMemberFilter>& AFilter) override {
    if (AFilter->GetComponentClass() != FComponentClass) return false;
    // A filter made by this class is compared by content, so registering the same rule twice is
    // recognised as a repeat. The test that both types are present or both missing keeps an
    // untyped filter apart from a typed one.
    if (auto* f = dynamic_cast<TMemberFilter*>(InterfaceToObject(AFilter.Get())))
      return f->FKind == FKind && SameTypeHandle(f->FHandle, FHandle) && (!f->FMemberType) == (!FMemberType) &&
             f->FName == FName;
    // Of a filter made elsewhere just the interface is known, so its type and mask are compared as
    // references.
    return AFilter->GetMemberType() == FMemberType && AFilter->GetMask() == FMask;
  }
  TClass GetComponentClass() override { return FComponentClass; }
  Ref<ITypeInfo> GetMemberType() override { return FMemberType; }
  Ref<IMatches> GetMask() override { return FMask; }

private:
  TClass FComponentClass;
  Ref<ITypeInfo> FMemberType;
  TTypeKind FKind;
  const TTypeInfo* FHandle;
  String FName; // upper case
  Ref<TWordsMatch> FWords;
  Ref<IMatches> FMask;
};

// A category with the filters that file members in it, one list per member kind. FFilters owns the
// filters, FOwn holds their keys at the same positions, and FIndex sorts those keys for the
// look-up. The filter pointers in FOwn and FIndex are raw and hold good just as long as FFilters
// keeps the reference.
class TMemberCategoryInstance : public TInterfaced, public IMemberCategoryInstance {
  KV_CLASS_INLINE(TMemberCategoryInstance, TInterfaced, TVia<IMemberCategory, IMemberCategoryInstance>,
                  IMemberCategoryInstance)
public:
  // The category object is made to read its name and picture and is released at the end of the
  // block. If none can be made, both stay empty and GetImage returns false.
  explicit TMemberCategoryInstance(TMemberCategoryClass AClass) : FClass(AClass) {
    if (Ref<IMemberCategory> c = CreateMemberCategory(AClass)) {
      FCategoryName = c->GetName();
      c->GetImage(FBitmap);
    }
  }
  String GetName() override { return FCategoryName; }
  bool GetImage(CXBitmap& AImage) override {
    AImage = FBitmap;
    return static_cast<bool>(FBitmap);
  }
  TMemberCategoryClass GetCategoryClass() override { return FClass; }
  // Files the one filter object in the list of each kind in AKinds. A filter equal to a listed one
  // by IsSame is passed over, so WalkCategoryAttributes can register the same rule for class after
  // class without the lists growing.
  void AddFilter(TMemberKinds AKinds, const Ref<IMemberFilter>& AFilter) override {
    for (int k = mkSingleProperty; k <= mkSet; ++k) {
      if (!AKinds.Contains(TMemberKind(k))) continue;
      auto& list = FFilters[size_t(k)];
      if (std::none_of(list.begin(), list.end(), [&](const Ref<IMemberFilter>& f) { return f->IsSame(AFilter); })) {
        list.push_back(AFilter);
        FOwn[size_t(k)].push_back(MakeKey(AFilter));
        FIndexValid = false;
      }
    }
  }
  bool Matches(TMemberKind AKind, TClass AClass, const Ref<ITypeInfo>& AType, const String& AName) override {
    return FastMatches(AKind, TAncestors(AClass), AType, AName, UpperCase(AName),
                       AType ? AType->GetKind() : tkUnknown, AType ? AType->GetHandle() : nullptr);
  }
  // Reads two buckets at most. For an integer property these are number 22, the filters without a
  // type, and the one for tkInteger; for a member without a type it is number 22 alone. Filters
  // made elsewhere have no key and are asked through their interface.
  bool FastMatches(TMemberKind AKind, const TAncestors& AClass, const Ref<ITypeInfo>& AType, const String& AName,
                   const String& AUpperName, TTypeKind ATypeKind, const TTypeInfo* AHandle) {
    const TKindIndex& index = Index(AKind);
    for (const Ref<IMemberFilter>& f : index.Foreign)
      if (f->Matches(AClass.Class(), AName, AType)) return true;
    // Filters without a type, then those of the member's type kind; cheapest rejections first.
    for (const std::vector<TFilterKey>* bucket : {&index.ByTypeKind[kNoTypeBucket],
                                                  AType ? &index.ByTypeKind[size_t(ATypeKind) % kNoTypeBucket]
                                                        : nullptr}) {
      if (!bucket) continue;
      for (const TFilterKey& k : *bucket) {
        // The bucket number is the type kind modulo 22, so one bucket can mix kinds and the kind
        // is compared again here. For classes ancestors count too, which TypeAdmits decides; for
        // other kinds equal handle pointers spare the call to SameTypeHandle.
        if (k.HasType) {
          if (ATypeKind == tkClass) {
            if (!k.Filter->TypeAdmits(AType, ATypeKind, AHandle)) continue;
          } else if (k.Kind != ATypeKind || (k.Handle != AHandle && !SameTypeHandle(AHandle, k.Handle))) {
            continue;
          }
        }
        if (k.Owner && !AClass.Admit(k.Owner)) continue;
        if (k.Filter->NameMatches(AUpperName)) return true;
      }
    }
    return false;
  }
  // Drops the filters whose class or type lies in AModule.
  void RemoveModule(HMODULE AModule) {
    for (size_t k = 0; k < FFilters.size(); ++k) {
      std::vector<Ref<IMemberFilter>> keep;
      std::vector<TFilterKey> keepOwn;
      for (size_t i = 0; i < FFilters[k].size(); ++i) {
        const Ref<IMemberFilter>& f = FFilters[k][i];
        if ((f->GetComponentClass() && f->GetComponentClass()->Module() == AModule) ||
            (f->GetMemberType() && GetTypeModule(f->GetMemberType()->GetHandle()) == AModule))
          continue;
        keep.push_back(f);
        keepOwn.push_back(FOwn[k][i]);
      }
      FFilters[k] = std::move(keep);
      FOwn[k] = std::move(keepOwn);
      // The index still holds raw pointers to filters released here. They are not followed again,
      // since Index clears and refills the buckets before the next look-up reads them.
      FIndexValid = false;
    }
  }

private:
  String FCategoryName;
  CXBitmap FBitmap;
  std::array<std::vector<Ref<IMemberFilter>>, 6> FFilters;
  // What the look-up reads of each filter made here, side by side with FFilters (Filter nil for others).
  struct TFilterKey {
    TMemberFilter* Filter;
    TTypeKind Kind;
    bool HasType;
    const TTypeInfo* Handle;
    TClass Owner;
  };
  // A filter made elsewhere gets an empty key rather than none. That keeps FOwn as long as
  // FFilters, and Index relies on this when it fetches such a filter by its position.
  static TFilterKey MakeKey(const Ref<IMemberFilter>& AFilter) {
    auto* f = dynamic_cast<TMemberFilter*>(InterfaceToObject(AFilter.Get()));
    if (!f) return {nullptr, tkUnknown, false, nullptr, nullptr};
    return {f, f->Kind(), f->HasType(), f->Handle(), f->GetComponentClass()};
  }
  std::array<std::vector<TFilterKey>, 6> FOwn;
  // The filters of one member kind as the look-up reads them: by the kind of
  // their type (the last bucket: no type), and the filters made elsewhere.
  static constexpr size_t kNoTypeBucket = 22;
  struct TKindIndex {
    std::array<std::vector<TFilterKey>, kNoTypeBucket + 1> ByTypeKind;
    std::vector<Ref<IMemberFilter>> Foreign;
  };
  // Rebuilds all six kinds together, since one flag covers them all. The reference points into
  // FIndex, so its content changes on the first look-up after AddFilter or RemoveModule.
  const TKindIndex& Index(TMemberKind AKind) {
    if (!FIndexValid) {
      for (size_t k = 0; k < FOwn.size(); ++k) {
        TKindIndex& index = FIndex[k];
        for (auto& b : index.ByTypeKind) b.clear();
        index.Foreign.clear();
        for (size_t i = 0; i < FOwn[k].size(); ++i) {
          const TFilterKey& key = FOwn[k][i];
          if (!key.Filter)
            index.Foreign.push_back(FFilters[k][i]);
          else
            index.ByTypeKind[key.HasType ? size_t(key.Kind) % kNoTypeBucket : kNoTypeBucket].push_back(key);
        }
      }
      FIndexValid = true;
    }
    return FIndex[size_t(AKind)];
  }
  std::array<TKindIndex, 6> FIndex;
  bool FIndexValid = false;
  TMemberCategoryClass FClass;
};

// The five registries and the default editors.
struct TRegistries {
  // Owns the entries, in the order of registration. The key arrays keep that order, and with it
  // the order in which equally good entries are returned.
  std::list<Ref<IMemberEditorItem>> MemberEditors;
  // MemberEditors as the look-up scans them: what rejects an entry first, in
  // one compact array. Rebuilt on the first look-up after a change.
  struct TEditorKey {
    TTypeKind Kind;
    uint32_t KindBits;
    const TTypeInfo* Handle;
    TClass Owner;
    TMemberEditorItem* Item;
  };
  std::array<std::vector<TEditorKey>, 22> EditorKeys; // by the kind of the entry's type
  bool EditorKeysValid = false;
  std::vector<Ref<IComponentEditorItem>> ComponentEditors;          // newest first
  std::vector<Ref<IComponentEditorAttributeItem>> AttributeEditors; // newest first
  std::vector<Ref<TMemberCategoryInstance>> Categories;
  std::vector<Ref<IComponentPreviewHintItem>> PreviewHints; // newest first
  // The key is a type kind or one of the dme rows; both share one range of numbers.
  std::map<int32_t, TMemberEditorClass> Defaults;
};

// Built on the first call, so a registration made during start-up from another unit finds the
// registries ready, whatever the order in which units are initialised.
TRegistries& Registries() {
  static TRegistries registries;
  return registries;
}

// A nil class belongs to no module, so an entry without an owner class is judged by its editor and
// its type.
bool InModule(TClass AClass, HMODULE AModule) { return AClass && AClass->Module() == AModule; }

// An entry goes when either side of it lies in the module: an editor from the package for a class
// that stays, or an editor that stays for a class from the package.
void UnloadModule(HMODULE AModule) {
  TRegistries& r = Registries();
  // The keys hold raw pointers to the entries that are removed next, so they are given up first.
  r.EditorKeysValid = false;
  r.MemberEditors.remove_if([&](const Ref<IMemberEditorItem>& i) {
    TMemberEditorItem* e = i->GetInstance();
    return InModule(e->OwnerClass, AModule) || InModule(e->EditorClass, AModule) ||
           (e->MemberType && GetTypeModule(e->MemberType->GetHandle()) == AModule);
  });
  std::erase_if(r.ComponentEditors, [&](const Ref<IComponentEditorItem>& i) {
    return InModule(i->GetInstance()->ComponentClass, AModule) || InModule(i->GetInstance()->ComponentEditor, AModule);
  });
  std::erase_if(r.AttributeEditors, [&](const Ref<IComponentEditorAttributeItem>& i) {
    return InModule(i->GetInstance()->AttributeClass, AModule) || InModule(i->GetInstance()->ComponentEditor, AModule);
  });
  std::erase_if(r.PreviewHints, [&](const Ref<IComponentPreviewHintItem>& i) {
    return InModule(i->GetInstance()->ComponentClass, AModule) ||
           InModule(i->GetInstance()->ComponentPreviewHint, AModule);
  });
  // Filters reading classes and types of the package would be read after it is unmapped.
  std::erase_if(r.Categories, [&](const Ref<TMemberCategoryInstance>& c) { return InModule(c->GetCategoryClass(), AModule); });
  for (const Ref<TMemberCategoryInstance>& c : r.Categories) c->RemoveModule(AModule);
  // SetDefaultMemberEditor overwrites, and the editor it replaced is not kept. When a default from
  // the module is dropped here, its kind therefore has no default until one is set again.
  std::erase_if(r.Defaults, [&](const auto& e) { return InModule(e.second, AModule); });
}

// The kinds a member answers, as a bit set.
uint32_t MemberKindBits(const Ref<IMemberInfo>& AMember) {
  uint32_t bits = 0;
  if (AMember.Query<ISinglePropertyInfo>()) bits |= 1u << mkSingleProperty;
  if (AMember.Query<IIndexedPropertyInfo>()) bits |= 1u << mkIndexedProperty;
  if (AMember.Query<IMethodInfo>()) bits |= 1u << mkMethod;
  if (AMember.Query<IFieldInfo>()) bits |= 1u << mkField;
  return bits;
}

// Bit k stands for the kind numbered k, as in MemberKindBits, so the two sets can be compared with
// a single "&".
uint32_t KindsBits(TMemberKinds AKinds) {
  uint32_t bits = 0;
  for (int k = mkSingleProperty; k <= mkSet; ++k)
    if (AKinds.Contains(TMemberKind(k))) bits |= 1u << k;
  return bits;
}

// The entries whose type is of kind AKind, in registration order.
const std::vector<TRegistries::TEditorKey>& EditorKeys(TTypeKind AKind) {
  TRegistries& r = Registries();
  if (!r.EditorKeysValid) {
    for (auto& b : r.EditorKeys) b.clear();
    for (const Ref<IMemberEditorItem>& i : r.MemberEditors) {
      TMemberEditorItem* e = i->GetInstance();
      if (e->MemberType && size_t(e->Kind) < r.EditorKeys.size())
        r.EditorKeys[size_t(e->Kind)].push_back({e->Kind, KindsBits(e->Kinds), e->Handle, e->OwnerClass, e});
    }
    r.EditorKeysValid = true;
  }
  // A kind beyond the array gets an empty list, so the caller's loop simply does nothing.
  static const std::vector<TRegistries::TEditorKey> none;
  return size_t(AKind) < r.EditorKeys.size() ? r.EditorKeys[size_t(AKind)] : none;
}

// Two missing types count as the same, a single missing one does not. Comparing the pointers first
// spares the call to IsSame when both refer to one type object.
bool SameType(const Ref<ITypeInfo>& A, const Ref<ITypeInfo>& B) {
  if (!A || !B) return !A && !B;
  return A.Get() == B.Get() || A->IsSame(B);
}

bool BothOfKind(const Ref<ITypeInfo>& A, const Ref<ITypeInfo>& B, TTypeKind AKind) {
  return A && B && A->GetKind() == AKind && B->GetKind() == AKind;
}

// Tells whether B replaces the best entry so far; both already fit the member. The first test that
// favours B settles it: an owner class, a name, the exact type, a nearer type, a nearer owner. No
// test speaks for ABest, so a later one can still favour B. With ABest for TControl without a name
// and B without a class but named "Color", the owner test says nothing and the name test returns
// true.
bool IsBetter(TMemberEditorItem* ABest, TMemberEditorItem* B, const Ref<ITypeInfo>& T) {
  if (!ABest) return true;
  if (!ABest->OwnerClass && B->OwnerClass) return true;
  if (ABest->MemberName.empty() && !B->MemberName.empty()) return true;
  if (!SameType(ABest->MemberType, T) && SameType(B->MemberType, T)) return true;
  // Among class or interface types the more derived entry wins. For a member of type TBitmap, an
  // entry for TGraphic replaces one for TPersistent.
  if (!SameType(ABest->MemberType, B->MemberType) &&
      (BothOfKind(ABest->MemberType, B->MemberType, tkClass) ||
       BothOfKind(ABest->MemberType, B->MemberType, tkInterface)) &&
      B->MemberType->InheritsFrom(ABest->MemberType, false))
    return true;
  return ABest->OwnerClass && B->OwnerClass && ABest->OwnerClass != B->OwnerClass &&
         B->OwnerClass->InheritsFrom(ABest->OwnerClass);
}

// Adds at most one entry, made on the spot from the Defaults map. It has no kinds, owner or name
// and is not stored in the registry.
void AddDefaultEntry(const Ref<IMemberInfo>& AMember, const Ref<ITypeInfo>& T, TMemberEditorEntries& AEntries) {
  const TRegistries& r = Registries();
  auto editor = [&](int32_t AKey) -> TMemberEditorClass {
    auto it = r.Defaults.find(AKey);
    return it == r.Defaults.end() ? nullptr : it->second;
  };
  TMemberEditorClass chosen = nullptr;
  if (AMember.Query<IValueMemberInfo>()) {
    if (!T) return;
    const TTypeKind kind = T->GetKind();
    // The type's own kind must have a default even if one of the special rows below is chosen in
    // the end. Without it the member gets no entry.
    if (!editor(kind)) return;
    // The order of the branches matters: a string member that is also a set value takes the
    // dmeSetValue row, whether or not it carries MultiLineAttribute. A special row without an
    // editor gives nil, and there is no step back to the editor of the kind.
    if (kind == tkMethod)
      chosen = editor(kind);
    else if (AMember.Query<ISetValueMemberInfo>())
      chosen = editor(dmeSetValue);
    else if (AMember.Query<IVariantTypeMemberInfo>())
      chosen = editor(dmeVariantType);
    else if (kind == tkString || kind == tkLString || kind == tkUString)
      chosen = AMember->HasCustomAttribute(MultiLineAttribute::ClassInfo(), true) ? editor(dmeMultiLineString)
                                                                                   : editor(kind);
    else if (kind == tkClass)
      chosen = AMember->HasCustomAttribute(DynamicElementAttribute::ClassInfo(), true) ? editor(dmeDynamicElement)
                                                                                        : editor(kind);
    else
      chosen = editor(kind);
  } else {
    // Procedures and functions get the method editor, other kinds of method none. A member whose
    // method kind cannot be read is left without an editor instead of failing the whole look-up.
    try {
      if (Ref<IMethodInfo> m = AMember.Query<IMethodInfo>())
        if (m->GetMethodKind() == mkProcedure || m->GetMethodKind() == mkFunction) chosen = editor(dmeMethod);
    } catch (const Exception&) {
      chosen = nullptr;
    }
  }
  if (chosen)
    AEntries.push_back(Ref<IMemberEditorItem>(TMemberEditorItem::Create(TMemberKinds{}, T, nullptr, String(), chosen)));
}

} // namespace

// ---------------------------------------------------------------------------
// Member editors

void RegisterMemberEditor(TMemberKinds AKinds, const TMemberTypeRef& AMemberType, TClass AOwnerClass,
                          const String& AMemberName, TMemberEditorClass AEditorClass) {
  // Just marks the keys as out of date. They are rebuilt on the next look-up, so a long run of
  // registrations costs a single rebuild.
  Registries().EditorKeysValid = false;
  Registries().MemberEditors.push_back(Ref<IMemberEditorItem>(
      TMemberEditorItem::Create(AKinds, AMemberType.Type, AOwnerClass, AMemberName, AEditorClass)));
}

void RegisterPropertyEditor(const TMemberTypeRef& AMemberType, TClass AOwnerClass, const String& AMemberName,
                            TMemberEditorClass AEditorClass) {
  RegisterMemberEditor(TMemberKinds{mkSingleProperty}, AMemberType, AOwnerClass, AMemberName, AEditorClass);
}

void RegisterPropertyEditor(const TMemberTypeRef& AMemberType, std::initializer_list<TClass> AOwnerClasses,
                            const String& AMemberName, TMemberEditorClass AEditorClass) {
  for (TClass c : AOwnerClasses) RegisterPropertyEditor(AMemberType, c, AMemberName, AEditorClass);
}

void RegisterPropertyEditor(const TMemberTypeRef& AMemberType, TMemberEditorClass AEditorClass) {
  // Without a class or a name the entry fits any property of the type. Among entries for the same
  // type it gives way to one bound to a class or a member name, whichever was registered first.
  RegisterPropertyEditor(AMemberType, nullptr, String(), AEditorClass);
}

// Collects the entries that fit best. A better entry empties the list and starts it anew, one with
// the same owner class and type as the best joins it, and the rest are dropped. Two entries for
// int32_t without class or name thus both come back, in the order of registration.
bool GetMemberEditorEntries(const Ref<IMemberInfo>& AMember, TObject* AObject, TMemberEditorEntries& AEntries) {
  AEntries.clear();
  // A hidden member, or a method without extended information, leaves here with an empty list,
  // before the default editors are considered.
  if (AMember->HasCustomAttribute(HiddenDesignAttribute::ClassInfo(), true)) return false;
  if (Ref<IMethodInfo> m = AMember.Query<IMethodInfo>(); m && !m->GetHasExtendedInfo()) return false;
  Ref<ITypeInfo> T;
  // A type that cannot be read is treated as no type. The registered entries are then skipped, and
  // of the defaults just the one for methods can still apply.
  try {
    T = AMember->GetTypeInfo();
  } catch (const Exception&) {
    T = nullptr;
  }
  const String name = AMember->GetName();
  if (T && AMember.Query<IPropertyInfo>()) {
    const uint32_t memberKinds = MemberKindBits(AMember);
    const TAncestors objectClass(AObject ? AObject->ClassType() : nullptr);
    const TTypeKind kind = T->GetKind();
    const TTypeInfo* handle = T->GetHandle();
    TMemberEditorItem* best = nullptr;
    for (const TRegistries::TEditorKey& k : EditorKeys(kind)) {
      // The entry's type is the member's, or for classes an ancestor of it: the same kind either way.
      if (k.Kind != kind || !(k.KindBits & memberKinds)) continue;
      // The handle settles the type for kinds other than classes. For a class an entry for an
      // ancestor fits as well, so that decision waits for the inheritance test below, after the
      // cheaper tests on the key.
      if (kind != tkClass && k.Handle != handle && !SameTypeHandle(k.Handle, handle)) continue;
      // An entry bound to a class needs an object. Class() is tested because Admit returns true
      // when there is no class, which would let the entry through.
      if (k.Owner && !(objectClass.Class() && objectClass.Admit(k.Owner))) continue;
      TMemberEditorItem* e = k.Item;
      if (kind == tkClass && !e->MemberType->IsSame(T) && !T->InheritsFrom(e->MemberType, false)) continue;
      if (!e->MemberName.empty() && !SameText(e->MemberName, name)) continue;
      const Ref<IMemberEditorItem> item(static_cast<IMemberEditorItem*>(e));
      if (IsBetter(best, e, T)) {
        AEntries.clear();
        AEntries.push_back(item);
        best = e;
      } else if (best->OwnerClass == e->OwnerClass && SameType(best->MemberType, e->MemberType)) {
        AEntries.push_back(item);
        best = e;
      }
    }
  }
  // Defaults serve members that no registered entry fits, and of those just the public and
  // published ones. A registered entry is used whatever the member's visibility.
  if (AEntries.empty()) {
    const TMemberVisibility v = AMember->GetVisibility();
    if (v == mvPublic || v == mvPublished) AddDefaultEntry(AMember, T, AEntries);
  }
  return !AEntries.empty();
}

bool GetMemberEditorClasses(const Ref<IMemberInfo>& AMember, TObject* AObject,
                            std::vector<TMemberEditorClass>& AClasses) {
  AClasses.clear();
  TMemberEditorEntries entries;
  GetMemberEditorEntries(AMember, AObject, entries);
  for (const Ref<IMemberEditorItem>& e : entries) AClasses.push_back(e->GetInstance()->EditorClass);
  return !AClasses.empty();
}

void SetDefaultMemberEditor(int32_t AKindOrRow, TMemberEditorClass AEditorClass) {
  // The defaults are not part of the editor keys, and AddDefaultEntry reads the map directly, so
  // EditorKeysValid can stay as it is.
  Registries().Defaults[AKindOrRow] = AEditorClass;
}

TMemberEditorClass GetDefaultMemberEditor(int32_t AKindOrRow) {
  // Uses find because operator[] would add an empty entry for a key that was just asked about.
  auto it = Registries().Defaults.find(AKindOrRow);
  return it == Registries().Defaults.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Categories

Ref<IMemberCategoryInstance> GetMemberCategory(TMemberCategoryClass ACategoryClass) {
  // Returns the one instance for a category class, making it at the first request. New ones go to
  // the end, so GetMemberCategories lists categories in the order of their first use.
  auto& list = Registries().Categories;
  for (const Ref<TMemberCategoryInstance>& c : list)
    if (c->GetCategoryClass() == ACategoryClass) return Ref<IMemberCategoryInstance>(c.Get());
  list.push_back(Ref<TMemberCategoryInstance>(TMemberCategoryInstance::Create(ACategoryClass)));
  return Ref<IMemberCategoryInstance>(list.back().Get());
}

static void AddFilters(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                       TMemberKinds AKinds, const Ref<ITypeInfo>& AType, const String& AName) {
  // One filter object is shared by all the categories and kinds named. This works because a
  // TMemberFilter does not change after its construction.
  Ref<IMemberFilter> filter(TMemberFilter::Create(AComponentClass, AType, AName));
  for (TMemberCategoryClass c : ACategories) GetMemberCategory(c)->AddFilter(AKinds, filter);
}

void RegisterMembersInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                 TMemberKinds AKinds, const TMemberTypeRef& AMemberType,
                                 const std::vector<String>& ANames) {
  // Without names a single filter with an empty name takes the members of the type whatever they
  // are called, and the loop below has nothing to do.
  if (ANames.empty()) AddFilters(ACategories, AComponentClass, AKinds, AMemberType.Type, String());
  for (const String& n : ANames) AddFilters(ACategories, AComponentClass, AKinds, AMemberType.Type, n);
}

void RegisterMembersInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                 TMemberKinds AKinds, const std::vector<TMemberTypeRef>& ATypes) {
  for (const TMemberTypeRef& t : ATypes) AddFilters(ACategories, AComponentClass, AKinds, t.Type, String());
}

void RegisterPropertyInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                  const TMemberTypeRef& AMemberType, const String& AName) {
  AddFilters(ACategories, AComponentClass, TMemberKinds{mkSingleProperty}, AMemberType.Type, AName);
}

void RegisterPropertyInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                  const String& AName) {
  // The nil type makes this filter go by class and name, whatever the property's type.
  AddFilters(ACategories, AComponentClass, TMemberKinds{mkSingleProperty}, nullptr, AName);
}

void RegisterPropertiesInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                    const TMemberTypeRef& AMemberType, const std::vector<String>& ANames) {
  RegisterMembersInCategories(ACategories, AComponentClass, TMemberKinds{mkSingleProperty}, AMemberType, ANames);
}

void RegisterPropertiesInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                    const std::vector<String>& ANames) {
  // An empty list of names registers nothing here. The overload that takes a type differs: it then
  // files by the type alone.
  for (const String& n : ANames) AddFilters(ACategories, AComponentClass, TMemberKinds{mkSingleProperty}, nullptr, n);
}

void RegisterPropertiesInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                    const std::vector<TMemberTypeRef>& ATypes) {
  RegisterMembersInCategories(ACategories, AComponentClass, TMemberKinds{mkSingleProperty}, ATypes);
}

TMemberCategories GetMemberCategories(TMemberKind AKind, TClass AComponentClass, const String& AMemberName,
                                      const Ref<ITypeInfo>& AMemberType) {
  TMemberCategories result;
  const String upper = UpperCase(AMemberName);
  const TTypeKind kind = AMemberType ? AMemberType->GetKind() : tkUnknown;
  const TTypeInfo* handle = AMemberType ? AMemberType->GetHandle() : nullptr;
  const TAncestors ancestors(AComponentClass);
  for (const Ref<TMemberCategoryInstance>& c : Registries().Categories)
    if (c->FastMatches(AKind, ancestors, AMemberType, AMemberName, upper, kind, handle))
      result.push_back(Ref<IMemberCategoryInstance>(c.Get()));
  // The miscellaneous category is fetched after the loop, since making it appends to the very list
  // that the loop walks.
  if (result.empty()) result.push_back(GetMemberCategory(TMiscellaneousMemberCategory::ClassInfo()));
  return result;
}

// ---------------------------------------------------------------------------
// Design paint objects

TFunc<Ref<IPaintObjects>> _GetDesignPaintObjects;

TPaintObjectSet::TPaintObjectSet(TColor ABkgColor, TColor AFontColor)
    : FFontBrush(TCXSolidBrush::Create(ColorToAlphaColor(AFontColor))),
      FBackgroundBrush(TCXSolidBrush::Create(ColorToAlphaColor(ABkgColor))), FBkgColor(ABkgColor),
      FFontColor(AFontColor) {}

TItemObjectSet::TItemObjectSet()
    : FNone(TPaintObjectSet::Create(clWindow, clWindowText)),
      FHighlighted(TPaintObjectSet::Create(clHighlight, clHighlightText)) {
  // Selected and highlighted items share one set, so a change to that set would show in both.
  FSelected = FHighlighted;
}

TPaintObjects::TPaintObjects()
    : FFont(TCXFont::Create("Microsoft Sans Serif", 8.0f, FontStyleRegular, UnitPoint)),
      FModifiedFont(TCXFont::Create("Microsoft Sans Serif", 8.0f, FontStyleBold, UnitPoint)),
      FStringFormat(TCXStringFormat::Create(StringFormatFlagsNoWrap, 0)), FListSet(TItemObjectSet::Create()) {
  // Text stays on one line; where it is too wide it is cut at a character and ends in an ellipsis,
  // and it is centred in the height of its rectangle.
  FStringFormat->SetTrimming(StringTrimmingEllipsisCharacter);
  FStringFormat->SetLineAlignment(StringAlignmentCenter);
}

namespace {
Ref<IPaintObjects>& DefaultPaintObjects() {
  static Ref<IPaintObjects> objects;
  return objects;
}
} // namespace

Ref<IPaintObjects> GetDesignPaintObjects() {
  // The hook is asked on each call and its result is passed on as it is. The built-in objects are
  // made when first needed and then kept, so their users share the same fonts and brushes.
  if (_GetDesignPaintObjects) return _GetDesignPaintObjects();
  Ref<IPaintObjects>& objects = DefaultPaintObjects();
  if (!objects) objects = Ref<IPaintObjects>(TPaintObjects::Create());
  return objects;
}

// ---------------------------------------------------------------------------
// Virtual members

namespace Design {

Ref<ITypeInfo> TVirtualMemberInfoBase::GetTypeInfo() { return GetClassTypeInfo(FClass); }

const TTypeInfo* TVirtualMemberInfoBase::GetMemberType() { return GetTypeInfo()->GetHandle(); }

// Make is given the address of the field, because a value of a class type is the object pointer
// that the field holds.
TValue TVirtualMember::ObjectValue() { return TValue::Make(&FObject, GetMemberType()); }

} // namespace Design

// ---------------------------------------------------------------------------
// Component editors and preview hints

bool TComponentPreviewHint::UpdateBitmap(int32_t, int32_t) {
  if (FBitmap) return true;
  for (TClass c = FType ? FType->GetClass() : nullptr; c; c = c->ClassParent()) {
    const String name = UpperCase(c->ClassName()) + "_PREVIEW_HINT";
    CXBitmap picture;
    if ((FModule && GetPNGResImageByName(FModule, name, picture)) || GetPNGResImageByName(c->Module(), name, picture)) {
      FBitmap = CXImage(picture.Get());
      return true;
    }
  }
  return false;
}

// Keeps the width and fits the height for a picture that is wider than high: 200 x 100 with AWidth
// 120 gives 100 * 120 / 200 = 60. For a square or upright picture, or none, both values stay as
// the caller set them. The product is taken in 64 bits so that it cannot overflow.
void TComponentPreviewHint::GetSize(int32_t& AWidth, int32_t& AHeight) {
  if (!UpdateBitmap(AWidth, AHeight) || !FBitmap) return;
  const int32_t w = FBitmap->GetWidth(), h = FBitmap->GetHeight();
  if (w > h && w > 0) AHeight = int32_t(int64_t(h) * AWidth / w);
}

CXImage TComponentPreviewHint::GetBitmap(int32_t AWidth, int32_t AHeight) {
  if (!UpdateBitmap(AWidth, AHeight) || !FBitmap) return nullptr;
  CXImage picture = FBitmap;
  int32_t width = picture->GetWidth(), height = picture->GetHeight();
  // The same sum as in GetSize, so a caller that asked for the size first gets a bitmap of that
  // size.
  if (width > height && width > 0) AHeight = int32_t(int64_t(height) * AWidth / width);
  const int32_t w = width, h = height;
  if (AWidth == w && AHeight == h) return picture;
  // This also takes a picture so flat that its height comes out as nothing: 1000 x 5 at width 100
  // gives 5 * 100 / 1000 = 0, and no bitmap is made.
  if (AWidth <= 0 || AHeight <= 0 || w <= 0 || h <= 0) return nullptr;
  CXImage result(TCXBitmap::Create(AWidth, AHeight, PixelFormat32bppARGB));
  TCXGraphics g(result);
  // The smaller ratio shows the whole picture in its own proportions. A picture of 100 x 200 asked
  // for at 120 x 120 takes min(1.2, 0.6) and is drawn 60 x 120 in the top left corner; the right
  // half is not drawn on.
  const float scale = std::min(float(AWidth) / float(w), float(AHeight) / float(h));
  g.DrawImage(*picture, TCXRectF{0, 0, float(w) * scale, float(h) * scale});
  return result;
}

// The runtime's name base: a name of three letters or more loses its "T" and library prefix ("AB" stays).
String TComponentPreviewHint::GetDisplayName() { return GetClassNameBase(FType->GetClass()); }

void RegisterComponentEditor(TClass AComponentClass, TClass AEditorClass) {
  auto& list = Registries().ComponentEditors;
  // Goes to the front because GetComponentEditor keeps the first of several equally near entries.
  // The latest registration for a class thus wins.
  list.insert(list.begin(), Ref<IComponentEditorItem>(TComponentEditorItem::Create(AComponentClass, AEditorClass)));
}

void RegisterComponentEditor(std::initializer_list<TClass> AComponentClasses, TClass AEditorClass) {
  for (TClass c : AComponentClasses) RegisterComponentEditor(c, AEditorClass);
}

void RegisterComponentEditor(TClass AEditorClass) {
  auto& list = Registries().AttributeEditors;
  // The editor class carries the attributes it serves, and their classes become the keys. An
  // editor class without such an attribute registers nothing.
  for (TCustomAttribute* a : GetClassTypeInfo(AEditorClass)->GetClassAttributes(ComponentEditorAttribute::ClassInfo(), true))
    list.insert(list.begin(),
                Ref<IComponentEditorAttributeItem>(TComponentEditorAttributeItem::Create(a->ClassType(), AEditorClass)));
}

static Ref<IComponentEditor> MakeComponentEditor(TClass AEditorClass, TComponent* AComponent,
                                                 const Ref<IDesigner>& ADesigner) {
  // AEditorClass has to descend from TComponentEditor and offer a constructor for a component and
  // a designer; the static_cast below does not test the former.
  TObject* e = AEditorClass->CreateInstance<TComponent*, Ref<IDesigner>>(AComponent, ADesigner);
  return Ref<IComponentEditor>(static_cast<TComponentEditor*>(e));
}

// Editors registered for a class come first, and attributes are consulted when none of them fits.
// An editor registered for TComponent, however distant, therefore wins over an attribute on the
// component's own class.
Ref<IComponentEditor> GetComponentEditor(TComponent* AComponent, const Ref<IDesigner>& ADesigner) {
  if (!AComponent) return nullptr;
  TClass cls = AComponent->ClassType();
  const TComponentEditorItem* best = nullptr;
  int32_t bestDistance = -1;
  for (const Ref<IComponentEditorItem>& i : Registries().ComponentEditors) {
    const TComponentEditorItem* e = i->GetInstance();
    const int32_t d = cls->InheritanceDistance(e->ComponentClass);
    // Distance 0 is the class itself, and a negative one means that the entry's class is no
    // ancestor. An editor for the parent (1) beats one for the grandparent (2). The strict "<"
    // keeps the newer of two entries at the same distance.
    if (d >= 0 && (bestDistance < 0 || d < bestDistance)) {
      best = e;
      bestDistance = d;
    }
  }
  if (best) return MakeComponentEditor(best->ComponentEditor, AComponent, ADesigner);
  // The attributes that select a component editor are ComponentEditorAttribute's kin.
  for (TCustomAttribute* a : GetClassTypeInfo(cls)->GetClassAttributes(ComponentEditorAttribute::ClassInfo(), true))
    for (const Ref<IComponentEditorAttributeItem>& i : Registries().AttributeEditors) {
      const TComponentEditorAttributeItem* e = i->GetInstance();
      // An attribute that is suppressed for this class is passed over, and the search goes on with
      // the next entry.
      if (a->InheritsFrom(e->AttributeClass) && !IsAttributeSuppressed(cls, e->AttributeClass))
        return MakeComponentEditor(e->ComponentEditor, AComponent, ADesigner);
    }
  return nullptr;
}

void RegisterComponentPreviewHint(TClass AComponentClass, TClass APreviewHintClass) {
  auto& list = Registries().PreviewHints;
  list.insert(list.begin(),
              Ref<IComponentPreviewHintItem>(TComponentPreviewHintItem::Create(AComponentClass, APreviewHintClass)));
}

Ref<IComponentPreviewHint> GetComponentPreviewHint(const Ref<IClassTypeInfo>& AType) {
  if (!AType) return nullptr;
  const TComponentPreviewHintItem* best = nullptr;
  int32_t bestDistance = -1;
  for (const Ref<IComponentPreviewHintItem>& i : Registries().PreviewHints) {
    const TComponentPreviewHintItem* e = i->GetInstance();
    const int32_t d = AType->GetInheritanceDistance(e->ComponentClass);
    if (d >= 0 && (bestDistance < 0 || d < bestDistance)) {
      best = e;
      bestDistance = d;
      // Nothing is nearer than the class itself, and the entries that follow are older, so the
      // search can stop.
      if (d == 0) break;
    }
  }
  if (!best) return nullptr;
  TClass cls = best->ComponentPreviewHint;
  TObject* hint = cls->CreateInstance<Ref<IClassTypeInfo>, HMODULE>(AType, cls->Module());
  return Ref<IComponentPreviewHint>(static_cast<TComponentPreviewHint*>(hint));
}

// Draws a live control: an instance of the class is put on a hidden panel, named, adjusted by
// UpdateControl and painted into a bitmap. The picture is made anew on each call, because it
// depends on the size asked for.
bool TWinControlPreviewHint::UpdateBitmap(int32_t AWidth, int32_t AHeight) {
  FBitmap = nullptr;
  TClass cls = FType ? FType->GetClass() : nullptr;
  if (!cls) return false;
  TOwnedObject<TPanel> panel(TPanel::Create(static_cast<TComponent*>(nullptr)));
  panel->SetVisible(false);
  // A windowed control needs a parent window before it can have a handle of its own, and the main
  // form provides one through the panel.
  if (Application && Application->MainForm()) panel->SetParent(Application->MainForm());
  // Made without an owner, so it has to be freed here: by FreeObject if it is no control, else by
  // TOwnedObject. That one is declared after the panel and so is destroyed first, while the
  // control's parent still exists.
  TObject* made = cls->CreateInstance<TComponent*>(static_cast<TComponent*>(nullptr));
  auto* control = dynamic_cast<TControl*>(made);
  if (!control) {
    FreeObject(made);
    return false;
  }
  TOwnedObject<TControl> instance(control);
  instance->SetParent(panel.get());
  const String name = GetDisplayName();
  instance->SetName(name);
  // A new control's caption follows its name (the layer's SetName leaves it).
  if (instance->Caption().empty()) instance->SetCaption(name);
  UpdateControl(instance.get());
  const int32_t w = instance->Width(), h = instance->Height();
  // A control of no width or height has nothing to show (and no proportions).
  if (w <= 0 || h <= 0) return false;
  // A control smaller than asked for in both directions grows until its longer side fits. For 300
  // x 200, a control of 75 x 25 becomes 300 x 100 and one of 20 x 40 becomes 100 x 200. A control
  // that reaches the size in either direction keeps its own.
  if (w < AWidth && h < AHeight) {
    if (w > h)
      instance->SetBounds(instance->Left(), instance->Top(), AWidth, int32_t(int64_t(AWidth) * h / w));
    else
      instance->SetBounds(instance->Left(), instance->Top(), int32_t(int64_t(AHeight) * w / h), AHeight);
  }
  TOwnedObject<TBitmap> picture(TBitmap::Create(instance->Width(), instance->Height()));
  picture->SetPixelFormat(pf32bit);
  try {
    // Just windowed controls are painted; for another control the bitmap stays as it was created.
    if (auto* windowed = dynamic_cast<TWinControl*>(instance.get())) windowed->PaintTo(picture->Canvas(), 0, 0);
  } catch (const Exception&) {
    // What was painted before the error stays.
  }
  FBitmap = CXImage(picture->ToCXBitmap().Get());
  return bool(FBitmap);
}

// ---------------------------------------------------------------------------
// Initialisation

namespace {

// Keeps the walker from piling up equal entries, since it meets an inherited property again with
// each registered descendant. Class, name, kinds and type must all agree for an entry to count as
// the same.
bool HasHiddenEntry(const Ref<ITypeInfo>& AType, TClass AOwner, const String& AName) {
  for (const Ref<IMemberEditorItem>& i : Registries().MemberEditors) {
    const TMemberEditorItem* e = i->GetInstance();
    if (e->EditorClass == THiddenEditor::ClassInfo() && e->OwnerClass == AOwner && e->MemberName == AName &&
        e->Kinds == TMemberKinds{mkSingleProperty} && e->Kind == AType->GetKind() &&
        SameTypeHandle(e->Handle, AType->GetHandle()))
      return true;
  }
  return false;
}

// The hidden-member walker: every published property marked
// HiddenDesignAttribute (own or its type's) gets THiddenEditor for its type,
// its name and the class that declares it (so a descendant that publishes the
// name again stays hidden, and an unrelated class is not touched); the walk
// descends into the published properties of every class type it meets, each
// type once, so a cycle of types ends.
void WalkHiddenMembers(TClass AClass) {
  // The class the walk starts from is not entered here. If A has a property of type B and B one of
  // type A, the walk goes through A, B and A once more, and ends there because B is already
  // listed.
  std::vector<const TTypeInfo*> visited;
  auto visit = [&](auto& ASelf, const Ref<IClassTypeInfo>& AType) -> void {
    for (const Ref<IPropertyInfo>& p : AType->GetProperties()) {
      Ref<ITypeInfo> t = p->GetTypeInfo();
      if (!t) continue;
      if (p->HasCustomAttribute(HiddenDesignAttribute::ClassInfo(), true)) {
        const TPublishedMember* m = p->GetRTTIHandle();
        // Without published data that names a declaring class, the class being walked takes its
        // place.
        TClass owner = m && m->DeclaringClass() ? m->DeclaringClass() : AType->GetClass();
        if (!HasHiddenEntry(t, owner, p->GetName()))
          RegisterPropertyEditor(t, owner, p->GetName(), THiddenEditor::ClassInfo());
        // A hidden property is not descended into and its type is not marked as visited, so the
        // type is still walked when another property leads to it.
        continue;
      }
      const TTypeInfo* handle = t->GetHandle();
      if (std::any_of(visited.begin(), visited.end(), [&](const TTypeInfo* v) { return SameTypeHandle(v, handle); }))
        continue;
      visited.push_back(handle);
      if (Ref<IClassTypeInfo> c = t.Query<IClassTypeInfo>()) ASelf(ASelf, c);
    }
  };
  if (AClass) visit(visit, GetClassTypeInfo(AClass));
}

// The category-attribute walker: a TMemberCategoryAttribute on a published
// property files that property (its type and name) in the attribute's
// categories for the class; one on the property's type (inherited ones
// included) files the type in them for every class.
void WalkCategoryAttributes(TClass AClass) {
  if (!AClass) return;
  for (const Ref<IPropertyInfo>& p : GetClassTypeInfo(AClass)->GetProperties()) {
    Ref<ITypeInfo> t = p->GetTypeInfo();
    // This part does not need the type: a property whose type cannot be read is filed by class and
    // name, and such a filter fits any type.
    for (TCustomAttribute* a : p->GetCustomAttributes(TMemberCategoryAttribute::ClassInfo()))
      for (TClass c : static_cast<TMemberCategoryAttribute*>(a)->Categories())
        RegisterPropertyInCategories({c}, AClass, t, p->GetName());
    if (!t) continue;
    // Runs again for each registered class with a property of this type; AddFilter passes over the
    // repeats.
    for (TCustomAttribute* a : t->GetCustomAttributes(TMemberCategoryAttribute::ClassInfo()))
      for (TClass c : static_cast<TMemberCategoryAttribute*>(a)->Categories())
        RegisterPropertyInCategories({c}, nullptr, t);
  }
}

// Categories of the visual class library's members: position and size in
// the visual and layout categories, alignment types in layout, Visible and
// Enabled visual, Enabled and TabStop behaviour, and so on.
void RegisterBuiltInCategories() {
  const TClass control = TControl::ClassInfo();
  // Makes four filters, one per name, each shared by both categories. Type and name must both fit,
  // so a control's "Width" of another type than int32_t is not filed by this.
  RegisterPropertiesInCategories({TVisualMemberCategory::ClassInfo(), TLayoutMemberCategory::ClassInfo()}, control,
                                 TypeInfo<int32_t>(), {"Left", "Top", "Width", "Height"});
  // The vector type is written out to select the overload that goes by types. A control's property
  // of one of these types is filed whatever its name.
  RegisterPropertiesInCategories({TLayoutMemberCategory::ClassInfo()}, control,
                                 std::vector<TMemberTypeRef>{TypeInfo<TMargins*>(), TAnchorsAlias::Info(),
                                                             TypeInfo<TSizeConstraints*>(), TypeInfo<TAlign>()});
  RegisterPropertiesInCategories({TVisualMemberCategory::ClassInfo()}, control, TypeInfo<bool>(), {"Visible", "Enabled"});
  // "Enabled" has a filter in the visual category too, so GetMemberCategories returns both
  // categories for it.
  RegisterPropertiesInCategories({TBehaviorMemberCategory::ClassInfo()}, control, TypeInfo<bool>(), {"Enabled", "TabStop"});
  RegisterPropertyInCategories({TVisualMemberCategory::ClassInfo()}, control, TColorAlias::Info(), "Color");
  RegisterPropertyInCategories({TBehaviorMemberCategory::ClassInfo()}, control, TTabOrderAlias::Info(), "TabOrder");
  RegisterPropertyInCategories({TVisualMemberCategory::ClassInfo()}, TShape::ClassInfo(), TypeInfo<TShapeType>());
  // Without a class these apply to any component. Pens and brushes are class types, so properties
  // of types derived from them are filed as well.
  RegisterPropertiesInCategories({TVisualMemberCategory::ClassInfo()}, nullptr,
                                 std::vector<TMemberTypeRef>{TypeInfo<TPen*>(), TypeInfo<TBrush*>(), TCursorAlias::Info()});
}

// The members of controls the inspector does not show: position and size
// (the diagram edits them), tab order, help, pop-up menu and custom hint,
// alignment, anchors, constraints and margins.
void RegisterHiddenControlRows() {
  // Type, class and name must all fit for a row to be hidden. For a button's "Left" the entry for
  // TControl beats a general int32_t editor through the owner test in IsBetter. Entries bound to a
  // class need an object, so these take effect when GetMemberEditorEntries is given one.
  const TClass control = TControl::ClassInfo();
  const TMemberEditorClass hidden = THiddenEditor::ClassInfo();
  for (const char* name : {"Left", "Top", "Width", "Height"})
    RegisterPropertyEditor(TypeInfo<int32_t>(), control, name, hidden);
  RegisterPropertyEditor(TTabOrderAlias::Info(), control, "TabOrder", hidden);
  RegisterPropertyEditor(TypeInfo<THelpType>(), control, "HelpType", hidden);
  RegisterPropertyEditor(TypeInfo<String>(), control, "HelpKeyword", hidden);
  RegisterPropertyEditor(THelpContextAlias::Info(), control, "HelpContext", hidden);
  RegisterPropertyEditor(TypeInfo<TPopupMenu*>(), control, "PopupMenu", hidden);
  RegisterPropertyEditor(TypeInfo<TCustomHint*>(), control, "CustomHint", hidden);
  RegisterPropertyEditor(TypeInfo<bool>(), control, "ParentCustomHint", hidden);
  RegisterPropertyEditor(TypeInfo<TAlign>(), control, "Align", hidden);
  RegisterPropertyEditor(TAnchorsAlias::Info(), control, "Anchors", hidden);
  RegisterPropertyEditor(TypeInfo<TSizeConstraints*>(), control, "Constraints", hidden);
  RegisterPropertyEditor(TypeInfo<TMargins*>(), control, "Margins", hidden);
}

struct TDesignUnit {
  // Both walkers are kept as members because the destructor passes the same objects to the
  // functions that take them back.
  TComponentRegistrationProc HiddenWalker{&WalkHiddenMembers};
  TComponentRegistrationProc CategoryWalker{&WalkCategoryAttributes};

  // Sets defaults for events and methods and no others. A member of another kind that no
  // registered entry fits stays without an editor until SetDefaultMemberEditor is called for its
  // kind.
  TDesignUnit() {
    RegisterComponentRegisteredNotify(HiddenWalker);
    SetDefaultMemberEditor(tkMethod, TEventPropertyEditor::ClassInfo());
    SetDefaultMemberEditor(dmeMethod, TMethodEditor::ClassInfo());
    RegisterBuiltInCategories();
    RegisterPropertyEditor(TypeInfo<bool>(), TBooleanPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<uint32_t>(), TCardinalPropertyEditor::ClassInfo());
    // Types other than classes are matched by handle. An alias such as this one therefore has to
    // be registered with the type information that the properties themselves carry, or the entry
    // is never chosen for them.
    RegisterPropertyEditor(TColorAlias::Info(), TColorPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TAlphaColorAlias::Info(), TAlphaColorPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TFontNameAlias::Info(), TFontNamePropertyEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TFont*>(), TFontPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TFontCharsetAlias::Info(), TFontCharsetPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TImeNameAlias::Info(), TImeNamePropertyEditor::ClassInfo());
    RegisterPropertyEditor(TModalResultAlias::Info(), TModalResultPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TShortCutAlias::Info(), TShortCutPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TCursorAlias::Info(), TCursorPropertyEditor::ClassInfo());
    RegisterPropertyEditor(TDateAlias::Info(), TDatePropertyEditor::ClassInfo());
    RegisterPropertyEditor(TTimeAlias::Info(), TTimePropertyEditor::ClassInfo());
    RegisterPropertyEditor(TDateTimeAlias::Info(), TDateTimePropertyEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TBrushStyle>(), TBrushStylePropertyEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TPenStyle>(), TPenStylePropertyEditor::ClassInfo());
    // TObject as owner covers any object, and the name limits the entry to "ComObject". Other
    // interface properties are not touched.
    RegisterPropertyEditor(TypeInfo<Ref<IInterface>>(), TObject::ClassInfo(), "ComObject", THiddenEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TCollection*>(), TCollectionItem::ClassInfo(), "Collection",
                           THiddenEditor::ClassInfo());
    RegisterPropertyEditor(TypeInfo<int64_t>(), TComponent::ClassInfo(), "Tag", THiddenEditor::ClassInfo());
    // The empty name lets the type alone decide: any property of a component with this type gets
    // the name editor.
    RegisterPropertyEditor(TComponentNameAlias::Info(), TComponent::ClassInfo(), String(),
                           TNamePropertyEditor::ClassInfo());
    RegisterHiddenControlRows();
    RegisterComponentPreviewHint(TWinControl::ClassInfo(), TWinControlPreviewHint::ClassInfo());
    AddComponentRegistrationProcedure(CategoryWalker);
    AddModuleUnloadProc(&UnloadModule);
  }
  // Takes the callbacks back so that none of them is called once this unit is gone. The registries
  // need no clearing: their static object was complete before this constructor ended, so it is
  // destroyed after this one.
  ~TDesignUnit() {
    RemoveModuleUnloadProc(&UnloadModule);
    _GetDesignPaintObjects = nullptr;
    DefaultPaintObjects() = nullptr;
    RemoveComponentRegistrationProcedure(CategoryWalker);
    UnregisterComponentRegisteredNotify(HiddenWalker);
  }
};

// Its construction at start-up makes the registrations. It stands last because the destructor
// assigns to _GetDesignPaintObjects, which is defined above and so is destroyed after it.
const TDesignUnit gDesignUnit;

} // namespace

} // namespace Korvane
