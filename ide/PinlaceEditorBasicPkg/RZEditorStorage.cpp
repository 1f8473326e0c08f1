#include "RZEditorStorage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "Korvane.Json.h"
#include "RZEditorPersistence.h"
#include "System.Published.h"
#include "RZPinBindingManager.h"

namespace Korvane {

namespace {

int32_t ClampTo(int64_t AValue, int32_t ALow, int32_t AHigh) {
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, ALow, AHigh));
}

struct TStorageItemRec {
  TClass ItemClass;
  String Name;
  TClass StorageItemClass;
  TRZELoadInstanceFunc Load;
};

// The box a pasted component brought with it: one made since the paste began.
bool FindPastedBox(TRZEGraph* AGraph, const String& AName, TRZESelectableObject*& AResult) {
  AResult = nullptr;
  const std::span<TRZEBasicProxi* const> boxes = AGraph->FProxiesList.Items();
  for (size_t i = static_cast<size_t>(std::max(AGraph->FPasteFirstBox, 0)); i < boxes.size(); ++i)
    if (!boxes[i]->GetIsContained() && boxes[i]->GetName() == AName) {
      AResult = boxes[i];
      return true;
    }
  return false;
}

// A state dispatcher's box comes with its component, or with the group its
// pins join once their properties are read: the stored position waits for it
// then. A paste never takes a box that was there before it.
bool FindExistingBox(TRZEGraph* AGraph, TComponent*, TRZESelectableObject*& AResult, TRZEDeferredReaders&, bool,
                     const String& AName, IReader* AReader, TComponent*) {
  if (AGraph->FInPaste > 0 ? FindPastedBox(AGraph, AName, AResult) : AGraph->GetComponentByName(AName, AResult))
    return true;
  int64_t x = 0, y = 0;
  AReader->ReadInteger("X", x);
  AReader->ReadInteger("Y", y);
  AGraph->FStoredStatePositions.emplace_back(AName, AGraph->PlaceFromDocument(x, y));
  return false;
}

// A remote label comes with its wire, which a read may complete only at its
// end: its stored position waits for it under its name.
bool FindLabelBox(TRZEGraph* AGraph, TComponent*, TRZESelectableObject*& AResult, TRZEDeferredReaders&, bool,
                  const String& AName, IReader* AReader, TComponent*) {
  if (AGraph->FInPaste > 0) return FindPastedBox(AGraph, AName, AResult);
  if (AGraph->GetComponentByName(AName, AResult)) return true;
  int64_t x = 0, y = 0;
  AReader->ReadInteger("X", x);
  AReader->ReadInteger("Y", y);
  AGraph->FStoredLabelPositions[AName] = AGraph->PlaceFromDocument(x, y);
  return false;
}

std::vector<TStorageItemRec>& GStorageItemClasses() {
  static std::vector<TStorageItemRec> list{
      {ClassOf<TRZEComponent>(), "Component", ClassOf<TRZEComponentStorageItem>(), &TRZEComponent::CreateLoadInstance},
      {ClassOf<TRZEDispatcherProxi>(), "State", ClassOf<TRZEDispatcherStorageItem>(), &FindExistingBox},
      {ClassOf<TRZEProxiLabel>(), "Remote_Link", ClassOf<TRZEProxiLabelStorageItem>(), &FindLabelBox}};
  return list;
}


String NameBase(TClass AClass) { return RZEComponentNameBase(AClass); }

TSerializeOptions InstanceOptions(TSerializeOptions AOptions) {
  AOptions.Include(ComponentType);
  AOptions.Include(Bindings);
  return AOptions;
}

bool HasInstanceAttribute(TComponent* AComponent) {
  Ref<IClassTypeInfo> info = AComponent ? GetClassTypeInfo(AComponent->ClassType()) : nullptr;
  return info && info->HasClassAttribute(MakePinlaceInstanceAttribute::ClassInfo(), true);
}

// The class an item's "Instance" names, for messages ("" when none).
String InstanceClassName(IJsonElement* AItem) {
  Ref<IJsonElement> inst = AItem ? AItem->Find("Instance") : nullptr;
  if (!inst || inst->Kind() != jkObject || inst->Count() == 0) return String();
  return inst->MemberName(0);
}

void CopyMembers(IJsonElement* AObject, IWriter* AWriter);

void CopyElements(IJsonElement* AArray, IArrayWriter* AWriter) {
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    Ref<IJsonElement> e = AArray->Item(i);
    switch (e->Kind()) {
    case jkObject: AWriter->AddObject([&](IWriter* W) { CopyMembers(e.Get(), W); }); break;
    case jkString: AWriter->AddString(e->AsString()); break;
    case jkNumber: AWriter->AddNumber(e->AsNumber()); break;
    default: break;
    }
  }
}

void CopyMembers(IJsonElement* AObject, IWriter* AWriter) {
  for (int32_t i = 0; i < AObject->Count(); ++i) {
    String name = AObject->MemberName(i);
    Ref<IJsonElement> e = AObject->Item(i);
    switch (e->Kind()) {
    case jkNull: AWriter->WriteNull(name); break;
    case jkBoolean: AWriter->WriteBoolean(name, e->AsBoolean()); break;
    case jkNumber: {
      double d = e->AsNumber();
      if (std::trunc(d) == d && std::fabs(d) < 9.0e15) AWriter->WriteInteger(name, static_cast<int64_t>(d));
      else AWriter->WriteNumber(name, d);
      break;
    }
    case jkString: AWriter->WriteString(name, e->AsString()); break;
    case jkObject: AWriter->WriteObject(name, [&](IWriter* W) { CopyMembers(e.Get(), W); }); break;
    case jkArray: AWriter->WriteArray(name, [&](IArrayWriter* W) { CopyElements(e.Get(), W); }); break;
    }
  }
}

// What this build does not understand goes back as it was read: each member
// copied whole into the document being written (nested arrays, Booleans and
// nulls inside arrays included); a writer without a document gets what the
// serialiser's calls can say.
void WriteAsRead(IJsonElement* AObject, IWriter* AWriter) {
  Ref<IJsonElement> target = AWriter->Element();
  if (!target || target->Kind() != jkObject) {
    CopyMembers(AObject, AWriter);
    return;
  }
  for (int32_t i = 0; i < AObject->Count(); ++i) target->AddMember(AObject->MemberName(i), AObject->Item(i).Get());
}

// The property boxes' "*" arrays, depth first.
void WritePropertyArrays(TRZEGraph* AGraph, IWriter* AWriter, TRZEPropertyList* AList,
                         IObjectArrayList* ASelectedObjects) {
  if (!AList) return;
  for (TRZEPropertyProxy* prop : *AList) {
    TRZEInnerObjects* inner = prop->GetInnerObjects();
    AWriter->WriteArray("*", [&](IArrayWriter* A) {
      if (inner && inner->FComponentList)
        AGraph->WriteComponentListState(A, inner->FComponentList->Items(), true, ASelectedObjects);
    });
    if (inner) WritePropertyArrays(AGraph, AWriter, inner->FPropertyList, ASelectedObjects);
  }
}

struct TBoundsWalk {
  int32_t Items = 0;
  int64_t StoredPins = 0;
  String Error;

  bool Fail(const String& AText) {
    Error = AText;
    return false;
  }
  bool Text(const String& AText) {
    if (AText.size() > RZEMaxStringLength)
      return Fail("a text of " + IntToStr(static_cast<int64_t>(AText.size())) + " bytes exceeds the limit of " +
                  IntToStr(static_cast<int64_t>(RZEMaxStringLength)));
    return true;
  }
  bool Walk(IJsonElement* AElement, bool AItems) {
    switch (AElement->Kind()) {
    case jkString: return Text(AElement->AsString());
    case jkArray: {
      int32_t n = AElement->Count();
      if (AItems) {
        if (n > RZEMaxItems || Items > RZEMaxItems - n)
          return Fail("more than " + IntToStr(RZEMaxItems) + " items");
        Items += n;
      } else if (n > RZEMaxItems * 16) {
        return Fail("an array of " + IntToStr(n) + " elements");
      }
      for (int32_t i = 0; i < n; ++i)
        if (!Walk(AElement->Item(i).Get(), false)) return false;
      return true;
    }
    case jkObject:
      for (int32_t i = 0; i < AElement->Count(); ++i) {
        String name = AElement->MemberName(i);
        if (!Text(name)) return false;
        if (name == "Instance" && !CountPins(AElement->Item(i).Get())) return false;
        if (!Walk(AElement->Item(i).Get(), name == "*" || name == "Items")) return false;
      }
      return true;
    default: return true;
    }
  }
  // The pins the lists of one "Instance" ({"Class": {"List": {"Count": n}}}) ask for.
  bool CountPins(IJsonElement* AInstance) {
    if (AInstance->Kind() != jkObject) return true;
    for (int32_t c = 0; c < AInstance->Count(); ++c) {
      Ref<IJsonElement> properties = AInstance->Item(c);
      if (properties->Kind() != jkObject) continue;
      for (int32_t p = 0; p < properties->Count(); ++p) {
        Ref<IJsonElement> value = properties->Item(p);
        Ref<IJsonElement> count = value->Kind() == jkObject ? value->Find("Count") : nullptr;
        if (!count || count->Kind() != jkNumber) continue;
        const double n = count->AsNumber();
        if (n > 0) StoredPins += n < double(RZEMaxStoredPins) ? int64_t(n) : RZEMaxStoredPins + 1;
        if (StoredPins > RZEMaxStoredPins)
          return Fail("the stored pin counts ask for more than " + IntToStr(RZEMaxStoredPins) + " pins");
      }
    }
    return true;
  }
};

} // namespace

String RZEItemTypeName(TClass AClass) {
  Ref<IClassTypeInfo> info = GetClassTypeInfo(AClass);
  if (info)
    if (auto* attr = dynamic_cast<NameAttribute*>(info->GetClassAttribute(NameAttribute::ClassInfo(), true)))
      return attr->Name();
  return AClass->ClassName();
}

String RZEComponentNameBase(TClass AClass) { return GetClassNameBase(AClass); }

void RegisterBasicStorageItem(TClass AItemClass, const String& AName, TClass AStorageItemClass,
                              TRZELoadInstanceFunc ALoad) {
  GStorageItemClasses().push_back({AItemClass, AName, AStorageItemClass, ALoad});
}

void RegisterStorageItem(TClass AItemClass, TClass AStorageItemClass, TRZELoadInstanceFunc ALoad) {
  RegisterBasicStorageItem(AItemClass, RZEItemTypeName(AItemClass), AStorageItemClass, ALoad);
}

bool GetProxyItemClass(const String& AID, TClass& AItemClass, TRZELoadInstanceFunc& ALoad) {
  for (const TStorageItemRec& rec : GStorageItemClasses())
    if (rec.Name == AID) {
      AItemClass = rec.ItemClass;
      ALoad = rec.Load;
      return true;
    }
  return false;
}

bool GetBasicProxyItemClass(const String& AID, TClass& AItemClass) {
  TRZELoadInstanceFunc load = nullptr;
  return GetProxyItemClass(AID, AItemClass, load);
}

std::vector<TClass> RegisteredStorageItemClasses() {
  std::vector<TClass> out;
  for (const TStorageItemRec& rec : GStorageItemClasses()) out.push_back(rec.StorageItemClass);
  return out;
}

bool RZECheckDocumentBounds(IJsonElement* ADocument, String& AError) {
  if (!ADocument || ADocument->Kind() != jkObject) {
    AError = "the document is not a JSON object";
    return false;
  }
  TBoundsWalk walk;
  if (walk.Walk(ADocument, false)) return true;
  AError = walk.Error;
  return false;
}

