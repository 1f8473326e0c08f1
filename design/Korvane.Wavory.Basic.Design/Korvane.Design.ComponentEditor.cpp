// The attribute-driven component editor (Korvane.Design.h).
#include "Korvane.Design.h"

#include <algorithm>

#include "System.SysUtils.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

namespace {

// The dotted path split at its points.
std::vector<String> SplitPath(const String& APath) {
  // An empty path gives one empty part, so the result is never empty. "Font.Color" gives "Font"
  // and "Color"; a trailing point, as in "Font.", adds an empty last part.
  std::vector<String> parts;
  size_t from = 0;
  for (;;) {
    const size_t dot = APath.find('.', from);
    parts.push_back(APath.substr(from, dot == String::npos ? String::npos : dot - from));
    if (dot == String::npos) break;
    // The next search starts behind the point just found; starting on it would find the same point
    // forever.
    from = dot + 1;
  }
  return parts;
}

// The editor class the registry chooses for AMember of AObject; nil when none.
TMemberEditorClass EditorClassFor(const Ref<IMemberInfo>& AMember, TObject* AObject) {
  std::vector<TMemberEditorClass> classes;
  // A nil member is answered here with nil, before the registry is asked, so callers may pass the
  // result of a failed query.
  if (!AMember || !GetMemberEditorClasses(AMember, AObject, classes) || classes.empty()) return nullptr;
  // Of several classes the registry answers, the last in the list wins.
  return classes.back();
}

// The Yes/No question of AAttribute.
TFunc<bool> MakeConfirmation(ComponentEditorEntryDesignConfirmationAttribute* AAttribute) {
  // No attribute gives an empty function, which the menu items read as "run without asking".
  if (!AAttribute) return nullptr;
  // The function runs later, when the item is chosen, so it carries copies of the text and the
  // default button and not the attribute.
  const String text = AAttribute->Text();
  const TMsgDlgBtn defaultButton = AAttribute->YesDefault() ? mbYes : mbNo;
  return [text, defaultButton] { return MessageDlg(text, mtConfirmation, mbYesNo, 0, defaultButton) == mrYes; };
}

// The confirmation attribute of a member, else of its type.
ComponentEditorEntryDesignConfirmationAttribute* ConfirmationOf(const Ref<IMemberInfo>& AMember,
                                                                const Ref<ITypeInfo>& AType) {
  // The member's own question takes precedence over its type's. The type may be nil, as for a
  // method without a return type, and then there is no question.
  if (auto* a = AMember->GetAttribute<ComponentEditorEntryDesignConfirmationAttribute>(true)) return a;
  if (!AType) return nullptr;
  return static_cast<ComponentEditorEntryDesignConfirmationAttribute*>(
      AType->GetCustomAttribute(ComponentEditorEntryDesignConfirmationAttribute::ClassInfo()));
}

// The object AProperty holds on AInstance; nil for a nil one or a property
// that holds no object.
TObject* ObjectValue(const Ref<IPropertyInfo>& AProperty, TObject* AInstance) {
  Ref<IValueMemberInfo> v = AProperty.Query<IValueMemberInfo>();
  Ref<ITypeInfo> t = AProperty->GetTypeInfo();
  // These checks come before GetValue, so no getter runs on a nil instance and AsObject is only
  // asked of a class-typed value.
  if (!v || !AInstance || !t || t->GetKind() != tkClass) return nullptr;
  return v->GetValue(AInstance).AsObject();
}

bool ReturnsBoolean(const Ref<IMethodInfo>& AMethod) {
  // A procedure has no return type and so counts as not Boolean.
  Ref<ITypeInfo> r = AMethod->GetReturnType();
  return r && SameTypeHandle(r->GetHandle(), TypeInfo<bool>());
}

} // namespace

// The editor does not own the component. The watch sets FComponent to nil when that component is
// destroyed, and the methods test FComponent first, so a menu item kept longer than the component
// does nothing. A nil component needs no watch.
TComponentEditor::TComponentEditor(TComponent* AComponent, Ref<IDesigner> ADesigner)
    : FComponent(AComponent), FDesigner(std::move(ADesigner)) {
  if (!FComponent) return;
  FComponentWatch = Ref<IPersistentDestructionNotify>(TPersistentDestructionAdapter::Create([this](TPersistent* A) {
    if (A == FComponent) FComponent = nullptr;
  }));
  RegisterPersistentDestroy(FComponentWatch);
}

TComponentEditor::~TComponentEditor() {
  // The watch's callback holds a bare pointer to this editor, so it must be unregistered before
  // the editor goes.
  if (FComponentWatch) UnregisterPersistentDestroy(FComponentWatch);
}

