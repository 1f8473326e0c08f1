/*
 * Draws the outlines of wires and partly rounded boxes, names an object by its path through an
 * owner's published properties, and finds an object from such a path. RZEGetPropertyName runs one
 * TNameSearch depth first; the levels of that search share its visited set and its prefix flag,
 * and the path is put together from the target outwards as the calls return. RZEGetObjectProp goes
 * the other way, taking one leading part off a dotted path per call and handing the rest to
 * itself. The placement elements at the end answer which boxes feed which, and which element
 * stands for a box.
 */
#include "RZEditorUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "System.Published.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEPlacementElement)
KV_CLASS_IMPL(TRZEPlacementElements)

CXGraphicsPath GetBezierPath(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool AIsLeftSide) {
  // Ends less than 5 units apart, counted as horizontal plus vertical distance, get a straight
  // line, since the control points below lie at least 120 units out and would draw a large loop
  // for a tiny wire.
  CXGraphicsPath path(TCXGraphicsPath::Create());
  auto f = [](int32_t v) { return static_cast<float>(v); };
  if (std::abs(X1 - X2) + std::abs(Y1 - Y2) < 5) {
    path->AddLine(f(X1), f(Y1), f(X2), f(Y2));
    return path;
  }
  // The control points move out with the horizontal distance. From X1 = 100 to X2 = 420, s is 320
  // / 16 + 120 = 140, so they stand at X 240 and 280, or at -40 and 560 with AIsLeftSide. Both lie
  // 20 above their ends, so a level wire still bows upwards.
  int32_t s = std::abs(X1 - X2) / 16 + 120;
  int32_t sign = AIsLeftSide ? -1 : 1;
  path->AddBezier({f(X1), f(Y1)}, {f(X1 + sign * s), f(Y1 - 20)}, {f(X2 - sign * s), f(Y2 - 20)}, {f(X2), f(Y2)});
  return path;
}

// Rounds the two top corners and leaves the bottom edge straight at AHeight. Just the width of
// ABaseRect is read: the figure starts at 0, 0 wherever the rectangle stands.
CXGraphicsPath GetBottomClippedRoundedRect(const TCXRectF& ABaseRect, float ARadius, float AHeight) {
  CXGraphicsPath path(TCXGraphicsPath::Create());
  float d = ARadius * 2, w = ABaseRect.Width;
  path->AddArc(0, 0, d, d, 180, 90);
  path->AddArc(w - d, 0, d, d, 270, 90);
  path->AddLine(w, AHeight, 0, AHeight);
  path->CloseFigure();
  return path;
}

// Square corners on the left, rounded ones on the right. The left edge is drawn upwards so that
// the arcs follow clockwise and the path joins them with straight edges; another order would cross
// the figure.
CXGraphicsPath GetLeftClippedRoundedRect(const TCXRectF& ABaseRect, float ARadius, float) {
  CXGraphicsPath path(TCXGraphicsPath::Create());
  float d = ARadius * 2;
  const TCXRectF& r = ABaseRect;
  path->AddLine(r.X, r.Y + r.Height, r.X, r.Y);
  path->AddArc(r.X + r.Width - d, r.Y, d, d, 270, 90);
  path->AddArc(r.X + r.Width - d, r.Y + r.Height - d, d, d, 0, 90);
  path->CloseFigure();
  return path;
}

// The mirror of the left-clipped shape: the right edge is drawn downwards, then the bottom left
// and top left arcs, still clockwise.
CXGraphicsPath GetRightClippedRoundedRect(const TCXRectF& ABaseRect, float ARadius, float) {
  CXGraphicsPath path(TCXGraphicsPath::Create());
  float d = ARadius * 2;
  const TCXRectF& r = ABaseRect;
  path->AddLine(r.X + r.Width, r.Y, r.X + r.Width, r.Y + r.Height);
  path->AddArc(r.X, r.Y + r.Height - d, d, d, 90, 90);
  path->AddArc(r.X, r.Y, d, d, 180, 90);
  path->CloseFigure();
  return path;
}