// ---------------------------------------------------------------------------
// Boxes

TPoint TRZEGraph::PlaceFromDocument(int64_t AX, int64_t AY) const {
  return {ClampTo(AX, -RZEMaxCoordinate, RZEMaxCoordinate) + FDocumentShift.X,
          ClampTo(AY, -RZEMaxCoordinate, RZEMaxCoordinate) + FDocumentShift.Y};
}

TPoint TRZEGraph::PlaceInDocument(const TPoint& APlace) const {
  return {APlace.X - FDocumentShift.X, APlace.Y - FDocumentShift.Y};
}

void TRZEBasicProxi::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList*) {
  AWriter->WriteString("Type", GetSaveItemTypeName());
  AWriter->WriteString("Name", GetSaveName());
  TPoint p = GetPosition();
  if (FGraph && !GetIsContained()) p = FGraph->PlaceInDocument(p);
  AWriter->WriteInteger("X", p.X);
  AWriter->WriteInteger("Y", p.Y);
}

// A box's place for a document's X and Y: through the graph's document shift when it is top-level.
TPoint TRZEBasicProxi::PlaceFromDocument(int64_t AX, int64_t AY) {
  if (FGraph && !GetIsContained()) return FGraph->PlaceFromDocument(AX, AY);
  return {ClampTo(AX, -RZEMaxCoordinate, RZEMaxCoordinate), ClampTo(AY, -RZEMaxCoordinate, RZEMaxCoordinate)};
}

void TRZEBasicProxi::SerializationRead(IReader* AReader) {
  int64_t x = 0, y = 0;
  AReader->ReadInteger("X", x);
  AReader->ReadInteger("Y", y);
  SetPosition(PlaceFromDocument(x, y));
}

namespace {

int64_t StoredInteger(const Ref<IRZEStorageItem>& AItem, const String& AName, bool& APresent) {
  String text;
  APresent = AItem->GetValues()->GetValue(AName, text);
  return APresent ? StrToInt64(Trim(text)) : 0;
}

} // namespace

void TRZEBasicProxi::LoadState(const Ref<IRZEStorageItem>& AItem) {
  bool present = false;
  int64_t x = StoredInteger(AItem, "X", present), y = StoredInteger(AItem, "Y", present);
  SetPosition(PlaceFromDocument(x, y));
}

void TRZEComponent::LoadState(const Ref<IRZEStorageItem>& AItem) {
  TRZEBasicProxi::LoadState(AItem);
  TStoredWindow window = FStoredWindow;
  String editor;
  if (AItem->GetValues()->GetValue("EDITOR", editor)) {
    window.Present = window.HasEditor = true;
    window.Editor = editor;
  }
  bool present = false;
  int64_t v = StoredInteger(AItem, "WIDTH", present);
  if (present) {
    window.Present = window.HasWidth = true;
    window.Width = ClampTo(v, 0, RZEMaxWindowSize);
  }
  v = StoredInteger(AItem, "HEIGHT", present);
  if (present) {
    window.Present = window.HasHeight = true;
    window.Height = ClampTo(v, 0, RZEMaxWindowSize);
  }
  FStoredWindow = window;
  RestoreHostedWindow(window);
}

void TRZEComponent::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) {
  // Pins wait to be placed until the size is needed; the property boxes come with them.
  TestCalculateSize();
  TRZEBasicProxi::SerializationWrite(AWriter, AOptions, ASelectedObjects);
  if (FHostedWindow) {
    // The live window: the active editor and its design size.
    const TSize size = FHostedWindow->GetDesignSize();
    AWriter->WriteObject("Window", [&](IWriter* W) {
      W->WriteString("Editor", FCurrentHostedEditor ? FCurrentHostedEditor->GetName() : String());
      W->WriteInteger("Width", size.cx);
      W->WriteInteger("Height", size.cy);
    });
  } else if (FStoredWindow.Present && (!FHostedEditors || FHostedEditors->GetCount() == 0))
    // The box's editors are missing here: what was read goes back unchanged.
    AWriter->WriteObject("Window", [&](IWriter* W) {
      if (FStoredWindow.HasEditor) W->WriteString("Editor", FStoredWindow.Editor);
      if (FStoredWindow.HasWidth) W->WriteInteger("Width", FStoredWindow.Width);
      if (FStoredWindow.HasHeight) W->WriteInteger("Height", FStoredWindow.Height);
    });
  // The edit root's own box: its properties are the graph's "Instance".
  if (FGraph->GetAutoCreateComponents() && FComponent && FComponent != FGraph->GetEditRoot())
    AWriter->WriteObject("Instance", [&](IWriter* W) {
      TSerialize::Serialize(FComponent, W, ASelectedObjects, InstanceOptions(AOptions));
    });
  AWriter->WriteArray("*", [&](IArrayWriter* A) {
    if (FInnerObjects && FInnerObjects->FComponentList)
      FGraph->WriteComponentListState(A, FInnerObjects->FComponentList->Items(), true, ASelectedObjects);
  });
  if (FInnerObjects) WritePropertyArrays(FGraph, AWriter, FInnerObjects->FPropertyList, ASelectedObjects);
}

void TRZEComponent::SerializationRead(IReader* AReader) {
  TRZEBasicProxi::SerializationRead(AReader);
  TStoredWindow window;
  AReader->ReadObject("Window", [&](IReader* W) {
    window.Present = true;
    String editor;
    if (W->ReadString("Editor", editor)) {
      window.HasEditor = true;
      window.Editor = editor;
    }
    int64_t v = 0;
    if (W->ReadInteger("Width", v)) {
      window.HasWidth = true;
      window.Width = ClampTo(v, 0, RZEMaxWindowSize);
    }
    if (W->ReadInteger("Height", v)) {
      window.HasHeight = true;
      window.Height = ClampTo(v, 0, RZEMaxWindowSize);
    }
  });
  FStoredWindow = window;
  RestoreHostedWindow(window);
}

bool TRZEComponent::CreateLoadInstance(TRZEGraph* AGraph, TComponent* AMainRoot, TRZESelectableObject*& AResult,
                                       TRZEDeferredReaders& AInstanceReaders, bool ACreateComponents,
                                       const String& AName, IReader* AReader, TComponent* AOwner) {
  AResult = nullptr;
  if (!AMainRoot) return false;
  bool design = AGraph->GetMode() == dmDesign;
  AMainRoot->SetDesigning(design, false);
  TComponent* component = nullptr;
  String name = AName;
  if (ACreateComponents) {
    Ref<IJsonElement> instance;
    AReader->ReadObject("Instance", [&](IReader* AInstance) {
      String className = AInstance->ReadClassName();
      TClass cls = GetClass(className);
      if (!cls) throw EClassNotFound(Format("Class %s not found", {className}));
      if (!cls->InheritsFrom(ClassOf<TComponent>()))
        throw EReadError(Format("Class %s is not a component", {className}));
      TComponentState state;
      state.Include(csLoading);
      if (design) state.Include(csDesigning);
      {
        TComponentCreationScope scope(state);
        component = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(AMainRoot));
      }
      try {
        component->IncludeState(csReading);
        // A component without a name could be named by no wire or selection;
        // no rename is recorded for it, as nothing names it.
        if (AName.empty() || AMainRoot->FindComponent(AName)) {
          name = GRZEGetUniqueName(AMainRoot, NameBase(cls));
          if (!AName.empty()) AInstance->RenameMap().emplace_back(AName, name);
        }
        component->SetName(name);
        if (AOwner && AOwner != AMainRoot) component->SetParentComponent(AOwner);
      } catch (...) {
        // Its pins made a box while it was constructed: the box goes first.
        AGraph->RemoveComponent(component);
        component->Free();
        component = nullptr;
        throw;
      }
      instance = AInstance->Element();
    });
    if (component) {
      AGraph->AddComponent(component, true);
      // The pins made the box while the component was constructed, before it had its parent.
      if (AOwner && AOwner != AMainRoot) AGraph->ComponentOwnerChanged(component);
      AGraph->ComponentCreated(component);
      AInstanceReaders.push_back({instance, component});
      AGraph->LoadSerializationItems(AMainRoot, component, AReader);
      component->ExcludeState(csReading);
      AResult = AGraph->FProxiesList.GetComponentProxy(component, false);
      return AResult != nullptr;
    }
  }
  if (AGraph->FInPaste > 0 ? FindPastedBox(AGraph, name, AResult) : AGraph->GetComponentByName(name, AResult))
    return true;
  if (AGraph->FInPaste > 0) return false;
  // The edit root's own box, stored without "Instance": made where its item
  // stands. Also for a root without the instance attribute: a form unit's
  // form makes its box when the unit is added, and its stored item is that box.
  if (AMainRoot == AGraph->GetEditRoot() && name == AMainRoot->Name())
    AResult = AGraph->FProxiesList.GetComponentProxy(AMainRoot, true);
  return AResult != nullptr;
}

// ---------------------------------------------------------------------------
// The graph

void TRZEGraph::ReportError(const String& AMessage) {
  ++FErrorCount;
  if (FOnError) FOnError(AMessage);
}

void TRZEGraph::SetOnError(const TProc<String>& AValue) {
  FOnError = AValue;
  if (!FOnError || FUnheardReport.empty()) return;
  const String report = std::move(FUnheardReport);
  FUnheardReport.clear();
  FOnError(report);
}

namespace {
// Whether a box of a list has an item of its own there.
bool HasItem(TRZEBasicProxi* ABox, bool AIncludeContained) {
  if (!AIncludeContained && ABox->GetIsContained()) return false;
  // A pin-binding manager stays through every load; each component carries its own bindings.
  auto* comp = dynamic_cast<TRZEComponent*>(ABox);
  return !comp || !dynamic_cast<TRZPinBindingManager*>(comp->GetComponent());
}
} // namespace

void TRZEGraph::WriteComponentListState(IArrayWriter* AArrayWriter, std::span<TRZEBasicProxi* const> AComponentsList,
                                        bool AIncludeContained, IObjectArrayList* ASelectedObjects,
                                        const std::vector<String>* ASelections) {
  for (TRZEBasicProxi* box : AComponentsList) {
    if (!HasItem(box, AIncludeContained)) continue;
    if (ASelections && (!box->CanCopy() || std::find(ASelections->begin(), ASelections->end(), box->GetSaveName()) ==
                                               ASelections->end()))
      continue;
    // A box written as the last snapshot has it is copied from there (a snapshot's writer keeps it beside).
    TJson::AddObjectReusing(AArrayWriter, [&](IWriter* W) { box->SerializationWrite(W, {}, ASelectedObjects); });
  }
}

void TRZEGraph::WriteTopLevelItems(IArrayWriter* AArrayWriter, IObjectArrayList* ASelectedObjects) {
  if (!FOnlyBoxes && !FRecordBoxes) {
    WriteComponentListState(AArrayWriter, FProxiesList.Items(), false, ASelectedObjects);
    return;
  }
  if (FRecordBoxes) {
    FSnapshotBoxes.clear();
    FSnapshotBoxNames.clear();
  }
  size_t at = 0;
  for (TRZEBasicProxi* box : FProxiesList.Items()) {
    // With a report, the snapshot's boxes are these (ReportedBoxes): one of them has an item.
    const bool known = FOnlyBoxes && at < FSnapshotBoxes.size() && FSnapshotBoxes[at] == box;
    if (!known && !HasItem(box, false)) continue;
    if (FRecordBoxes) {
      FSnapshotBoxes.push_back(box);
      FSnapshotBoxNames.push_back(box->GetSaveName());
    }
    if (known) ++at;
    // A box no report names stands as in the last snapshot.
    if (known && !std::binary_search(FOnlyBoxes->begin(), FOnlyBoxes->end(), box) &&
        TJson::AddPreviousUnchanged(AArrayWriter))
      continue;
    TJson::AddObjectReusing(AArrayWriter, [&](IWriter* W) { box->SerializationWrite(W, {}, ASelectedObjects); });
  }
}