// The default action is whatever stands at index 0 of a newly built menu, which is where entries
// marked First are placed. True says that an item was run, even if its question was then answered
// with No.
bool TComponentEditor::Execute() {
  Ref<IComponentEditorMenuItems> items = GetMenuItems();
  if (!items || items->GetCount() == 0) return false;
  items->GetItem(0)->Execute();
  return true;
}

Ref<IComponentEditorMenuItems> TComponentEditor::GetMenuItems() {
  // Each call builds a new list, so a caller may change its list without affecting a later call.
  Ref<IComponentEditorMenuItems> items(TComponentEditorMenuItems::Create());
  PopulateMenuItems(items);
  return items;
}

void TComponentEditor::PopulateMenuItems(const Ref<IComponentEditorMenuItems>& AItems) {
  if (!FComponent) return;
  std::vector<const TTypeInfo*> path;
  // The walk starts with an empty prefix and an empty path; names are therefore relative to the
  // component.
  PopulateType(AItems, TRttiObjectHelper::TypeInfo(FComponent), String(), path);
}

// APath holds the types being walked from the component down to AType: a
// type met again on its own path is not entered a second time, so a cyclic
// type ends, while two properties of one type each get their entries.
void TComponentEditor::PopulateType(const Ref<IComponentEditorMenuItems>& AItems, const Ref<IClassTypeInfo>& AType,
                                    const String& APrefix, std::vector<const TTypeInfo*>& APath) {
  if (!AType) return;
  auto* entries = static_cast<ComponentEditorEntriesDesignAttribute*>(
      AType->GetClassAttribute(ComponentEditorEntriesDesignAttribute::ClassInfo(), true));
  // A type without the entries attribute ends the walk here, even when its members carry entry
  // attributes of their own.
  if (!entries) return;
  const TTypeInfo* own = AType->GetHandle();
  if (std::any_of(APath.begin(), APath.end(), [&](const TTypeInfo* t) { return SameTypeHandle(t, own); })) return;
  APath.push_back(own);
  // The nested walks share one list, so First means first of the whole menu. Later ones go in
  // front: with A and then B marked First, the menu begins B, A.
  auto place = [&](const Ref<IComponentEditorMenuItem>& AItem, bool AFirst) {
    if (AFirst)
      AItems->Insert(0, AItem);
    else
      AItems->Add(AItem);
  };
  for (const Ref<IPropertyInfo>& r : AType->GetProperties()) {
    bool suppressed = false;
    // Suppressing the entries attribute on a property drops both its own entry and everything
    // below it.
    for (TCustomAttribute* a : r->GetCustomAttributes(SuppressAttribute::ClassInfo()))
      if (static_cast<SuppressAttribute*>(a)->Value() == ComponentEditorEntriesDesignAttribute::ClassInfo())
        suppressed = true;
    if (suppressed) continue;
    Ref<ITypeInfo> type = r->GetTypeInfo();
    std::vector<TCustomAttribute*> own = r->GetCustomAttributes(ComponentEditorEntryDesignAttribute::ClassInfo());
    // Entries on the property replace those of its type; the type is consulted only when the
    // property has none.
    if (own.empty() && type) own = type->GetCustomAttributes(ComponentEditorEntryDesignAttribute::ClassInfo());
    Ref<ISinglePropertyInfo> single = r.Query<ISinglePropertyInfo>();
    for (TCustomAttribute* a : own) {
      auto* entry = static_cast<ComponentEditorEntryDesignAttribute*>(a);
      place(CreateExecuteOptionalPropertyEditorMenuItem(entry->Caption(), APrefix + r->GetName(),
                                                        MakeConfirmation(ConfirmationOf(r, type)),
                                                        MakeEnable(FComponent, single)),
            entry->First());
    }
    // The walk follows declared types, not live objects, so entries below a property that is nil
    // now are listed as well. The prefix grows with the depth: property Pen below "Shape." is
    // walked with "Shape.Pen.", and its Color becomes "Shape.Pen.Color".
    if (Ref<IClassTypeInfo> c = type.Query<IClassTypeInfo>()) PopulateType(AItems, c, APrefix + r->GetName() + ".", APath);
  }
  // Methods are listed only when the type's attribute asks for them, and they follow all its
  // properties, the nested ones included, unless marked First.
  if (entries->Methods())
    for (const Ref<IMethodInfo>& m : AType->GetMethods())
      for (TCustomAttribute* a : m->GetCustomAttributes(ComponentEditorEntryDesignAttribute::ClassInfo())) {
        auto* entry = static_cast<ComponentEditorEntryDesignAttribute*>(a);
        const bool fullRefresh = a->InheritsFrom(ComponentEditorEntryFullRefreshDesignAttribute::ClassInfo());
        place(CreateExecuteMethodMenuItem(entry->Caption(), APrefix + m->GetName(), fullRefresh,
                                          MakeConfirmation(ConfirmationOf(m, m->GetReturnType()))),
              entry->First());
      }
  // Matches the push above; each early return lies before that push. Without the pop, a second
  // property of the same type would be taken for a cycle and lose its entries.
  APath.pop_back();
}