namespace {
bool IsClassProperty(const TPublishedProperty* AProperty) {
  return AProperty && AProperty->PropType() && AProperty->PropType()->Kind() == tkClass && AProperty->IsReadable();
}

TObject* ReadObject(const TPublishedProperty* AProperty, TObject* AInstance) {
  TValue v = AProperty->GetValue(AInstance);
  return v.IsEmpty() ? nullptr : v.AsObject();
}

// The exact name comparison matters because AName may be a path already joined from several parts:
// a dotted path equals no property name, so the attribute counts just for a direct property of
// AObject.
bool HasIgnoreNamePath(TObject* AObject, const String& AName) {
  const TPublishedProperty* p = FindPublishedProperty(AObject->ClassType(), AName);
  return p && p->Name() == AName && p->HasAttribute(IgnoreNamePath::ClassInfo(), false);
}

// State of one search; make a new one for each, since the visited set and AddParent are not reset.
struct TNameSearch {
  TPersistent* Target;
  bool DisplayName;
  TProc<TObject*> OnChange;
  // Objects already entered. Published properties can refer back to their holders, and without
  // this the recursion would not end.
  std::set<TObject*> Visited;
  // Once false it stays false: the levels further out then pass the inner path on without putting
  // their own names in front.
  bool AddParent = true;

  // Called just for items on the path that was found, so a failed branch subscribes to nothing.
  // Item 2 of Pins reads "Pins[2]", or in display mode "Pins.Out" when its display name is Out. An
  // item with its own path name, or whose class carries IgnoreNamePath, starts the path itself.
  String ItemName(const String& APropName, TObject* AItem, int32_t AIndex) {
    if (DisplayName) {
      Ref<INamedPathItem> path;
      if (Supports(AItem, path)) {
        AddParent = false;
        Subscribe(AItem);
        return path->GetDisplayPathName();
      }
      Ref<INamedItem> named;
      if (Supports(AItem, named)) {
        Subscribe(AItem);
        Ref<IClassTypeInfo> info = GetClassTypeInfo(AItem->ClassType());
        if (info && info->HasClassAttribute(IgnoreNamePath::ClassInfo(), true)) {
          AddParent = false;
          return named->GetDisplayName();
        }
        return APropName + "." + named->GetDisplayName();
      }
    }
    return APropName + "[" + IntToStr(AIndex) + "]";
  }

  void Subscribe(TObject* AItem) {
    if (!OnChange) return;
    Ref<INamedItem> named;
    if (Supports(AItem, named)) {
      // The callback is copied because the subscription outlives this search object; capturing the
      // search would leave it dangling.
      TProc<TObject*> proc = OnChange;
      named->SubscribeNameChange([proc, AItem] { proc(AItem); });
    }
  }