void TRZEGraph::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) {
  if (FDestroying) return;
  TComponent* root = GetEditRoot();
  Ref<IRZETypeName> typeName;
  AWriter->WriteString("Type", root && Supports(root, typeName) ? typeName->GetTypeName() : String("Diagram"));
  AWriter->WriteString("Name", root ? root->Name() : String());
  AWriter->WriteArray("*", [&](IArrayWriter* A) { WriteTopLevelItems(A, ASelectedObjects); });
  if (FAutoCreateComponents && HasInstanceAttribute(root))
    AWriter->WriteObject("Instance", [&](IWriter* W) {
      TSerialize::Serialize(root, W, ASelectedObjects, InstanceOptions(AOptions));
    });
  Ref<IStringArrayList> selection = FDesigner ? FDesigner->GetSelectionStrings() : nullptr;
  if (selection && selection->GetCount() > 0)
    AWriter->WriteArray("Selection", [&](IArrayWriter* A) {
      for (int32_t i = 0; i < selection->GetCount(); ++i) A->AddString(selection->GetItem(i));
    });
}

namespace {
// A skipped item is not created: the components of ARoot made since AFirst
// (the item's own and its nested items') go again, the last first, and
// their properties are not read.
void DropMadeSince(TComponent* ARoot, int32_t AFirst, TRZEDeferredReaders* ADeferred) {
  if (!ARoot) return;
  for (int32_t i = ARoot->ComponentCount() - 1; i >= AFirst; --i) {
    TComponent* c = ARoot->Components(i);
    if (ADeferred)
      std::erase_if(*ADeferred, [c](const TRZEDeferredReader& D) { return D.Component == c; });
    c->Free();
  }
}
} // namespace

void TRZEGraph::LoadSerializationItems(TComponent* ARoot, TComponent* AOwnerComp, IReader* AReader) {
  TRZEDeferredReaders deferred;
  auto readItem = [&](IReader* AItem) {
    String type, name;
    const int32_t madeFrom = ARoot ? ARoot->ComponentCount() : 0;
    try {
      AItem->ReadString("Type", type);
      TClass boxClass = nullptr;
      TRZELoadInstanceFunc load = nullptr;
      if (!GetProxyItemClass(type, boxClass, load)) {
        ReportError(Format("An item of the unknown type '%s' was skipped (%s)", {type, AItem->Path()}));
        return;
      }
      if (!AItem->ReadString("Name", name)) {
        ReportError(Format("An item without a name was skipped (%s)", {AItem->Path()}));
        return;
      }
      TRZESelectableObject* box = nullptr;
      if (load(this, ARoot, box, deferred, FAutoCreateComponents, name, AItem, AOwnerComp) && box) {
        box->SerializationRead(AItem);
        auto* top = dynamic_cast<TRZEBasicProxi*>(box);
        if (FInPaste > 0 && top) FPastedFilters.Add(top);
      }
    } catch (const Exception& e) {
      DropMadeSince(ARoot, madeFrom, &deferred);
      String cls = InstanceClassName(AItem->Element().Get());
      ReportError(Format("The item '%s'%s was skipped: %s",
                         {name, cls.empty() ? String() : String(" of class " + cls), e.Message()}));
    }
  };
  while (AReader->ReadArray({"Items", "*"}, [&](IArrayReader* A) {
    while (A->HasMore()) A->ReadObject(readItem);
  })) {
  }
  // The boxes made from here on come from the properties' reads (a "Children"
  // array), after every item's own.
  if (AOwnerComp == ARoot) FItemBoxesEnd = FProxiesList.GetCount();
  for (const TRZEDeferredReader& d : deferred) {
    // The renames go to each component's reader and back by a swap, never a
    // copy (one copy per component of a map holding a rename per component
    // made a load of many renamed items quadratic); what one component's read
    // adds (its pins' dispatcher groups) holds for the next, what a failed
    // read added goes again.
    TRenameMap& renames = AReader->RenameMap();
    const size_t kept = renames.size();
    Ref<IReader> reader;
    bool lent = false;
    try {
      reader = TJson::CreateReader(d.Instance.Get());
      reader->RenameMap().clear();
      reader->RenameMap().swap(renames);
      lent = true;
      TSerialize::Deserialize(reader.Get(), ClassOf<TComponent>(), d.Component, ARoot);
      renames.swap(reader->RenameMap());
    } catch (const Exception& e) {
      if (lent) {
        renames.swap(reader->RenameMap());
        renames.resize(std::min(renames.size(), kept));
      }
      ReportError(Format("The properties of '%s' of class %s were not read: %s",
                         {d.Component->Name(), d.Component->ClassName(), e.Message()}));
    }
  }
  if (!FStoredStatePositions.empty()) PlaceStoredStates(AReader->RenameMap());
}

void TRZEGraph::PlaceStoredStates(const TRenameMap& ARenames) {
  std::vector<std::pair<String, TPoint>> left;
  for (const auto& [stored, position] : FStoredStatePositions) {
    String name = stored;
    if (const size_t at = ARenames.FindLast("State:" + stored); at != TRenameMap::npos) name = ARenames[at].second;
    auto byName = [&]() -> TRZEDispatcherProxi* {
      for (int32_t i = 0; i < FProxiesList.GetCountDispatchers(); ++i) {
        TRZEDispatcherProxi* box = FProxiesList.GetDispatcher(i);
        if (box->GetIsContained() || box->GetName() != name) continue;
        // While pasting, only a box the paste made.
        if (FInPaste > 0) {
          const std::span<TRZEBasicProxi* const> boxes = FProxiesList.Items();
          auto at = std::find(boxes.begin(), boxes.end(), box);
          if (at - boxes.begin() < FPasteFirstBox) continue;
        }
        return box;
      }
      return nullptr;
    };
    TRZEDispatcherProxi* found = byName();
    // A group is made by the first read that names it, its boxes with it: a
    // form unit read after the root joins the root's group, and gets its
    // stored box here once a pin of its own is in that group.
    if (!found && FInPaste == 0) {
      for (int32_t i = 0; i < RZStateDispatcherCount(); ++i)
        if (TRZBasicStateDispatcher* d = RZStateDispatcherAt(i);
            d && !d->IsPreviewDispatcher() && d->GetName() == name && !FindDispatcherBox(d))
          ChangeDispatcher(d);
      found = byName();
    }
    if (!found) {
      left.emplace_back(stored, position);
      continue;
    }
    found->SetPosition(position);
    if (FInPaste > 0) FPastedFilters.Add(found);
  }
  FStoredStatePositions.swap(left);
}

void TRZEGraph::ClearForLoading() {
  for (int32_t i = FProxiesList.GetCount() - 1; i >= 0; --i) FProxiesList.GetItem(i)->ReleaseHosting();
  // The boxes go first, at once: otherwise each freed component would free its box and wires one by one.
  Clear();
  if (TComponent* root = GetEditRoot()) {
    int32_t i = 0;
    while (i < root->ComponentCount()) {
      TComponent* c = root->Components(i);
      if (c->Is<TRZPinBindingManager>()) {
        ++i;
        continue;
      }
      c->Free();
    }
  }
  Clear();
}

namespace {

bool IsItemsMember(const String& AName) { return AName == "*" || AName == "Items"; }

// The top-level component of the root a pin belongs to; nil for a pin of
// another root (or of none).
TComponent* TopComponentOf(TRZBasicPin* APin, TComponent* ARoot) {
  TComponent* c = APin ? APin->GetOwnerComponent() : nullptr;
  while (c && c != ARoot && c->Owner() != ARoot) c = c->Owner();
  return c;
}

// What a document holds that the keeping read can take: every item (nested
// ones included) a "Component" with a name of its own in the whole document,
// items only under "*". Collects the names.
bool TakeItemNames(IJsonElement* AArray, std::unordered_set<String>& ANames) {
  if (AArray->Kind() != jkArray) return false;
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    Ref<IJsonElement> item = AArray->Item(i);
    if (item->Kind() != jkObject) return false;
    Ref<IJsonElement> type = item->Find("Type"), name = item->Find("Name");
    if (!type || type->Kind() != jkString || type->AsString() != "Component") return false;
    if (!name || name->Kind() != jkString || !ANames.insert(name->AsString()).second) return false;
    for (int32_t m = 0; m < item->Count(); ++m) {
      const String member = item->MemberName(m);
      if (member == "Items") return false;
      if (member == "*" && !TakeItemNames(item->Item(m).Get(), ANames)) return false;
    }
  }
  return true;
}

// The graph object of a document ({"Units": [unit]} or the unit itself).
Ref<IJsonElement> UnitOf(IJsonElement* ADocument) {
  if (!ADocument || ADocument->Kind() != jkObject) return nullptr;
  Ref<IJsonElement> units = ADocument->Find("Units");
  if (!units) return Ref<IJsonElement>(ADocument);
  if (units->Kind() != jkArray || units->Count() == 0) return nullptr;
  Ref<IJsonElement> unit = units->Item(0);
  return unit->Kind() == jkObject ? unit : nullptr;
}

} // namespace

