// Points, sizes and the value lists of the GDI+ property objects (points,
// colours, blends, interpolation colours, single arrays), and the colour item
// collections with automatic colour choice. Part of KVGDIPlusProperties.h,
// whose opening comment holds the rules every property object keeps.
//
// Lists store themselves as defined properties ("Points", "Colors", "Blends",
// "Values"), written only when not empty. A stored count is checked against
// the bytes left before anything is sized by it, and a list holding more
// entries than its count is refused.
#pragma once

#include <vector>

#include "Canvexa.h"
#include "Korvane.Types.h"
#include "System.UITypes.h"

namespace Korvane {

enum TKVGPLinerGradientBrushMode : uint8_t {
  lmHorizontal, lmVertical, lmForwardDiagonal, lmBackwardDiagonal, lmPoints
};
enum TKVGPBlendShapeType : uint8_t { bstNone, bstTriangular, bstBell };

// ---------------------------------------------------------------------------
// Points and sizes

class TKVGPPoint : public TLockPersistent {
  KV_CLASS(TKVGPPoint, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  float GetX() const { return FPoint.X; }
  void SetX(float AValue);
  float GetY();
  void SetY(float AValue);
  TPointF Point() { return FLock->GetAccess()->Getter(FPoint); }

protected:
  TPointF FPoint;
};

class TKVGPCenterPoint : public TKVGPPoint {
  KV_CLASS(TKVGPCenterPoint, TKVGPPoint)
public:
  using TKVGPPoint::TKVGPPoint;
  bool AutoCenter() const { return FAutoCenter; }
  void SetAutoCenter(bool AValue);

private:
  bool FAutoCenter = true;
};

class TKVGPSize : public TLockPersistent {
  KV_CLASS(TKVGPSize, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  float GetWidth();
  void SetWidth(float AValue);
  float GetHeight();
  void SetHeight(float AValue);
  TCXSizeF Size() { return FLock->GetAccess()->Getter(FSize); }

private:
  TCXSizeF FSize;
};

// ---------------------------------------------------------------------------
// Lists

// The shared body of the list objects: a dynamic array, batch updates (the
// lock persistent's update counter) and the stored form. Entries are written
// and read by the descendant (WriteEntry/ReadEntry). The descendants' members
// are defined in KVGDIPlusProperties.cpp, the one unit that instantiates it.
template <class T> class TKVGPList : public TLockPersistent {
  KV_CLASS_INLINE(TKVGPList, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // No locking, no notification; the index is the caller's to check.
  T GetItem(int32_t AIndex) const { return FItems[static_cast<size_t>(AIndex)]; }
  const std::vector<T>& Items() const { return FItems; }
  // An empty list is left as it is, untold.
  void Clear() {
    {
      Ref<ILockSection> section = FLock->WriteLock();
      if (FItems.empty()) return;
      FItems.clear();
    }
    NotifyProp();
  }
  // From an object of the same class: the array, under the write lock.
  void Assign(TPersistent* Source) override {
    auto* other = dynamic_cast<TKVGPList<T>*>(Source);
    if (!other || Source->ClassType() != ClassType()) {
      inherited::Assign(Source);
      return;
    }
    if (other == this) return;
    {
      Ref<ILockSection> section = FLock->WriteLock();
      FItems = other->FItems;
    }
    NotifyProp();
  }

protected:
  void AddItem(const T& AValue) {
    {
      Ref<ILockSection> section = FLock->WriteLock();
      FItems.push_back(AValue);
    }
    NotifyProp();
  }
  // The stored form under AName: a list of the count and the entries.
  void DefineList(TFiler* AFiler, const String& AName);
  virtual void WriteEntry(TWriter* AWriter, const T& AValue) = 0;
  virtual void ReadEntry(TReader* AReader, T& AValue) = 0;

  std::vector<T> FItems;

private:
  void WriteList(TWriter* AWriter);
  void ReadList(TReader* AReader);
};

class TKVGPPoints : public TKVGPList<TPointF> {
  KV_CLASS(TKVGPPoints, TKVGPList<TPointF>)
public:
  using TKVGPList::TKVGPList;
  void Add(float AX, float AY);
  void SetItem(int32_t AIndex, TPointF AValue);
  void DefineProperties(TFiler* AFiler) override;

protected:
  void WriteEntry(TWriter* AWriter, const TPointF& AValue) override;
  void ReadEntry(TReader* AReader, TPointF& AValue) override;
};

class TKVGPColors : public TKVGPList<TAlphaColor> {
  KV_CLASS(TKVGPColors, TKVGPList<TAlphaColor>)
public:
  using TKVGPList::TKVGPList;
  void Add(TAlphaColor AColor);
  void SetItem(int32_t AIndex, TAlphaColor AValue);
  void DefineProperties(TFiler* AFiler) override;

protected:
  void WriteEntry(TWriter* AWriter, const TAlphaColor& AValue) override;
  void ReadEntry(TReader* AReader, TAlphaColor& AValue) override;
};

// One entry of a blend: the position along the gradient and the factor there.
struct TKVGPBlendEntry {
  float Position = 0;
  float Value = 0;
};

class TKVGPBlends : public TKVGPList<TKVGPBlendEntry> {
  KV_CLASS(TKVGPBlends, TKVGPList<TKVGPBlendEntry>)
public:
  using TKVGPList::TKVGPList;
  void Add(const TKVGPBlendEntry& ABlend);
  void Add(float APosition, float AValue);
  void SetItem(int32_t AIndex, const TKVGPBlendEntry& AValue);
  void DefineProperties(TFiler* AFiler) override;
  // The factors and positions as Canvexa takes them.
  TCXBlend ToBlend() const;

protected:
  void WriteEntry(TWriter* AWriter, const TKVGPBlendEntry& AValue) override;
  void ReadEntry(TReader* AReader, TKVGPBlendEntry& AValue) override;
};

class TKVGPInterpolationColors : public TKVGPList<TCXInterpolationColor> {
  KV_CLASS(TKVGPInterpolationColors, TKVGPList<TCXInterpolationColor>)
public:
  using TKVGPList::TKVGPList;
  void Add(TAlphaColor AColor, float APosition);
  void SetItem(int32_t AIndex, const TCXInterpolationColor& AValue);
  void DefineProperties(TFiler* AFiler) override;
  // Sets the colours on a gradient brush.
  void ApplyTo(TCXGradientBrush& ABrush) const;

protected:
  // A colour, then its position, not nested.
  void WriteEntry(TWriter* AWriter, const TCXInterpolationColor& AValue) override;
  void ReadEntry(TReader* AReader, TCXInterpolationColor& AValue) override;
};

// Single values, never negative: set, added and read values below 0, and
// NaN, are stored as 0.
class TKVGPSingleArray : public TKVGPList<float> {
  KV_CLASS(TKVGPSingleArray, TKVGPList<float>)
public:
  using TKVGPList::TKVGPList;
  // Store the value limited (negative values as 0) and notify when it changed.
  virtual void SetItem(int32_t AIndex, float AValue);
  virtual void Add(float AValue);
  void DefineProperties(TFiler* AFiler) override;

protected:
  virtual float Limit(float AValue) const { return AValue >= 0 ? AValue : 0.0f; }
  void WriteEntry(TWriter* AWriter, const float& AValue) override;
  void ReadEntry(TReader* AReader, float& AValue) override;
};

// Dash and gap lengths of a custom dash.
class TKVGPCustomDash : public TKVGPSingleArray {
  KV_CLASS(TKVGPCustomDash, TKVGPSingleArray)
public:
  using TKVGPSingleArray::TKVGPSingleArray;
};

// Compound line positions, within [0, 1] (values above 1 are stored as 1).
class TKVGPPenCompound : public TKVGPSingleArray {
  KV_CLASS(TKVGPPenCompound, TKVGPSingleArray)
public:
  using TKVGPSingleArray::TKVGPSingleArray;

protected:
  float Limit(float AValue) const override { return TKVGPSingleArray::Limit(AValue > 1 ? 1.0f : AValue); }
};

// ---------------------------------------------------------------------------
// Colour lists

class TKVGPColorItem : public TLockCollectionItem {
  KV_CLASS(TKVGPColorItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  TAlphaColor Color() const { return FColor; }
  // Calls the collection's change closure when the colour changes (within a
  // batch of the collection, its end does).
  void SetColor(TAlphaColor AValue);
  // From another colour item: its colour.
  void Assign(TPersistent* Source) override;

private:
  friend class TKVGPColorItemsBase;
  TAlphaColor FColor = 0;
};

// What every colour item collection shares: the change closure and the palette.
class TKVGPColorItemsBase {
public:
  TKVGPColorItemsBase(const TProc<>& AOnChange, std::vector<TAlphaColor> APalette)
      : FOnChange(AOnChange), FPalette(std::move(APalette)) {}
  virtual ~TKVGPColorItemsBase() = default;
  const TProc<>& OnChange() const { return FOnChange; }
  const std::vector<TAlphaColor>& Palette() const { return FPalette; }

protected:
  // The palette colour for a new item (left out of the count), set directly.
  void ChooseColor(TCollection* ACollection, TCollectionItem* AItem);
  void Changed() {
    if (FOnChange) FOnChange();
  }
  TProc<> FOnChange;
  std::vector<TAlphaColor> FPalette;
};

template <class T> class TKVGPBasicColorItems : public TTypedCollection<T>, public TKVGPColorItemsBase {
  KV_CLASS_INLINE(TKVGPBasicColorItems, TTypedCollection<T>)
public:
  explicit TKVGPBasicColorItems(TPersistent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                const TProc<>& AOnChange = nullptr, std::vector<TAlphaColor> APalette = {})
      : TTypedCollection<T>(AOwner, ALock), TKVGPColorItemsBase(AOnChange, std::move(APalette)) {}

protected:
  void Update(TCollectionItem* Item) override {
    TTypedCollection<T>::Update(Item);
    Changed();
  }
  // A new item's colour is written untold; its creation tells the owner (and
  // the collection's update that follows, again).
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    TTypedCollection<T>::Notify(Item, Action);
    if (Action == cnAdded) {
      ChooseColor(this, Item);
      Changed();
    }
  }
};

class TKVGPColorItems : public TKVGPBasicColorItems<TKVGPColorItem> {
  KV_CLASS(TKVGPColorItems, TKVGPBasicColorItems<TKVGPColorItem>)
public:
  using TKVGPBasicColorItems::TKVGPBasicColorItems;
};

// ---------------------------------------------------------------------------

template <class T> void TKVGPList<T>::DefineList(TFiler* AFiler, const String& AName) {
  AFiler->DefineProperty(
      AName, [this](TReader* AReader) { ReadList(AReader); }, [this](TWriter* AWriter) { WriteList(AWriter); },
      !FItems.empty());
}

template <class T> void TKVGPList<T>::WriteList(TWriter* AWriter) {
  Ref<ILockSection> section = FLock->ReadLock();
  AWriter->WriteListBegin();
  AWriter->WriteInteger(static_cast<int32_t>(FItems.size()));
  for (const T& item : FItems) WriteEntry(AWriter, item);
  AWriter->WriteListEnd();
}

// The stored count sizes the array only once it is known to fit in the bytes
// left (every entry takes at least one); more entries than the count are refused.
template <class T> void TKVGPList<T>::ReadList(TReader* AReader) {
  try {
    Ref<ILockSection> section = FLock->WriteLock();
    AReader->ReadListBegin();
    const int64_t at = AReader->Offset();
    const int64_t count = AReader->ReadInteger();
    const int64_t left = AReader->Stream()->Size() - AReader->Stream()->Position();
    if (count < 0 || count > left)
      throw EReadError(Format("List count %d at offset %d does not fit in the data", {count, at}));
    std::vector<T> items(static_cast<size_t>(count));
    size_t i = 0;
    while (!AReader->EndOfList()) {
      if (i == items.size())
        throw EReadError(Format("List at offset %d holds more than its count of %d entries", {at, count}));
      ReadEntry(AReader, items[i++]);
    }
    AReader->ReadListEnd();
    FItems = std::move(items);
  } catch (...) {
    NotifyProp();
    throw;
  }
  NotifyProp();
}

} // namespace Korvane