// Resolves a dotted path to its last property without creating editors. AProperty is nil whenever
// the answer is false.
bool TComponentEditor::GetProperty(const String& AName, Ref<ISinglePropertyInfo>& AProperty) {
  AProperty = nullptr;
  if (!FComponent) return false;
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(FComponent);
  TObject* current = FComponent;
  const std::vector<String> parts = SplitPath(AName);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!type) return false;
    Ref<IPropertyInfo> p = type->GetProperty(parts[i]);
    if (!p) return false;
    if (i + 1 == parts.size()) {
      AProperty = p.Query<ISinglePropertyInfo>();
      return bool(AProperty);
    }
    current = ObjectValue(p, current);
    // A live object's own class is preferred, since it may have properties its declared type
    // lacks. Once a value is nil, the rest of the path is resolved by declared types alone.
    type = current ? TRttiObjectHelper::TypeInfo(current) : p->GetTypeInfo().Query<IClassTypeInfo>();
  }
  return false;
}

bool TComponentEditor::GetProperty(const std::vector<String>& ANames, Ref<ISinglePropertyInfo>& AProperty) {
  for (const String& n : ANames)
    if (GetProperty(n, AProperty)) return true;
  // Clears the result for an empty list of names too, where the loop never touches it.
  AProperty = nullptr;
  return false;
}

// Unlike GetProperty, every step before the last needs a live object and every step an editor
// class: for "Font.Color", a nil Font gives false.
bool TComponentEditor::ExecutePropertyEditor(const String& APropertyName) {
  if (!FComponent) return false;
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(FComponent);
  if (!type) return false;
  TObject* current = FComponent;
  // The editors along the path: each is the parent of the next and must live
  // until the dialog has run.
  std::vector<Ref<IMemberEditor>> chain;
  const std::vector<String> parts = SplitPath(APropertyName);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!type || !current) return false;
    Ref<IPropertyInfo> p = type->GetProperty(parts[i]);
    if (!p) return false;
    TMemberEditorClass cls = EditorClassFor(p, current);
    if (!cls) return false;
    // The first editor has no parent; for "Font.Color" the Color editor gets the Font editor as
    // its parent.
    TMemberEditor* parent = chain.empty() ? nullptr : chain.back()->GetInstance();
    chain.push_back(CreateMemberEditor(cls, current, parent, FDesigner, p, p->GetSaveName()));
    // Stops before reading the last property's value, which need not be an object.
    if (i + 1 == parts.size()) break;
    current = ObjectValue(p, current);
    type = current ? TRttiObjectHelper::TypeInfo(current) : nullptr;
  }
  if (chain.empty()) return false;
  if (Ref<IPropertyEditorDialog> dialog = chain.back().Query<IPropertyEditorDialog>()) {
    try {
      dialog->Execute(nullptr);
    } catch (...) {
      // An exception from the dialog ends here as false, so the overload with several names goes
      // on to the next one.
      return false;
    }
  }
  return true;
}

bool TComponentEditor::ExecutePropertyEditor(const std::vector<String>& APropertyNames) {
  // The names are alternatives in order of preference; the first that succeeds ends the search.
  for (const String& n : APropertyNames)
    if (ExecutePropertyEditor(n)) return true;
  return false;
}