bool TRZEGraph::ReadKeeping(IReader* AReader) {
  TComponent* root = GetEditRoot();
  if (!root || !FAutoCreateComponents || FInPaste > 0 || FProxiesList.GetCountDispatchers() > 0 ||
      FProxiesList.GetCountLabels() > 0 || FProxiesList.GetCountComponents() == 0)
    return false;
  Ref<IJsonElement> unit = AReader->Element();
  if (!unit || unit->Kind() != jkObject) return false;
  Ref<IJsonElement> items;
  for (int32_t m = 0; m < unit->Count(); ++m) {
    const String member = unit->MemberName(m);
    if (!IsItemsMember(member)) continue;
    if (member != "*" || items) return false;
    items = unit->Item(m);
  }
  if (!items || items->Kind() != jkArray) return false;

  // The document the diagram writes now, when known: its items, in its order.
  Ref<IJsonElement> written;
  if (Ref<IJsonElement> beside = UnitOf(FLoadBeside.Get()))
    if (Ref<IJsonElement> was = beside->Find("*"); was && was->Kind() == jkArray) written = was;
  std::unordered_map<String, int32_t> writtenAt; // by name, made when the orders part
  auto writtenItem = [&](int32_t AAt, const String& AName, IJsonElement* ARead) -> Ref<IJsonElement> {
    if (AAt < written->Count()) {
      Ref<IJsonElement> item = written->Item(AAt);
      if (item.Get() == ARead) return item; // the document read is the one written
      Ref<IJsonElement> name = item->Kind() == jkObject ? item->Find("Name") : nullptr;
      if (name && name->Kind() == jkString && name->AsString() == AName) return item;
    }
    if (writtenAt.empty())
      for (int32_t i = 0; i < written->Count(); ++i) {
        Ref<IJsonElement> item = written->Item(i);
        if (Ref<IJsonElement> name = item->Kind() == jkObject ? item->Find("Name") : nullptr;
            name && name->Kind() == jkString)
          writtenAt.emplace(name->AsString(), i);
      }
    auto at = writtenAt.find(AName);
    return at == writtenAt.end() ? nullptr : written->Item(at->second);
  };

  // Every item a component item with a name of its own in the document; the
  // components kept: a top-level item of the same name and class that the box
  // there writes as it stands.
  const int32_t count = items->Count();
  std::unordered_set<String> names;
  names.reserve(size_t(count));
  std::vector<TRZEComponent*> keptAt(size_t(count), nullptr);
  std::unordered_set<TComponent*> kept;
  kept.reserve(size_t(count));
  std::unordered_set<const TRZEBasicProxi*> keptBoxes;
  keptBoxes.reserve(size_t(count));
  // The pin-binding managers (few), in their order: they stay through the read.
  std::vector<TComponent*> managers;
  for (int32_t i = 0; i < root->ComponentCount(); ++i)
    if (root->Components(i)->InheritsFrom(ClassOf<TRZPinBindingManager>())) managers.push_back(root->Components(i));
  auto isManager = [&](TComponent* AComponent) {
    return std::find(managers.begin(), managers.end(), AComponent) != managers.end();
  };
  // Components it owns with boxes of their own (what its properties' read
  // made, "Children"): its item does not store them, so a fresh read of it
  // would not make them again.
  std::function<bool(TComponent*)> ownsBoxed = [&](TComponent* AComponent) {
    for (int32_t k = 0; k < AComponent->ComponentCount(); ++k)
      if (FProxiesList.GetComponentProxy(AComponent->Components(k), false) || ownsBoxed(AComponent->Components(k)))
        return true;
    return false;
  };
  // The wires stand as a read of the diagram as it stands would join them
  // (the last load ordered them and no box, pin or wire changed since).
  const bool wiresAsRead = FItemChanges == FWiresAsReadAt;
  const bool design = FMode == dmDesign;
  for (int32_t i = 0; i < count; ++i) {
    Ref<IJsonElement> item = items->Item(i);
    if (item->Kind() != jkObject) return false;
    String name, cls;
    bool plain = true, typed = false;
    for (int32_t m = 0; m < item->Count(); ++m) {
      const String member = item->MemberName(m);
      if (member == "Type") {
        Ref<IJsonElement> type = item->Item(m);
        if (type->Kind() != jkString || type->AsString() != "Component" || typed) return false;
        typed = true;
      } else if (member == "Name") {
        Ref<IJsonElement> n = item->Item(m);
        if (n->Kind() != jkString || !name.empty()) return false;
        name = n->AsString();
      } else if (member == "*") {
        Ref<IJsonElement> nested = item->Item(m);
        if (nested->Kind() != jkArray) return false;
        if (nested->Count() != 0) {
          plain = false;
          if (!TakeItemNames(nested.Get(), names)) return false;
        }
      } else if (member == "Items") {
        return false;
      } else if (member == "Window") {
        plain = false;
      } else if (member == "Instance") {
        Ref<IJsonElement> inst = item->Item(m);
        if (inst->Kind() == jkObject && inst->Count() > 0) cls = inst->MemberName(0);
      }
    }
    if (!typed || name.empty() || !names.insert(name).second) return false;
    if (!plain) continue;
    TComponent* c = root->FindComponent(name);
    if (!c || isManager(c) || c->ClassName() != cls) continue;
    if (c->ComponentState().Contains(csDesigning) != design) continue;
    TRZEComponent* box = FProxiesList.GetComponentProxy(c, false);
    if (!box || box->GetIsContained() || box->GetHostedWindow() || box->FStoredWindow.Present ||
        (box->GetHostedEditors() && box->GetHostedEditors()->GetCount() > 0) || ownsBoxed(c))
      continue;
    bool same = false;
    if (written) {
      Ref<IJsonElement> was = writtenItem(i, name, item.Get());
      same = was && (was.Get() == item.Get() || was->Equals(item.Get()));
    } else {
      same = TJson::WritesSame(item.Get(), [&](IWriter* W) { box->SerializationWrite(W, {}, nullptr); });
    }
    if (!same) continue;
    keptAt[size_t(i)] = box;
    kept.insert(c);
    keptBoxes.insert(box);
  }
  // A component kept that refers to one read again would be left with no
  // reference (let go as the one it named went) and without the bindings
  // through it (they go with that one, their wires too): it is read again as
  // well, and so is one referring to it. References are looked for in its
  // published properties, their property groups and collection items. Each
  // kept component's references are taken once, into an index of who refers
  // to whom; the components read again are then followed back through it
  // (one walk, not a pass over every component per link of a chain).
  auto topOf = [&](TComponent* AComponent) -> TComponent* {
    while (AComponent && AComponent->Owner() != root) AComponent = AComponent->Owner();
    return AComponent && !isManager(AComponent) ? AComponent : nullptr;
  };
  std::function<void(TObject*, int32_t, std::vector<TComponent*>&)> referred =
      [&](TObject* AObject, int32_t ADepth, std::vector<TComponent*>& ATops) {
        for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
          if (p->PropType()->Kind() != tkClass || !p->IsReadable()) continue;
          TObject* value = p->GetValue(AObject).AsObject();
          if (!value || value == AObject) continue;
          if (auto* c = dynamic_cast<TComponent*>(value)) {
            if (TComponent* top = topOf(c)) ATops.push_back(top);
          } else if (ADepth < 4) {
            if (auto* collection = dynamic_cast<TCollection*>(value)) {
              for (int32_t k = 0; k < collection->Count(); ++k) referred(collection->Items(k), ADepth + 1, ATops);
            } else if (dynamic_cast<TPersistent*>(value)) {
              referred(value, ADepth + 1, ATops);
            }
          }
        }
      };
  std::unordered_map<TComponent*, std::vector<int32_t>> referrers; // a kept component: the kept items referring to it
  std::vector<int32_t> readAgain;                                   // kept items to read again after all
  {
    std::vector<TComponent*> tops;
    for (int32_t i = 0; i < count; ++i) {
      TRZEComponent* box = keptAt[size_t(i)];
      if (!box) continue;
      TComponent* self = box->GetComponent();
      tops.clear();
      referred(self, 0, tops);
      bool again = false;
      for (TComponent* top : tops) {
        if (top == self) continue;
        if (!kept.count(top)) again = true;
        else referrers[top].push_back(i);
      }
      if (again) readAgain.push_back(i);
    }
  }
  while (!readAgain.empty()) {
    const int32_t i = readAgain.back();
    readAgain.pop_back();
    TRZEComponent* box = keptAt[size_t(i)];
    if (!box) continue;
    TComponent* c = box->GetComponent();
    kept.erase(c);
    keptBoxes.erase(box);
    keptAt[size_t(i)] = nullptr;
    if (auto at = referrers.find(c); at != referrers.end())
      for (int32_t k : at->second)
        if (keptAt[size_t(k)]) readAgain.push_back(k);
  }
  // A name a pin-binding manager holds would be given another in a fresh read.
  for (TComponent* m : managers)
    if (names.count(m->Name())) return false;
  // Reading into what stands pays only while most of it stands.
  if (kept.empty() || kept.size() * 2 < size_t(count)) return false;
  // The components that stay stand in the order the document keeps them:
  // with the wires as read, only those made again need a place.
  bool keptInOrder = wiresAsRead;
  for (int32_t i = 0, next = 0; keptInOrder && i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (!kept.count(c)) continue;
    while (next < count && !keptAt[size_t(next)]) ++next;
    keptInOrder = next < count && keptAt[size_t(next)]->GetComponent() == c;
    ++next;
  }
  const uint64_t linksBefore = FLinksMade;

  // Kept pins that store a wire to a component about to go: their wires are
  // made again, in their stored order, once the rest is read. Found from the
  // pins of what goes (few, as a rule) to their peers.
  struct TRelink {
    TRZBasicPin* Pin;
    std::vector<String> Links;
  };
  std::vector<TRelink> relinks;
  std::unordered_set<TRZBasicPin*> relinked;
  for (int32_t i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (kept.count(c) || isManager(c)) continue;
    TRZEComponent* box = FProxiesList.GetComponentProxy(c, false);
    if (!box) continue;
    box->TestCalculateSize();
    for (TRZEPinProxyPoint* point : *box->GetAllPins()) {
      TRZBasicPin* pin = point->GetPin();
      for (int32_t k = 0; pin && k < pin->GetConnectedCount(); ++k) {
        TRZBasicPin* peer = pin->GetConnectedPin(k);
        if (!peer || !kept.count(TopComponentOf(peer, root)) || !relinked.insert(peer).second) continue;
        TRelink r{peer, {}};
        std::vector<String> states;
        peer->GetStoredWires(nullptr, r.Links, states);
        if (!states.empty()) return false;
        if (!r.Links.empty()) relinks.push_back(std::move(r));
      }
    }
  }

  // What does not stay goes as a fresh read would free it: the boxes first, at once.
  for (int32_t i = FProxiesList.GetCount() - 1; i >= 0; --i)
    if (!keptBoxes.count(FProxiesList.GetItem(i))) FProxiesList.GetItem(i)->ReleaseHosting();
  if (FDesigner) FDesigner->ClearSelection();
  FSelectedObjects->Clear();
  auto dropOthers = [&] {
    for (int32_t i = FProxiesList.GetCount() - 1; i >= 0; --i) {
      TRZEBasicProxi* box = FProxiesList.GetItem(i);
      if (keptBoxes.count(box)) continue;
      FProxiesList.Remove(box);
      box->Free();
    }
  };
  dropOthers();
  for (int32_t i = 0; i < root->ComponentCount();) {
    TComponent* c = root->Components(i);
    if (kept.count(c) || isManager(c)) ++i;
    else c->Free();
  }
  dropOthers();
  for (const TRelink& r : relinks) r.Pin->Disconnect();

  // The other items, read as a fresh read reads them.
  Ref<IWriter> rest = TJson::CreateWriter();
  rest->WriteArray("*", [&](IArrayWriter* A) {
    for (int32_t i = 0; i < count; ++i)
      if (!keptAt[size_t(i)]) {
        Ref<IJsonElement> item = items->Item(i);
        A->AddObject([&](IWriter* W) { WriteAsRead(item.Get(), W); });
      }
  });
  int32_t itemBoxesEnd = 0;
  {
    TGlobalLoadingScope loading;
    Ref<IReader> reader = TJson::CreateReader(rest->Element().Get());
    LoadSerializationItems(root, root, reader.Get());
    itemBoxesEnd = FItemBoxesEnd;
  }
  // Each as the pin reads its stored wires.
  for (const TRelink& r : relinks) {
    Ref<IWriter> stored = TJson::CreateWriter();
    stored->WriteArray("Links", [&](IArrayWriter* A) {
      for (const String& link : r.Links) A->AddString(link);
    });
    Ref<IReader> reader = TJson::CreateReader(stored->Element().Get());
    r.Pin->SerializationRead(reader.Get());
  }
  // The wires into pins the read made after their sources were read (a
  // binding's), joined now as a fresh read joins them once all is read, so
  // that the ordering below places them too.
  RZCheckUnloadedLinks();

  // Components and boxes in the order a fresh read makes them: the pin-binding
  // managers, then the items in document order, each with its nested ones.
  std::vector<TComponent*> components;
  components.reserve(size_t(root->ComponentCount()));
  const bool readNone = kept.size() == size_t(count);
  if (readNone) // a read may make a pin-binding manager
    components = managers;
  else
    for (int32_t i = 0; i < root->ComponentCount(); ++i)
      if (root->Components(i)->InheritsFrom(ClassOf<TRZPinBindingManager>())) components.push_back(root->Components(i));
  std::vector<TRZEBasicProxi*> made; // boxes of the items read, in the order made
  std::vector<TRZEBasicProxi*> late; // made by the properties' reads and after: last, as a fresh read has them
  {
    const std::span<TRZEBasicProxi* const> all = FProxiesList.Items();
    for (size_t k = 0; k < all.size(); ++k)
      if (!keptBoxes.count(all[k])) (int32_t(k) < itemBoxesEnd ? made : late).push_back(all[k]);
  }
  std::unordered_map<const TRZEBasicProxi*, size_t> madeAt;
  for (size_t k = 0; k < made.size(); ++k) madeAt.emplace(made[k], k);
  std::vector<TRZEBasicProxi*> boxes;
  boxes.reserve(size_t(FProxiesList.GetCount()));
  size_t next = 0;
  auto takeMadeUpTo = [&](size_t AEnd) {
    for (; next < AEnd; ++next) boxes.push_back(made[next]);
  };
  std::vector<size_t> starts; // where each read item's boxes begin
  for (int32_t i = 0; i < count; ++i) {
    if (keptAt[size_t(i)]) continue;
    TComponent* c = root->FindComponent(items->Item(i)->Find("Name")->AsString());
    TRZEComponent* box = c ? FProxiesList.GetComponentProxy(c, false) : nullptr;
    auto at = box ? madeAt.find(box) : madeAt.end();
    starts.push_back(at == madeAt.end() ? made.size() : at->second);
  }
  size_t read = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (TRZEComponent* box = keptAt[size_t(i)]) {
      components.push_back(box->GetComponent());
      boxes.push_back(box);
      continue;
    }
    // This item's boxes: from its own up to where the next read item's begin.
    size_t end = made.size();
    for (size_t k = read + 1; k < starts.size(); ++k)
      if (starts[k] != made.size()) {
        end = starts[k];
        break;
      }
    if (starts[read] != made.size()) {
      takeMadeUpTo(starts[read]);
      for (size_t k = starts[read]; k < end; ++k)
        if (auto* b = dynamic_cast<TRZEComponent*>(made[k])) components.push_back(b->GetComponent());
      takeMadeUpTo(end);
    }
    ++read;
  }
  takeMadeUpTo(made.size());
  for (TRZEBasicProxi* box : late) {
    boxes.push_back(box);
    if (auto* b = dynamic_cast<TRZEComponent*>(box))
      if (!b->GetComponent()->InheritsFrom(ClassOf<TRZPinBindingManager>())) components.push_back(b->GetComponent());
  }
  bool moved = false;
  if (boxes.size() == size_t(FProxiesList.GetCount()) &&
      !std::equal(boxes.begin(), boxes.end(), FProxiesList.Items().begin())) {
    FProxiesList.ReorderAs(boxes);
    moved = true;
  }
  // Components without a box of their own keep their places after those placed.
  if (root->PlaceComponentsFirst(components)) moved = true;
  // Every item kept in its place, no wire made again: ordering the wires as
  // read again would leave them as the last load did.
  const bool standing = readNone && !moved && relinks.empty() && root->ComponentCount() == int32_t(managers.size()) + count;
  if (!(standing && wiresAsRead)) {
    bool ordered = false;
    if (keptInOrder) {
      std::vector<TRZBasicPin*> touched; // the pins of the boxes made and the pins joined again
      for (TRZEBasicProxi* box : made)
        if (auto* b = dynamic_cast<TRZEComponent*>(box))
          for (TRZEPinProxyPoint* point : *b->GetAllPins()) touched.push_back(point->GetPin());
      for (const TRelink& r : relinks) touched.push_back(r.Pin);
      if (!OrderNewWiresAsRead(root, linksBefore, touched, ordered)) ordered = OrderWiresAsRead(root);
    } else {
      ordered = OrderWiresAsRead(root);
    }
    if (ordered) moved = true;
  }
  FKeptEveryItem = standing && !moved;
  FKeptAt = FItemChanges;
  FWiresOrderedAt = FItemChanges;
  return true;
}