  bool Search(TObject* AObject, String& AName) {
    if (!AObject || !Visited.insert(AObject).second) return false;
    // An exception from a getter ends the search of this object alone: the level above sees false
    // and goes on with its next property.
    try {
      for (const TPublishedProperty* prop : GetPublishedProperties(AObject->ClassType())) {
        if (!IsClassProperty(prop)) continue;
        TObject* p = ReadObject(prop, AObject);
        if (!p) continue;
        const String& name = prop->Name();
        // Compared before the kind of object is looked at, so a component or a whole collection
        // can be the target although a component is never entered.
        if (p == Target) {
          AName = name;
          return true;
        }
        if (auto* collection = dynamic_cast<TCollection*>(p)) {
          for (int32_t i = 0; i < collection->Count(); ++i) {
            TCollectionItem* item = collection->Items(i);
            if (item == Target) {
              AName = name + "[" + IntToStr(i) + "]";
              return true;
            }
            String inner;
            if (Search(item, inner)) {
              AName = AddParent ? name + "[" + IntToStr(i) + "]." + inner : inner;
              return true;
            }
          }
        } else if (auto* pc = dynamic_cast<TPersistentCollection*>(p)) {
          for (int32_t i = 0; i < pc->GetCount(); ++i) {
            TLockPersistent* item = pc->GetItem(i);
            if (item == Target) {
              AName = ItemName(name, item, i);
              return true;
            }
            String inner;
            if (Search(item, inner)) {
              // With the attribute on the found property, its bare name becomes the whole path.
              // Otherwise the item's name goes in front, and ItemName may itself stop the levels
              // further out.
              if (AddParent && HasIgnoreNamePath(item, inner)) AddParent = false;
              else if (AddParent) inner = ItemName(name, item, i) + "." + inner;
              AName = inner;
              return true;
            }
          }
        } else if (dynamic_cast<TPersistent*>(p) && !dynamic_cast<TComponent*>(p)) {
          // Components are left out of the descent, which keeps the search from wandering through
          // references into other components. A target Font inside property Title gives
          // "Title.Font".
          String inner;
          if (Search(p, inner)) {
            if (AddParent && HasIgnoreNamePath(p, inner)) AddParent = false;
            else if (AddParent) inner = name + "." + inner;
            AName = inner;
            return true;
          }
        }
      }
    } catch (...) {
    }
    return false;
  }
};

// The whole trimmed text has to be a number: " 7 " gives 7, while "7a" and an empty text give
// AOtherwise.
int32_t IndexOrMinus(const String& AText, int32_t AOtherwise) {
  String t = Trim(AText);
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || !end || *end != 0) return AOtherwise;
  // A number beyond 32 bits stays beyond every collection instead of wrapping onto an item.
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Item AIndex of a collection object (nil outside the collection or for another object).
TObject* CollectionItem(TObject* AObject, int32_t AIndex, bool& AIsCollection) {
  // The flag tells the two nil results apart: true means the index is outside the collection,
  // false that AObject is no collection or is nil.
  AIsCollection = true;
  if (auto* c = dynamic_cast<TCollection*>(AObject))
    return AIndex >= 0 && AIndex < c->Count() ? c->Items(AIndex) : nullptr;
  if (auto* pc = dynamic_cast<TPersistentCollection*>(AObject))
    return AIndex >= 0 && AIndex < pc->GetCount() ? pc->GetItem(AIndex) : nullptr;
  AIsCollection = false;
  return nullptr;
}

// Raises for an unknown name. In a leading part of a dotted path that reaches the caller of
// RZEGetObjectProp; in the last part it is caught there.
TObject* ObjectProperty(TObject* AInstance, const String& AName) {
  const TPublishedProperty* prop = FindPublishedProperty(AInstance->ClassType(), AName);
  if (!prop) throw EPropertyError("Unknown property: \"" + AName + "\"");
  return ReadObject(prop, AInstance);
}
} // namespace

bool RZEGetPropertyName(TPersistent* AOwner, TPersistent* AProperty, bool ADisplayName,
                        const TProc<TObject*>& AOnChangeNotify, String& AName) {
  // The owner itself is not compared with the target, so it is found just where some property
  // leads back to it. AName stays empty when the result is false.
  TNameSearch search{AProperty, ADisplayName, AOnChangeNotify, {}, true};
  AName.clear();
  return search.Search(AOwner, AName);
}