bool TComponentEditor::ExecuteMethod(const String& AMethodName, bool) {
  if (!FComponent) return false;
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(FComponent);
  if (!type) return false;
  TObject* target = FComponent;
  String name = AMethodName;
  // Splits at the last point: "Items.Editor.Clear" walks Items and Editor and then calls Clear on
  // the object found there.
  const size_t dot = AMethodName.rfind('.');
  if (dot != String::npos) {
    const String path = AMethodName.substr(0, dot);
    for (const String& part : SplitPath(path)) {
      Ref<IPropertyInfo> p = type ? type->GetProperty(part) : nullptr;
      target = p ? ObjectValue(p, target) : nullptr;
      // A path that breaks off raises, where the property editors answer false; the message names
      // the whole path, not the failing part.
      if (!target) throw EDesignPropertyError(Format("\"%s\" does not lead to an object", {path}));
      type = TRttiObjectHelper::TypeInfo(target);
    }
    name = AMethodName.substr(dot + 1);
  }
  for (const Ref<IMethodInfo>& m : type->GetMethods()) {
    if (!SameText(m->GetName(), name)) continue;
    if (!ReturnsBoolean(m)) {
      m->Invoke(target, {});
      if (FDesigner) FDesigner->Modified();
      continue;
    }
    // Passes over a Boolean overload that takes parameters, so that the search can still reach one
    // without.
    if (!m->GetParameters().empty()) continue;
    // The method's own answer decides whether the designer hears Modified, and it is also the
    // result.
    const bool answer = m->Invoke(target, {}).AsType<bool>();
    if (answer && FDesigner) FDesigner->Modified();
    return answer;
  }
  return false;
}

Ref<IComponentEditorMenuItem> TComponentEditor::CreateExecutePropertyEditorMenuItem(const String& ACaption,
                                                                                  const String& APropertyName,
                                                                                  TFunc<bool> AConfirmFunc) {
  return CreateExecutePropertyEditorMenuItem(ACaption, std::vector<String>{APropertyName}, std::move(AConfirmFunc));
}

Ref<IComponentEditorMenuItem> TComponentEditor::CreateExecutePropertyEditorMenuItem(
    const String& ACaption, const std::vector<String>& APropertyNames, TFunc<bool> AConfirmFunc) {
  Ref<IComponentEditor> self(this); // the items keep their editor
  return Ref<IComponentEditorMenuItem>(TComponentEditorMenuItem::Create(ACaption, [self, APropertyNames, AConfirmFunc] {
    // The question comes first; answering No leaves everything untouched. An empty function asks
    // nothing.
    if (AConfirmFunc && !AConfirmFunc()) return;
    static_cast<TComponentEditor*>(self.Get())->ExecutePropertyEditor(APropertyNames);
  }));
}

Ref<IComponentEditorMenuItem> TComponentEditor::CreateExecuteOptionalPropertyEditorMenuItem(
    const String& ACaption, const String& APropertyName, TFunc<bool> AConfirmFunc, TFunc<bool> AEnabledFunc) {
  Ref<IComponentEditor> self(this);
  return Ref<IComponentEditorMenuItem>(
      TComponentEditorOptionalMenuItem::Create(ACaption, std::move(AEnabledFunc), [self, APropertyName, AConfirmFunc] {
        if (AConfirmFunc && !AConfirmFunc()) return;
        static_cast<TComponentEditor*>(self.Get())->ExecutePropertyEditor(APropertyName);
      }));
}

Ref<IComponentEditorMenuItem> TComponentEditor::CreateExecuteMethodMenuItem(const String& ACaption,
                                                                          const String& AMethodName, bool AFullRefresh,
                                                                          TFunc<bool> AConfirmFunc) {
  Ref<IComponentEditor> self(this);
  return Ref<IComponentEditorMenuItem>(
      TComponentEditorMenuItem::Create(ACaption, [self, AMethodName, AFullRefresh, AConfirmFunc] {
        if (AConfirmFunc && !AConfirmFunc()) return;
        static_cast<TComponentEditor*>(self.Get())->ExecuteMethod(AMethodName, AFullRefresh);
      }));
}

// The returned function is evaluated anew at each call, so it follows the property's current
// visibility. An AObject other than the component is held as a bare pointer without a watch and
// must outlive the function.
TFunc<bool> TComponentEditor::MakeEnable(TObject* AObject, const Ref<ISinglePropertyInfo>& AProperty) {
  Ref<IDesigner> designer = FDesigner;
  // The component's items ask the editor whether their component still lives.
  Ref<IComponentEditor> self(AObject && AObject == FComponent ? this : nullptr);
  return [AObject, AProperty, designer, self] {
    // Must come before AObject is used, which by now may point to a destroyed component.
    if (self && !static_cast<TComponentEditor*>(self.Get())->FComponent) return false;
    TMemberEditorClass cls = EditorClassFor(AProperty, AObject);
    // Without an editor class, which includes a nil AProperty, nothing can hide the entry, so it
    // stays enabled.
    if (!cls) return true;
    // The editor is a temporary without a parent, made only to answer this one question.
    return CreateMemberEditor(cls, AObject, nullptr, designer, AProperty, AProperty->GetSaveName())->GetIsVisible();
  };
}

} // namespace Korvane