namespace {
// The pins a fresh read of ARoot's document makes only while their
// component's properties are read, apart from a list's pins beyond its first
// count (MadeByRead asks the list): the pins of the bindings, which each
// component's "Instance" makes.
std::unordered_set<TRZBasicPin*> BindingPinsOf(TComponent* ARoot) {
  std::unordered_set<TRZBasicPin*> pins;
  if (TRZPinBindingManager* manager = ARoot && RZGetManager ? RZGetManager(ARoot) : nullptr)
    for (int32_t i = 0; i < manager->GetBindingCount(); ++i)
      if (TRZBasicPinBinding* binding = manager->GetBinding(i); binding && binding->GetPin())
        pins.insert(binding->GetPin());
  return pins;
}

// Whether a fresh read makes APin only while its component's properties are
// read (a binding's pin, a pin of a list beyond its first count), not when the
// component is made. Every other pin counts as made with its component,
// published or not, in a property group or not.
bool MadeByRead(TRZBasicPin* APin, const std::unordered_set<TRZBasicPin*>& ABindingPins) {
  if (TRZBasicPinList* list = APin->GetOwnerPinList()) {
    auto* owner = dynamic_cast<TRZPinListOwner*>(list);
    return owner && list->IndexOf(APin) >= owner->GetInitialCount();
  }
  return ABindingPins.count(APin) > 0;
}

// A fresh read joins a sending pin's stored wires in their order as it reads
// them, but a wire into a pin not made yet only once the whole read is done:
// APin's connections as ANow, then ALater (each in the pin's order). True
// when they stood otherwise.
bool ArrangeJoinedAsRead(TRZBasicPin* APin, std::vector<TRZBasicPin*>& ANow, const std::vector<TRZBasicPin*>& ALater) {
  if (ALater.empty()) return false;
  bool inOrder = true;
  for (size_t k = 0; k < ANow.size() && inOrder; ++k) inOrder = APin->GetConnectedPin(int32_t(k)) == ANow[k];
  if (inOrder) return false;
  ANow.insert(ANow.end(), ALater.begin(), ALater.end());
  APin->ReorderConnections(ANow);
  return true;
}

struct TPinPairHash {
  size_t operator()(const std::pair<TRZBasicPin*, TRZBasicPin*>& A) const noexcept {
    return std::hash<TRZBasicPin*>()(A.first) * 31 + std::hash<TRZBasicPin*>()(A.second);
  }
};
} // namespace

bool TRZEGraph::OrderWiresAsRead(TComponent* ARoot) {
  // A fresh read joins the wires as each component's properties are read, in
  // the order the components stand: each sending pin's wires in its stored
  // order, and a wire into a pin not made yet once the whole read is done.
  auto placeOf = [&](TRZBasicPin* APin) {
    TComponent* top = TopComponentOf(APin, ARoot);
    return top && top->Owner() == ARoot ? top->ComponentIndex() : -1;
  };
  const std::unordered_set<TRZBasicPin*> bindingPins = BindingPinsOf(ARoot);
  std::vector<std::pair<TRZBasicPin*, TRZBasicPin*>> now, later; // source, sink
  bool reordered = false; // or left as it stood
  std::vector<TRZBasicPin*> joinedNow, joinedLater;
  for (int32_t i = 0; i < ARoot->ComponentCount(); ++i) {
    TRZEComponent* box = FProxiesList.GetComponentProxy(ARoot->Components(i), false);
    if (!box) continue;
    for (TRZEPinProxyPoint* point : *box->GetAllPins()) {
      TRZBasicPin* pin = point->GetPin();
      if (!pin || (pin->GetPinType() != ptSource && pin->GetPinType() != ptState)) continue;
      joinedNow.clear();
      joinedLater.clear();
      for (int32_t k = 0; k < pin->GetConnectedCount(); ++k) {
        TRZBasicPin* peer = pin->GetConnectedPin(k);
        const int32_t place = peer ? placeOf(peer) : -1;
        const bool pending = place > i && MadeByRead(peer, bindingPins);
        (pending ? joinedLater : joinedNow).push_back(peer);
        if (place >= 0) (pending ? later : now).emplace_back(pin, peer);
      }
      // The pin joins its pending wires after the others, as its stored ones are read.
      if (ArrangeJoinedAsRead(pin, joinedNow, joinedLater)) reordered = FSendersArranged = true;
    }
  }
  now.insert(now.end(), later.begin(), later.end());
  // Inputs with several wires list their sources in that order: the wires by
  // input, each input's in that order.
  std::vector<size_t> byInput(now.size());
  for (size_t k = 0; k < now.size(); ++k) byInput[k] = k;
  std::stable_sort(byInput.begin(), byInput.end(),
                   [&](size_t A, size_t B) { return std::less<TRZBasicPin*>()(now[A].second, now[B].second); });
  std::vector<TRZBasicPin*> list;
  for (size_t k = 0; k < byInput.size();) {
    size_t end = k + 1;
    while (end < byInput.size() && now[byInput[end]].second == now[byInput[k]].second) ++end;
    if (end - k > 1) {
      list.clear();
      for (size_t j = k; j < end; ++j) list.push_back(now[byInput[j]].first);
      now[byInput[k]].second->ReorderConnections(list);
      reordered = true;
    }
    k = end;
  }
  // The diagram's wires in that order; those it does not know keep their order after them.
  std::unordered_map<std::pair<TRZBasicPin*, TRZBasicPin*>, size_t, TPinPairHash> rank;
  rank.reserve(now.size());
  for (size_t k = 0; k < now.size(); ++k) rank.emplace(now[k], k);
  auto* links = dynamic_cast<TRZELinkList*>(FLinksList.Get());
  if (!links) return reordered;
  auto rankOf = [&](TRZELink* L) {
    TRZBasicPin* a = L->GetBeginPoint() ? L->GetBeginPoint()->GetPin() : nullptr;
    TRZBasicPin* b = L->GetEndPoint() ? L->GetEndPoint()->GetPin() : nullptr;
    auto found = rank.find({a, b});
    return found == rank.end() ? now.size() : found->second;
  };
  std::vector<TRZELink*> order;
  order.reserve(size_t(links->GetCount()));
  for (int32_t i = 0; i < links->GetCount(); ++i) order.push_back(links->GetItem(i));
  std::vector<std::pair<size_t, TRZELink*>> keyed;
  keyed.reserve(order.size());
  for (TRZELink* l : order) keyed.emplace_back(rankOf(l), l);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  bool moved = false;
  for (size_t k = 0; k < order.size(); ++k) {
    moved = moved || order[k] != keyed[k].second;
    order[k] = keyed[k].second;
  }
  if (moved) {
    links->ReorderAs(order);
    InvalidateLinks();
  }
  return reordered || moved;
}

namespace {
// Where a fresh read joins the wire from APin to APeer, in OrderWiresAsRead's
// order: after the wires into pins made later only if it is one of them, then
// by the place of the component whose box shows APin, APin's place among that
// box's pins and APeer's among APin's connections. Max: not one of the wires
// that walk orders. AOdd is set where APin is not shown by its own top
// component's box (that walk may meet it elsewhere).
struct TWireKey {
  bool Later = true;
  int32_t Place = INT32_MAX, Pin = INT32_MAX, Peer = INT32_MAX;
  bool operator<(const TWireKey& A) const {
    return std::tie(Later, Place, Pin, Peer) < std::tie(A.Later, A.Place, A.Pin, A.Peer);
  }
};
} // namespace