TObject* RZEGetObjectProp(TObject* AInstance, const String& APropName) {
  if (!AInstance) return nullptr;
  size_t dot = APropName.find('.');
  if (dot != String::npos) {
    String head = APropName.substr(0, dot), rest = APropName.substr(dot + 1);
    int32_t index = -1;
    bool hasIndex = false;
    if (size_t lb = head.find('['); lb != String::npos) {
      size_t rb = head.find(']', lb);
      index = IndexOrMinus(head.substr(lb + 1, rb == String::npos ? String::npos : rb - lb - 1), -1);
      head = head.substr(0, lb);
      hasIndex = true;
    }
    TObject* object = ObjectProperty(AInstance, head);
    if (!object) return nullptr;
    // An index on something that is no collection is ignored and the object itself is kept; one
    // outside a collection ends the lookup with nil.
    if (hasIndex) {
      bool isCollection;
      TObject* item = CollectionItem(object, index, isCollection);
      if (isCollection) {
        if (!item) return nullptr;
        object = item;
      }
    }
    // Brings the spellings of an item selector to one form. For "Pins.Items._3.Name" the head is
    // Pins and the rest becomes "_3.Name"; below, the selector "3" picks item 3 and "Name" is
    // looked up on it. "*._3" and "_Item3" come to the same item.
    if (rest.rfind("Items._", 0) == 0) rest = rest.substr(6);
    else if (rest.rfind("*._", 0) == 0) rest = rest.substr(2);
    if (rest.rfind("_Item", 0) == 0 || rest.rfind("_", 0) == 0) {
      size_t prefix = rest.rfind("_Item", 0) == 0 ? 5 : 1;
      size_t next = rest.find('.');
      String selector = rest.substr(prefix, next == String::npos ? String::npos : next - prefix);
      rest = next == String::npos ? String() : rest.substr(next + 1);
      int32_t n = IndexOrMinus(selector, -1);
      if (n >= 0) {
        bool isCollection;
        TObject* item = CollectionItem(object, n, isCollection);
        if (isCollection && !item) return nullptr; // outside the collection
        if (item) object = item;
      }
    }
    if (!rest.empty()) return RZEGetObjectProp(object, rest);
    return object;
  }
  // The last part falls back differently from the leading ones: an index outside the collection,
  // or an exception, gives AInstance instead of nil. Callers cannot take a non-nil result as proof
  // that the name exists.
  try {
    bool isCollection;
    if (dynamic_cast<TCollection*>(AInstance)) {
      if (size_t lb = APropName.find('['); lb != String::npos) {
        size_t rb = APropName.find(']', lb);
        TObject* item = CollectionItem(AInstance, IndexOrMinus(APropName.substr(lb + 1, rb - lb - 1), -1), isCollection);
        return item ? item : AInstance;
      }
      if (APropName.rfind("_", 0) == 0) {
        // Without a readable number the first item is meant, so "_" gives item 0, whereas
        // unreadable brackets give the collection itself.
        TObject* item = CollectionItem(AInstance, IndexOrMinus(APropName.substr(1), 0), isCollection);
        return item ? item : AInstance;
      }
    }
    if (auto* pc = dynamic_cast<TPersistentCollection*>(AInstance)) {
      if (size_t lb = APropName.find('['); lb != String::npos) {
        size_t rb = APropName.find(']', lb);
        TObject* item = CollectionItem(AInstance, IndexOrMinus(APropName.substr(lb + 1, rb - lb - 1), -1), isCollection);
        return item ? item : AInstance;
      }
      if (APropName.rfind("_Item", 0) == 0 || APropName.rfind("_", 0) == 0) {
        size_t prefix = APropName.rfind("_Item", 0) == 0 ? 5 : 1;
        TObject* item = CollectionItem(AInstance, IndexOrMinus(APropName.substr(prefix), 0), isCollection);
        return item ? item : AInstance;
      }
      // Lets the display names written by ItemName be read back: "Pins.Out" arrives here as "Out"
      // on the collection. The first of several equal names wins, and without a match the text is
      // tried as a property.
      for (int32_t i = 0; i < pc->GetCount(); ++i) {
        Ref<INamedItem> named;
        if (Supports(pc->GetItem(i), named) && named->GetDisplayName() == APropName) return pc->GetItem(i);
      }
    }
    if (size_t lb = APropName.find('['); lb != String::npos) {
      size_t rb = APropName.find(']', lb);
      TObject* collection = ObjectProperty(AInstance, APropName.substr(0, lb));
      TObject* item =
          CollectionItem(collection, IndexOrMinus(APropName.substr(lb + 1, rb == String::npos ? String::npos : rb - lb - 1), -1),
                         isCollection);
      return item ? item : AInstance;
    }
    return ObjectProperty(AInstance, APropName);
  } catch (...) {
    return AInstance;
  }
}

// Directed: a wire counts from a source or dispatcher pin here to a pin of AOther that is not a
// source. One such wire is enough, and a missing element on either side gives false.
bool TRZEPlacementElement::IsOutputConnectedTo(const Ref<IRZEPlacementElement>& AOther) {
  if (!AOther || !FElement || !AOther->GetElement()) return false;
  for (TRZEPinProxyPoint* mine : *FElement->GetAllPins()) {
    TRZPinType t = mine->GetPinType();
    if (t != ptSource && t != ptDispatcher) continue;
    for (TRZEPinProxyPoint* other : *AOther->GetElement()->GetAllPins())
      if (other->GetPinType() != ptSource && mine->IsConnectedTo(other)) return true;
  }
  return false;
}

// Matches by identity, first in list order, and gives nil when no element holds AComponent.
Ref<IRZEPlacementElement> TRZEPlacementElements::GetElement(TRZEBasicProxi* AComponent) {
  for (const auto& e : FItems)
    if (e->GetElement() == AComponent) return e;
  return nullptr;
}

} // namespace Korvane