bool TRZEGraph::OrderNewWiresAsRead(TComponent* ARoot, uint64_t ALinksBefore, const std::vector<TRZBasicPin*>& ATouched,
                                    bool& AOrdered) {
  auto* links = dynamic_cast<TRZELinkList*>(FLinksList.Get());
  if (!links) return false;
  auto placeOf = [&](TRZBasicPin* APin) {
    TComponent* top = TopComponentOf(APin, ARoot);
    return top && top->Owner() == ARoot ? top->ComponentIndex() : -1;
  };
  const std::unordered_set<TRZBasicPin*> bindingPins = BindingPinsOf(ARoot);
  // The sending pins joined during the read (those of the items read, those
  // joined again, those of the wires made) join their pending wires last.
  bool arranged = false;
  {
    std::unordered_set<TRZBasicPin*> senders;
    auto sender = [&](TRZBasicPin* APin) {
      if (APin && (APin->GetPinType() == ptSource || APin->GetPinType() == ptState)) senders.insert(APin);
    };
    for (TRZBasicPin* pin : ATouched) sender(pin);
    for (int32_t i = 0; i < links->GetCount(); ++i)
      if (TRZELink* l = links->GetItem(i); l->GetSerial() > ALinksBefore && l->GetBeginPoint())
        sender(l->GetBeginPoint()->GetPin());
    std::vector<TRZBasicPin*> joinedNow, joinedLater;
    for (TRZBasicPin* pin : senders) {
      TComponent* top = TopComponentOf(pin, ARoot);
      const int32_t place = top && top->Owner() == ARoot ? top->ComponentIndex() : -1;
      joinedNow.clear();
      joinedLater.clear();
      for (int32_t k = 0; k < pin->GetConnectedCount(); ++k) {
        TRZBasicPin* peer = pin->GetConnectedPin(k);
        const bool pending = place >= 0 && peer && placeOf(peer) > place && MadeByRead(peer, bindingPins);
        (pending ? joinedLater : joinedNow).push_back(peer);
      }
      if (ArrangeJoinedAsRead(pin, joinedNow, joinedLater)) arranged = FSendersArranged = true;
    }
  }
  bool odd = false;
  auto keyOf = [&](TRZBasicPin* APin, TRZBasicPin* APeer) {
    TWireKey key;
    if (!APin || !APeer || (APin->GetPinType() != ptSource && APin->GetPinType() != ptState)) return key;
    TComponent* top = TopComponentOf(APin, ARoot);
    TRZEComponent* box = top && top->Owner() == ARoot ? FProxiesList.GetComponentProxy(top, false) : nullptr;
    int32_t at = 0, shownAt = -1;
    if (box)
      for (TRZEPinProxyPoint* point : *box->GetAllPins()) {
        if (point->GetPin() == APin) {
          shownAt = at;
          break;
        }
        ++at;
      }
    if (shownAt < 0) {
      odd = true;
      return key;
    }
    int32_t k = 0;
    const int32_t count = APin->GetConnectedCount();
    while (k < count && APin->GetConnectedPin(k) != APeer) ++k;
    const int32_t peerPlace = placeOf(APeer);
    if (k == count || peerPlace < 0) return key;
    const int32_t place = top->ComponentIndex();
    key.Later = peerPlace > place && MadeByRead(APeer, bindingPins);
    key.Place = place;
    key.Pin = shownAt;
    key.Peer = k;
    return key;
  };
  auto linkKey = [&](TRZELink* L) {
    return keyOf(L->GetBeginPoint() ? L->GetBeginPoint()->GetPin() : nullptr,
                 L->GetEndPoint() ? L->GetEndPoint()->GetPin() : nullptr);
  };
  // The links that stood stay in their order (as read); those made since go
  // where the order puts them among them.
  std::vector<TRZELink*> stood;
  std::vector<std::pair<TWireKey, TRZELink*>> made;
  stood.reserve(size_t(links->GetCount()));
  for (int32_t i = 0; i < links->GetCount(); ++i) {
    TRZELink* l = links->GetItem(i);
    if (l->GetSerial() > ALinksBefore) made.emplace_back(linkKey(l), l);
    else stood.push_back(l);
  }
  if (odd) return false;
  std::stable_sort(made.begin(), made.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<TWireKey> stoodKeys(stood.size());
  std::vector<bool> known(stood.size(), false);
  auto stoodKey = [&](size_t AAt) {
    if (!known[AAt]) {
      stoodKeys[AAt] = linkKey(stood[AAt]);
      known[AAt] = true;
    }
    return stoodKeys[AAt];
  };
  std::vector<TRZELink*> order;
  order.reserve(stood.size() + made.size());
  size_t from = 0;
  for (const auto& [key, link] : made) {
    size_t lo = from, hi = stood.size(); // the first that stood above key: a stable sort puts the made after equals
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (key < stoodKey(mid)) hi = mid;
      else lo = mid + 1;
    }
    order.insert(order.end(), stood.begin() + std::ptrdiff_t(from), stood.begin() + std::ptrdiff_t(lo));
    order.push_back(link);
    from = lo;
  }
  order.insert(order.end(), stood.begin() + std::ptrdiff_t(from), stood.end());
  if (odd) return false;

  // The inputs whose wires may have come or gone: each one's sources in that order.
  std::unordered_set<TRZBasicPin*> inputs;
  auto touch = [&](TRZBasicPin* APin) {
    if (!APin || !inputs.insert(APin).second) return;
    for (int32_t k = 0; k < APin->GetConnectedCount(); ++k) inputs.insert(APin->GetConnectedPin(k));
  };
  for (TRZBasicPin* pin : ATouched) touch(pin);
  for (const auto& m : made) {
    if (m.second->GetBeginPoint()) inputs.insert(m.second->GetBeginPoint()->GetPin());
    if (m.second->GetEndPoint()) inputs.insert(m.second->GetEndPoint()->GetPin());
  }
  inputs.erase(nullptr);
  std::vector<std::pair<TRZBasicPin*, std::vector<std::pair<TWireKey, TRZBasicPin*>>>> sorted;
  for (TRZBasicPin* input : inputs) {
    std::vector<std::pair<TWireKey, TRZBasicPin*>> sources;
    for (int32_t k = 0; k < input->GetConnectedCount(); ++k) {
      TRZBasicPin* source = input->GetConnectedPin(k);
      TWireKey key = keyOf(source, input);
      if (key.Place != INT32_MAX) sources.emplace_back(key, source);
    }
    if (sources.size() > 1) sorted.emplace_back(input, std::move(sources));
  }
  if (odd) return false;
  std::vector<TRZBasicPin*> list;
  for (auto& [input, sources] : sorted) {
    std::stable_sort(sources.begin(), sources.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    list.clear();
    for (const auto& s : sources) list.push_back(s.second);
    input->ReorderConnections(list);
  }
  bool moved = false;
  for (int32_t i = 0; i < links->GetCount() && !moved; ++i) moved = links->GetItem(i) != order[size_t(i)];
  if (moved) {
    links->ReorderAs(order);
    InvalidateLinks();
  }
  AOrdered = arranged || !sorted.empty() || moved;
  return true;
}

void TRZEGraph::OrderBoxesAsStored(IJsonElement* AUnit, const TRenameMap& ARenames) {
  if (!AUnit || AUnit->Kind() != jkObject) return;
  Ref<IJsonElement> items;
  for (int32_t m = 0; m < AUnit->Count(); ++m) {
    if (!IsItemsMember(AUnit->MemberName(m))) continue;
    if (items) return; // several arrays: read in their order, left so
    items = AUnit->Item(m);
  }
  if (!items || items->Kind() != jkArray) return;
  auto typeOf = [](IJsonElement* AItem) {
    Ref<IJsonElement> type = AItem->Kind() == jkObject ? AItem->Find("Type") : nullptr;
    return type && type->Kind() == jkString ? type->AsString() : String();
  };
  // Only an item of another kind stored before a component's can stand elsewhere.
  bool other = false, needed = false;
  for (int32_t i = 0; i < items->Count() && !needed; ++i) {
    if (typeOf(items->Item(i).Get()) == "Component") needed = other;
    else other = true;
  }
  if (!needed) return;
  std::unordered_map<String, TRZEBasicProxi*> byName;
  for (TRZEBasicProxi* box : FProxiesList.Items())
    if (!box->GetIsContained()) byName.emplace(box->GetName(), box);
  std::unordered_map<const TRZEBasicProxi*, int32_t> stored;
  for (int32_t i = 0; i < items->Count(); ++i) {
    Ref<IJsonElement> item = items->Item(i);
    Ref<IJsonElement> name = item->Kind() == jkObject ? item->Find("Name") : nullptr;
    if (!name || name->Kind() != jkString) continue;
    String boxName = name->AsString();
    // The name the read gave it (a state's renames are kept as "State:<name>").
    const String key = typeOf(item.Get()) == "State" ? "State:" + boxName : boxName;
    if (const size_t at = ARenames.FindLast(key); at != TRenameMap::npos) boxName = ARenames[at].second;
    if (auto at = byName.find(boxName); at != byName.end()) stored.emplace(at->second, i);
  }
  // Each box at its item's place; one without an item stays behind the box before it.
  std::vector<std::pair<int32_t, TRZEBasicProxi*>> keyed;
  keyed.reserve(size_t(FProxiesList.GetCount()));
  int32_t place = -1;
  for (TRZEBasicProxi* box : FProxiesList.Items()) {
    if (auto at = stored.find(box); at != stored.end()) place = at->second;
    keyed.emplace_back(place, box);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<TRZEBasicProxi*> order;
  order.reserve(keyed.size());
  for (const auto& k : keyed) order.push_back(k.second);
  if (!std::equal(order.begin(), order.end(), FProxiesList.Items().begin())) FProxiesList.ReorderAs(order);
}

void TRZEGraph::SerializationRead(IReader* AReader) {
  BeginUpdate();
  if (FDesigner) FDesigner->BeginUpdate();
  auto lower = [&] {
    if (FDesigner) FDesigner->EndUpdate();
    EndUpdate();
  };
  try {
    FStoredLabelPositions.clear();
    FStoredStatePositions.clear();
    TComponent* root = GetEditRoot();
    if (!ReadKeeping(AReader)) {
      ClearForLoading();
      FStoredLabelPositions.clear();
      FStoredStatePositions.clear();
      {
        TGlobalLoadingScope loading;
        LoadSerializationItems(root, root, AReader);
      }
      OrderBoxesAsStored(AReader->Element().Get(), AReader->RenameMap());
    }
    // A group none of whose pins came back has no box to take a position.
    FStoredStatePositions.clear();
    if (root && HasInstanceAttribute(root)) FProxiesList.GetComponentProxy(root, true);
    if (root)
      AReader->ReadObject("Instance", [&](IReader* R) { TSerialize::Deserialize(R, ClassOf<TComponent>(), root, nullptr); });
    Ref<IStringArrayList> selection(TStringArrayList::Create());
    if (AReader->ReadArray({"Selection"}, [&](IArrayReader* A) {
          while (A->HasMore()) selection->Add(A->ReadString());
        }) &&
        FDesigner)
      FDesigner->SetSelectionStrings(selection);
    RefreshSelection();
    ComponentsLoaded(root);
  } catch (...) {
    lower();
    throw;
  }
  lower();
}

namespace {
TSerializeOptions SnapshotOptions() {
  TSerializeOptions options;
  options.Include(Events);
  return options;
}
} // namespace

namespace {
// Sets a member for the length of a walk.
template <class T> struct TWalkSetting {
  TWalkSetting(T& AMember, T AValue) : Member(AMember), Old(AMember) { AMember = AValue; }
  ~TWalkSetting() { Member = Old; }
  T& Member;
  T Old;
};
} // namespace

void TRZEGraph::SnapshotBoxesWalked(uint64_t AChangesBefore) {
  FSnapshotBoxesKnown = FItemChanges == AChangesBefore;
  FSnapshotBoxesAt = FItemChanges;
}

Ref<IJsonElement> TRZEGraph::WriteJsonStorage(const std::vector<TRZEBasicProxi*>* AOnly) {
  // Beside the last snapshot: the boxes it holds unchanged are copied, not written again.
  Ref<IWriter> writer = TJson::CreateReusingWriter(FCurrentSnapshot.Get());
  const uint64_t before = FItemChanges;
  FSnapshotBoxesKnown = false;
  {
    TWalkSetting<const std::vector<TRZEBasicProxi*>*> only(FOnlyBoxes, AOnly);
    TWalkSetting<bool> record(FRecordBoxes, AOnly == nullptr);
    SerializationWrite(writer.Get(), SnapshotOptions(), nullptr);
  }
  // Something changed while only the reported items were written: the whole diagram is written.
  if (AOnly && FItemChanges != before) return WriteJsonStorage(nullptr);
  FCurrentSnapshot = writer->Element();
  SnapshotBoxesWalked(before);
  // A whole write is what the diagram writes until the next change.
  if (AOnly) DocumentWritten(nullptr);
  else if (FItemChanges == before) DocumentWritten(FCurrentSnapshot);
  return FCurrentSnapshot;
}

bool TRZEGraph::SnapshotIsCurrent(const std::vector<TRZEBasicProxi*>* AOnly) {
  // Held here: the walk compares in place, whatever replaces the snapshot meanwhile.
  Ref<IJsonElement> last = FCurrentSnapshot;
  if (!last || last->Kind() != jkObject) return false;
  const uint64_t before = FItemChanges;
  bool same = false;
  {
    TWalkSetting<const std::vector<TRZEBasicProxi*>*> only(FOnlyBoxes, AOnly);
    // A whole walk that meets the snapshot learns its boxes; one that stops early learns nothing.
    TWalkSetting<bool> record(FRecordBoxes, AOnly == nullptr);
    if (!AOnly) FSnapshotBoxesKnown = false;
    same = TJson::WritesSame(last.Get(), [&](IWriter* W) { SerializationWrite(W, SnapshotOptions(), nullptr); });
  }
  // Something changed while only the reported items were compared: the whole diagram is compared.
  if (AOnly && FItemChanges != before) return SnapshotIsCurrent(nullptr);
  if (same && !AOnly) {
    SnapshotBoxesWalked(before);
    if (FItemChanges == before) DocumentWritten(last);
  }
  return same;
}

bool TRZEGraph::ReportedBoxes(const std::vector<TObject*>& AObjects, std::vector<TRZEBasicProxi*>& ABoxes) {
  ABoxes.clear();
  if (!FSnapshotBoxesKnown || FItemChanges != FSnapshotBoxesAt) return false;
  TComponent* root = GetEditRoot();
  for (TObject* o : AObjects) {
    TComponent* component = dynamic_cast<TComponent*>(o);
    if (!component) {
      // A persistent's item is its owning component's.
      auto* p = dynamic_cast<TPersistent*>(o);
      for (int32_t depth = 0; p && !component && depth < 16; ++depth) {
        p = p->GetOwner();
        component = dynamic_cast<TComponent*>(p);
      }
      if (!component) return false;
    }
    if (component == root) continue;
    TRZEComponent* box = FProxiesList.GetComponentProxy(component, false);
    if (!box || !HasItem(box, false)) return false;
    ABoxes.push_back(box);
  }
  std::sort(ABoxes.begin(), ABoxes.end());
  ABoxes.erase(std::unique(ABoxes.begin(), ABoxes.end()), ABoxes.end());
  // Boxes laid out late make their pin and property boxes now, as a write would (which counts as a change).
  // Every box of the snapshot still stands: freeing one counts as a change.
  for (TRZEBasicProxi* box : FSnapshotBoxes) box->TestCalculateSize();
  if (FItemChanges != FSnapshotBoxesAt) return false;
  // The same boxes in the same order; a reported one renamed changes the items that name it.
  size_t at = 0;
  for (TRZEBasicProxi* box : FProxiesList.Items()) {
    if (at < FSnapshotBoxes.size() && FSnapshotBoxes[at] == box) {
      if (std::binary_search(ABoxes.begin(), ABoxes.end(), box) && FSnapshotBoxNames[at] != box->GetSaveName())
        return false;
      ++at;
    } else if (HasItem(box, false)) {
      return false;
    }
  }
  return at == FSnapshotBoxes.size();
}

Ref<IJsonElement> TRZEGraph::GetJsonStorage() {
  Ref<IJsonElement> document = WriteJsonStorage();
  // The thumbnail is drawn where it is shown: by the views' next pass or for
  // the step that asks for it (GetCurrentSnapshotBitmap), not for every write.
  if (FGenerateUndo && !FDestroying) FNeedsSnapshot = true;
  return document;
}

void TRZEGraph::LoadFromJsonStorageBeside(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode,
                                          const Ref<IJsonElement>& AWrittenNow) {
  FLoadBeside = AWrittenNow;
  try {
    LoadFromJsonStorage(AStorage, ANewMode);
  } catch (...) {
    FLoadBeside = nullptr;
    throw;
  }
  FLoadBeside = nullptr;
}

void TRZEGraph::LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode) {
  if (!AStorage || AStorage->Kind() != jkObject) throw EReadError("A diagram document must be a JSON object");
  // Not told what the diagram writes now: the document it is known to write,
  // when it is and the load stays in design (a run changes what it runs unreported).
  const bool designing = FMode == dmDesign && ANewMode == dmDesign;
  const Ref<IJsonElement> written = FLoadBeside ? FLoadBeside : designing ? KnownWritten() : nullptr;
  TWalkSetting<Ref<IJsonElement>> beside(FLoadBeside, written);
  DocumentWritten(nullptr);
  FKeptEveryItem = false;
  FSendersArranged = false;
  FWiresOrderedAt = UINT64_MAX;
  FMode = ANewMode;
  FCurrentSnapshot = AStorage;
  FSnapshotBoxesKnown = false;
  ++FInLoadingLevel;
  TComponent* root = GetEditRoot();
  try {
    if (root) {
      root->SetDesigning(ANewMode == dmDesign, false);
      root->IncludeState(csLoading);
    }
    Ref<IReader> reader = TJson::CreateReader(AStorage.Get());
    SerializationRead(reader.Get());
    if (root) root->Loaded();
    RZCheckUnloadedLinks();
  } catch (...) {
    if (root) root->ExcludeState(csLoading);
    --FInLoadingLevel;
    FNeedsSnapshot = FGenerateUndo;
    FKeptEveryItem = false;
    FWiresAsReadAt = UINT64_MAX;
    throw;
  }
  --FInLoadingLevel;
  FNeedsSnapshot = FGenerateUndo;
  // The document the diagram was known to write, read with every item kept
  // and nothing moved or changed since: the diagram still writes it.
  if (FKeptEveryItem && FKeptAt == FItemChanges && designing && written && written.Get() == AStorage.Get())
    DocumentWritten(AStorage);
  FKeptEveryItem = false;
  // The wires a keeping read ordered stay so while nothing changes.
  FWiresAsReadAt = FWiresOrderedAt == FItemChanges ? FItemChanges : UINT64_MAX;
  // The snapshot is what the diagram writes: the next report of no change pushes no step.
  if (FSendersArranged && FGenerateUndo) {
    FSendersArranged = false;
    try {
      WriteJsonStorage();
    } catch (const Exception& e) {
      ReportError("No undo snapshot was taken: " + e.Message());
    }
  }
}

// ---------------------------------------------------------------------------
// Tag-format trees

void TRZEGraph::LoadItems(TComponent* AOwnerComp, const Ref<IRZEStorageItem>& ARootItrem) {
  TComponent* root = GetEditRoot();
  Ref<IRZEStorageItemsList> items = ARootItrem ? ARootItrem->GetItems() : nullptr;
  if (!root || !items) return;
  for (int32_t i = 0; i < items->GetCount(); ++i) {
    Ref<IRZEStorageItem> item = items->GetItem(i);
    const int32_t madeFrom = root->ComponentCount();
    try {
      item->Restore(root, AOwnerComp, FMode);
      String type = item->GetItemType();
      if (type != "COMPONENT" && type != "REMOTE_LINK" && type != "STATE") continue;
      TRZESelectableObject* box = nullptr;
      auto* made = dynamic_cast<TRZEComponentStorageItem*>(item.Get());
      if (made && made->GetRestoredComponent()) {
        TComponent* c = made->GetRestoredComponent();
        AddComponent(c, true);
        if (AOwnerComp && AOwnerComp != root) ComponentOwnerChanged(c);
        ComponentCreated(c);
        box = FProxiesList.GetComponentProxy(c, false);
      } else if (!GetComponentByName(item->GetName(), box) && type == "COMPONENT" && AOwnerComp == root &&
                 item->GetName() == root->Name() && HasInstanceAttribute(root)) {
        // The edit root's own box, stored without "INSTANCE": made where its item stands.
        box = FProxiesList.GetComponentProxy(root, true);
      }
      if (!box) continue;
      box->LoadState(item);
      if (type == "COMPONENT")
        if (auto* comp = dynamic_cast<TRZEComponent*>(box)) LoadItems(comp->GetComponent(), item);
    } catch (const Exception& e) {
      DropMadeSince(root, madeFrom, nullptr);
      ReportError(Format("The item '%s' was skipped: %s", {item->GetName(), e.Message()}));
    }
  }
}

void TRZEGraph::LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode ANewMode) {
  FMode = ANewMode;
  TComponent* root = GetEditRoot();
  ++FInLoadingLevel;
  BeginUpdate();
  if (FDesigner) FDesigner->BeginUpdate();
  bool lowered = false;
  auto lower = [&] {
    if (lowered) return;
    lowered = true;
    if (FDesigner) FDesigner->EndUpdate();
    EndUpdate();
  };
  try {
    if (root) root->SetDesigning(ANewMode == dmDesign, false);
    ClearForLoading();
    {
      TGlobalLoadingScope loading;
      LoadItems(root, ARoot);
    }
    // As a document read does: an edit root shown as a box gets its box.
    if (root && HasInstanceAttribute(root)) FProxiesList.GetComponentProxy(root, true);
    lower();
    String bindings;
    if (root && ARoot && ARoot->GetValues()->GetValue("BINDINGS", bindings) && !Trim(bindings).empty())
      for (int32_t i = 0; i < root->ComponentCount(); ++i)
        if (auto* manager = dynamic_cast<TRZPinBindingManager*>(root->Components(i))) {
          try {
            RZEReadComponentText(bindings, manager, root);
          } catch (const Exception& e) {
            ReportError(Format("The bindings were not read: %s", {e.Message()}));
          }
        }
    String selection;
    if (FDesigner) {
      if (ARoot && ARoot->GetValues()->GetValue("SELECTION", selection)) {
        Ref<IStringArrayList> list(TStringArrayList::Create());
        size_t start = 0;
        for (size_t k = 0; k <= selection.size(); ++k)
          if (k == selection.size() || selection[k] == '\r' || selection[k] == '\n') {
            if (k > start) list->Add(selection.substr(start, k - start));
            start = k + 1;
          }
        FDesigner->SetSelectionStrings(list);
      } else {
        FDesigner->ClearSelection();
      }
    }
    RefreshSelection();
    ComponentsLoaded(root);
    RZCheckUnloadedLinks();
    GetJsonStorage();
  } catch (...) {
    lower();
    --FInLoadingLevel;
    throw;
  }
  --FInLoadingLevel;
}

void TRZEGraph::PlaceStoredLabel(TRZEProxiLabel* ALabel) {
  if (!ALabel || FStoredLabelPositions.empty()) return;
  auto it = FStoredLabelPositions.find(ALabel->GetName());
  if (it == FStoredLabelPositions.end()) return;
  ALabel->SetPosition(it->second);
  FStoredLabelPositions.erase(it);
}

Ref<IJsonElement> TRZEGraph::GetSelectionStorage() {
  Ref<IWriter> writer = TJson::CreateWriter();
  std::vector<String> names;
  Ref<IObjectArrayList> selected;
  if (FDesigner) {
    if (Ref<IStringArrayList> strings = FDesigner->GetSelectionStrings())
      for (int32_t i = 0; i < strings->GetCount(); ++i) names.push_back(strings->GetItem(i));
    selected = FDesigner->GetSelectedComponents();
  }
  writer->WriteArray("*", [&](IArrayWriter* A) {
    WriteComponentListState(A, FProxiesList.Items(), false, selected.Get(), &names);
  });
  return writer->Element();
}

void TRZEGraph::AppendFromStorage(const Ref<IJsonElement>& AStorage) {
  AppendFromStorageAt(AStorage, RecalculateZoomPoint(FRealMousePos));
}

void TRZEGraph::AppendFromStorageAt(const Ref<IJsonElement>& AStorage, const TPoint& APastePoint) {
  if (!AStorage || AStorage->Kind() != jkObject) return;
  TComponent* root = GetEditRoot();
  if (!root) return;
  // The existing drawing, before the pasted boxes join it.
  TSize drawing = GetDrawingSize();
  int32_t rightZone = FRightZone, topZone = FTopZone;
  ++FInPaste;
  FPasteFirstBox = FProxiesList.GetCount();
  // A paste joins only the pins of what it pasted: the components of the root made from here on.
  const int32_t firstPasted = root->ComponentCount();
  TRZLinkPeerScope pastedOnly([root, firstPasted](TRZBasicPin* APeer) {
    TComponent* c = APeer ? APeer->GetOwner() : nullptr;
    while (c && c->Owner() != root) c = c->Owner();
    return c && c->ComponentIndex() >= firstPasted;
  });
  FPastedFilters.Clear();
  FStoredStatePositions.clear();
  BeginUpdate();
  auto restore = [&] {
    FStoredStatePositions.clear();
    EndUpdate();
    --FInPaste;
  };
  try {
    {
      TGlobalLoadingScope loading;
      Ref<IReader> reader = TJson::CreateReader(AStorage.Get());
      LoadSerializationItems(root, root, reader.Get());
    }
    if (FPastedFilters.GetCount() > 0) {
      int32_t minX = INT32_MAX, minY = INT32_MAX;
      for (TRZEBasicProxi* box : FPastedFilters) {
        minX = std::min(minX, box->GetPosition().X);
        minY = std::min(minY, box->GetPosition().Y);
      }
      TPoint d = APastePoint.X < 0 ? TPoint{drawing.cx - rightZone - minX + GRID_SIZE, topZone - minY}
                                   : TPoint{GetAlign(APastePoint.X) - minX, GetAlign(APastePoint.Y) - minY};
      FSelectedObjects->Clear();
      for (TRZEBasicProxi* box : FPastedFilters) {
        TPoint p = box->GetPosition();
        box->SetPosition({ClampTo(int64_t(p.X) + d.X, -RZEMaxCoordinate, RZEMaxCoordinate),
                          ClampTo(int64_t(p.Y) + d.Y, -RZEMaxCoordinate, RZEMaxCoordinate)});
        FSelectedObjects->Add(box);
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Wires of the pasted pins join what exists now; a name that is not there is forgotten.
  RZCheckUnloadedLinks();
  RZClearPendingLinks();
  for (int32_t i = root->ComponentCount() - 1; i >= 0; --i) {
    TComponent* c = root->Components(i);
    if (c->ComponentState().Contains(csLoading)) {
      try {
        c->Loaded();
      } catch (...) {
      }
    }
  }
  if (FPastedFilters.GetCount() > 0 && FUpdater) FUpdater->ShowSelection();
  RequestCalculateDrawingRect();
  SetModified();
}

void TRZERootGraph::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) {
  if (FDestroying) return;
  AWriter->WriteArray("Units", [&](IArrayWriter* A) {
    A->AddObject([&](IWriter* W) {
      TRZEGraph::SerializationWrite(W, AOptions, ASelectedObjects);
      if (FSubGraphs->GetCount() == 0 && FUnreadSubGraphs.empty()) return;
      W->WriteArray("Sub Graphs", [&](IArrayWriter* S) {
        for (int32_t i = 0; i < FSubGraphs->GetCount(); ++i)
          if (auto* sub = dynamic_cast<TRZEGraph*>(FSubGraphs->GetItem(i).Get()))
            S->AddObject([&](IWriter* G) { sub->TRZEGraph::SerializationWrite(G, AOptions, ASelectedObjects); });
        for (const Ref<IJsonElement>& kept : FUnreadSubGraphs)
          S->AddObject([&](IWriter* G) { WriteAsRead(kept.Get(), G); });
      });
    });
  });
}

bool TRZERootGraph::KeepsUnitNamed(const String& AName) const {
  for (const Ref<IJsonElement>& kept : FUnreadSubGraphs) {
    Ref<IJsonElement> name = kept && kept->Kind() == jkObject ? kept->Find("Name") : nullptr;
    if (name && name->Kind() == jkString && SameText(name->AsString(), AName)) return true;
  }
  return false;
}

namespace {

// The pins of the units' roots leave their state groups: the units are read
// anew after the root, and a group the root shares with one of them would
// otherwise still stand under its name while the root's pins are read, which
// takes that name for someone else's and gives the root's group another
// ("State1"). Within the units' updates: the parting is no edit of the user's.
void LeaveUnitStates(const std::unordered_set<TComponent*>& AUnitRoots, IArrayList<Ref<IRZEGraph>>* AUnits) {
  std::vector<std::pair<Ref<TRZBasicPin>, Ref<TRZBasicStateDispatcher>>> joins;
  RZGlobalLock();
  try {
    for (int32_t i = 0; i < RZGetPinCount(); ++i) {
      TRZBasicPin* pin = RZGetPin(i);
      if (!pin || pin->IsPreviewPin() || !AUnitRoots.contains(pin->GetRoot())) continue;
      for (int32_t k = 0; k < pin->GetStateDispatcherCount(); ++k)
        if (TRZBasicStateDispatcher* d = pin->GetStateDispatcher(k); d && !d->IsPreviewDispatcher())
          joins.emplace_back(Ref<TRZBasicPin>(pin), Ref<TRZBasicStateDispatcher>(d));
    }
  } catch (...) {
    RZGlobalUnlock();
    throw;
  }
  RZGlobalUnlock();
  if (joins.empty()) return;
  for (int32_t i = 0; i < AUnits->GetCount(); ++i) AUnits->GetItem(i)->BeginUpdate();
  auto lower = [&] {
    for (int32_t i = 0; i < AUnits->GetCount(); ++i) AUnits->GetItem(i)->EndUpdate();
  };
  try {
    for (const auto& [pin, dispatcher] : joins) pin->DisconnectFromState(dispatcher.Get());
  } catch (...) {
    lower();
    throw;
  }
  lower();
}

} // namespace

void TRZERootGraph::SerializationRead(IReader* AReader) {
  AReader->ReadArray({"Units"}, [&](IArrayReader* A) {
    if (!A->HasMore()) return;
    A->ReadObject([&](IReader* U) {
      std::unordered_set<TComponent*> unitRoots;
      for (int32_t i = 0; i < FSubGraphs->GetCount(); ++i)
        if (auto* sub = dynamic_cast<TRZEGraph*>(FSubGraphs->GetItem(i).Get()); sub && sub->GetEditRoot())
          unitRoots.insert(sub->GetEditRoot());
      if (!unitRoots.empty()) LeaveUnitStates(unitRoots, FSubGraphs.Get());
      TRZEGraph::SerializationRead(U);
      // The root's items joined their stored wires to the pins of the units
      // as they stand; the units are read anew below, their pins with them.
      // The wires a root pin stores (its source and state pins name their
      // peers) are joined again to the new pins, and the labels of the old
      // ones hand their places on to the new ones.
      struct TUnitWire {
        Ref<TRZBasicPin> Pin;
        String Peer;
      };
      std::vector<TUnitWire> unitWires;
      TComponent* root = GetEditRoot();
      if (root && !unitRoots.empty()) {
        for (int32_t i = 0; i < FMainAllPins.GetCount(); ++i) {
          TRZBasicPin* pin = FMainAllPins.GetItem(i)->GetPin();
          if (!pin || pin->GetRoot() != root || (pin->GetPinType() != ptSource && pin->GetPinType() != ptState))
            continue;
          for (int32_t k = 0; k < pin->GetConnectedCount(); ++k)
            if (TRZBasicPin* peer = pin->GetConnectedPin(k); peer && unitRoots.contains(peer->GetRoot()))
              unitWires.push_back({Ref<TRZBasicPin>(pin), RZGetPinLinkName(peer, root)});
        }
        for (int32_t i = 0; i < FProxiesList.GetCountLabels(); ++i) {
          TRZEProxiLabel* label = FProxiesList.GetLabel(i);
          TRZBasicPin* remote = label->GetRemotePin() ? label->GetRemotePin()->GetPin() : nullptr;
          if (remote && unitRoots.contains(remote->GetRoot()))
            FStoredLabelPositions[label->GetName()] = label->GetPosition();
        }
      }
      for (int32_t i = 0; i < FSubGraphs->GetCount(); ++i) {
        Ref<IRZEGraph> sub = FSubGraphs->GetItem(i);
        sub->ClearDiagram();
        sub->DoGraphRemove();
      }
      FSubGraphs->Clear();
      FUnreadSubGraphs.clear();
      U->ReadArray({"Sub Graphs"}, [&](IArrayReader* S) {
        while (S->HasMore())
          S->ReadObject([&](IReader* G) {
            String type, name;
            if (!G->ReadString("Type", type) || !G->ReadString("Name", name)) return;
            TRZEGraphFactoryFunc factory;
            Ref<IRZEGraph> graph;
            TPinlaceRootFactory::GetClass(type, [&](const TRZEGraphFactoryFunc& AFunc) { factory = AFunc; });
            if (factory) graph = factory();
            auto* made = dynamic_cast<TRZEGraph*>(graph.Get());
            if (!made) {
              ReportError(Format("The sub-graph '%s' of the unknown type '%s' is kept as read", {name, type}));
              FUnreadSubGraphs.push_back(G->Element());
              return;
            }
            // The unit made here has a name of its own making (Form1, Form2,
            // ... for a form): it takes the stored one, which its own box's
            // item and the other units' wires name it by.
            TComponent* root = made->GetEditRoot();
            if (root && !name.empty() && root->Name() != name) {
              try {
                root->SetName(name);
              } catch (const Exception& e) {
                ReportError(Format("The sub-graph '%s' keeps the name '%s': %s", {name, root->Name(), e.Message()}));
              }
            }
            // The unit runs as the diagram it belongs to: its components
            // are made for the mode the diagram is read in.
            TakeMode(made, FMode);
            made->SerializationRead(G);
          });
      });
      for (const TUnitWire& w : unitWires) {
        if (!w.Pin->IsRegistered()) continue;
        TRZBasicPin* peer = RZFindPinByLinkName(w.Peer, root);
        // A single sink joined meanwhile keeps its wire, as a read leaves it.
        if (!peer || w.Pin->IsConnectedTo(peer) ||
            (peer->GetPinType() == ptSink && peer->IsConnected()))
          continue;
        w.Pin->Connect(peer);
      }
    });
  });
}

} // namespace Korvane
