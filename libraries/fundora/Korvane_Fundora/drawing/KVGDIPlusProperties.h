// The persistent GDI+ property objects that visual components publish
// (brushes, pens, fonts, gradients, images, point, colour and value lists,
// colour lists with automatic colour choice), and the 3D drawing and diamond
// shape functions displays draw raised frames, arcs and glosses with.
//
// Rules kept here:
// - Every object shares its owner's lock; setters store through the lock's
//   setter and, on a change, run NotifyProp, which ends in the owner's change
//   closure. Object-valued properties are never replaced: setting one assigns
//   into the existing object.
// - The brush keeps the CXBrush and the pen the CXPen it built until the next
//   change notification of the object (any own property, any sub-object, any
//   batch end); the cache is not keyed by the rectangle asked for.
// - Lists store themselves as defined properties ("Points", "Colors",
//   "Blends", "Values"; the image as "Data", png), written only when not empty.
//   A stored count is checked against the bytes left before anything is sized
//   by it, and a list holding more entries than its count is refused.
#pragma once

#include <vector>

#include "Canvexa.h"
#include "Korvane.Types.h"
#include "System.UITypes.h"

namespace Korvane {

// Font styles as a set (bit i = member i, the GDI+ style bits).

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
// and read by the descendant (WriteEntry/ReadEntry).
template <class T> class TKVGPList : public TLockPersistent {
  KV_CLASS_INLINE(TKVGPList, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // No locking, no notification; the index is the caller's to check.
  T GetItem(int32_t AIndex) const { return FItems[static_cast<size_t>(AIndex)]; }
  const std::vector<T>& Items() const { return FItems; }
  void Clear() {
    {
      Ref<ILockSection> section = FLock->WriteLock();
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
  void Add(float AX, float AY) { AddItem(TPointF{AX, AY}); }
  void SetItem(int32_t AIndex, TPointF AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
  void DefineProperties(TFiler* AFiler) override { DefineList(AFiler, "Points"); }

protected:
  void WriteEntry(TWriter* AWriter, const TPointF& AValue) override;
  void ReadEntry(TReader* AReader, TPointF& AValue) override;
};

class TKVGPColors : public TKVGPList<TAlphaColor> {
  KV_CLASS(TKVGPColors, TKVGPList<TAlphaColor>)
public:
  using TKVGPList::TKVGPList;
  void Add(TAlphaColor AColor) { AddItem(AColor); }
  void SetItem(int32_t AIndex, TAlphaColor AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
  void DefineProperties(TFiler* AFiler) override { DefineList(AFiler, "Colors"); }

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
  void Add(const TKVGPBlendEntry& ABlend) { AddItem(ABlend); }
  void Add(float APosition, float AValue) { AddItem(TKVGPBlendEntry{APosition, AValue}); }
  void SetItem(int32_t AIndex, const TKVGPBlendEntry& AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
  void DefineProperties(TFiler* AFiler) override { DefineList(AFiler, "Blends"); }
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
  void Add(TAlphaColor AColor, float APosition) { AddItem(TCXInterpolationColor{AColor, APosition}); }
  void SetItem(int32_t AIndex, const TCXInterpolationColor& AValue) { FItems[static_cast<size_t>(AIndex)] = AValue; }
  void DefineProperties(TFiler* AFiler) override { DefineList(AFiler, "Colors"); }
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
  // Store the value limited (negative values as 0) and notify.
  virtual void SetItem(int32_t AIndex, float AValue);
  virtual void Add(float AValue);
  void DefineProperties(TFiler* AFiler) override { DefineList(AFiler, "Values"); }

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
// Brush parts

class TKVGPHatch : public TLockPersistent {
  KV_CLASS(TKVGPHatch, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  TAlphaColor ForegroundColor() const { return FForegroundColor; }
  void SetForegroundColor(TAlphaColor AValue);
  TAlphaColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TAlphaColor AValue);
  TCXHatchStyle Style() const { return FStyle; }
  void SetStyle(TCXHatchStyle AValue);

private:
  TAlphaColor FForegroundColor = 0xFFFFFFFF;
  TAlphaColor FBackgroundColor = 0x00000000;
  TCXHatchStyle FStyle = HatchStyleHorizontal;
};

class TKVGPCenterColor : public TLockPersistent {
  KV_CLASS(TKVGPCenterColor, TLockPersistent)
public:
  explicit TKVGPCenterColor(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                            const TProc<>& AOnChange = nullptr);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor AValue);
  TKVGPCenterPoint* Point() const { return FPoint; }
  void SetPoint(TKVGPCenterPoint* AValue) { FPoint->Assign(AValue); }

private:
  TAlphaColor FColor = 0xFFFFFFFF;
  TOwnedMember<TKVGPCenterPoint> FPoint;
};

class TKVGPGradient : public TLockPersistent {
  KV_CLASS(TKVGPGradient, TLockPersistent)
public:
  explicit TKVGPGradient(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                         const TProc<>& AOnChange = nullptr);
  TKVGPPoints* Path() const { return FPath; }
  void SetPath(TKVGPPoints* AValue) { FPath->Assign(AValue); }
  TKVGPColors* Colors() const { return FColors; }
  void SetColors(TKVGPColors* AValue) { FColors->Assign(AValue); }
  TKVGPCenterColor* CenterColor() const { return FCenterColor; }
  void SetCenterColor(TKVGPCenterColor* AValue) { FCenterColor->Assign(AValue); }
  bool GammaCorrection() const { return FGammaCorrection; }
  void SetGammaCorrection(bool AValue);

private:
  TOwnedMember<TKVGPPoints> FPath;
  TOwnedMember<TKVGPColors> FColors;
  TOwnedMember<TKVGPCenterColor> FCenterColor;
  bool FGammaCorrection = false;
};

class TKVGPBlendShape : public TLockPersistent {
  KV_CLASS(TKVGPBlendShape, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  TKVGPBlendShapeType ShapeType() const { return FShapeType; }
  void SetShapeType(TKVGPBlendShapeType AValue);
  float Focus() const { return FFocus; }
  void SetFocus(float AValue);
  float Scale() const { return FScale; }
  void SetScale(float AValue);

private:
  TKVGPBlendShapeType FShapeType = bstNone;
  float FFocus = 0.5f;
  float FScale = 1.0f;
};

class TKVGPBlend : public TLockPersistent {
  KV_CLASS(TKVGPBlend, TLockPersistent)
public:
  explicit TKVGPBlend(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                      const TProc<>& AOnChange = nullptr);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  TKVGPBlends* Blends() const { return FBlends; }
  void SetBlends(TKVGPBlends* AValue) { FBlends->Assign(AValue); }
  TKVGPBlendShape* Shape() const { return FShape; }
  void SetShape(TKVGPBlendShape* AValue) { FShape->Assign(AValue); }
  // The blend and shape on a gradient brush, when enabled.
  void ApplyTo(TCXGradientBrush& ABrush) const;

private:
  bool FEnabled = false;
  TOwnedMember<TKVGPBlends> FBlends;
  TOwnedMember<TKVGPBlendShape> FShape;
};

// ---------------------------------------------------------------------------
// Image

class TKVGPImage : public TLockPersistent {
  KV_CLASS(TKVGPImage, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  CXImage GPImage() { return FLock->GetAccess()->Getter(FImage); }
  void SetGPImage(const CXImage& AValue);
  int32_t Width() const { return FImage ? FImage->GetWidth() : 0; }
  int32_t Height() const { return FImage ? FImage->GetHeight() : 0; }
  bool IsEmpty() const { return !FImage; }
  void Clear();

  // EFOpenError "Cannot open file "%s"." (expanded path) when the file is missing.
  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream* AStream);
  // As png, or in the named format; nothing when empty.
  void SaveToStream(TStream* AStream);
  void SaveToStream(TStream* AStream, const String& AFormat);
  void SaveToFile(const String& AFileName, const String& AFormat);
  // The format is the extension without its dot: none gives "bmp", exactly "jpg" gives "jpeg".
  void SaveToFile(const String& AFileName);
  // The encoders, each as the part of its MIME type after "image/".
  // A new list the caller frees.
  static TStringList* GetFormats();

  void Assign(TPersistent* Source) override;
  void DefineProperties(TFiler* AFiler) override;

private:
  void ReadData(TStream* AStream);
  void WriteData(TStream* AStream);
  CXImage FImage;
};

// ---------------------------------------------------------------------------
// Brush and pen

class TKVGPBrush : public TLockPersistent {
  KV_CLASS(TKVGPBrush, TLockPersistent)
public:
  explicit TKVGPBrush(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                      const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);

  TCXBrushType BrushType() const { return FBrushType; }
  void SetBrushType(TCXBrushType AValue);
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor AValue);
  // The colour and its default, without notification (owners right after creation).
  void SetColorDefault(TAlphaColor AValue);
  TAlphaColor ColorDefault() const { return FColorDefault; }
  TKVGPImage* Texture() const { return FTexture; }
  void SetTexture(TKVGPImage* AValue) { FTexture->Assign(AValue); }
  TKVGPGradient* Gradient() const { return FGradient; }
  void SetGradient(TKVGPGradient* AValue) { FGradient->Assign(AValue); }
  TKVGPHatch* Hatch() const { return FHatch; }
  void SetHatch(TKVGPHatch* AValue) { FHatch->Assign(AValue); }
  TKVGPBlend* Blend() const { return FBlend; }
  void SetBlend(TKVGPBlend* AValue) { FBlend->Assign(AValue); }
  TKVGPInterpolationColors* InterpolationColors() const { return FInterpolationColors; }
  void SetInterpolationColors(TKVGPInterpolationColors* AValue) { FInterpolationColors->Assign(AValue); }
  TCXWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TCXWrapMode AValue);
  TKVGPLinerGradientBrushMode LinearGradientMode() const { return FLinearGradientMode; }
  void SetLinearGradientMode(TKVGPLinerGradientBrushMode AValue);
  float XScale() const { return FXScale; }
  float YScale() const { return FYScale; }

  // The brush for ARect, built on the first request after a change.
  CXBrush GetGPBrush(const TCXRectF& ARect);
  // Drops the built brush (the next request builds it again).
  void ClearCache() { FCache = nullptr; }
  void NotifyProp() override;

private:
  bool IsColorStored() const { return FColor != FColorDefault; }
  CXBrush Build(const TCXRectF& ARect);

  TCXBrushType FBrushType = BrushTypeSolidColor;
  TAlphaColor FColor = 0xFFFFFF00;
  TAlphaColor FColorDefault = 0xFFFFFF00;
  TCXWrapMode FWrapMode = WrapModeClamp;
  TKVGPLinerGradientBrushMode FLinearGradientMode = lmHorizontal;
  float FXScale, FYScale;
  CXBrush FCache;
  TOwnedMember<TKVGPImage> FTexture;
  TOwnedMember<TKVGPGradient> FGradient;
  TOwnedMember<TKVGPHatch> FHatch;
  TOwnedMember<TKVGPBlend> FBlend;
  TOwnedMember<TKVGPInterpolationColors> FInterpolationColors;
};

class TKVGPDashStyle : public TLockPersistent {
  KV_CLASS(TKVGPDashStyle, TLockPersistent)
public:
  explicit TKVGPDashStyle(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                          const TProc<>& AOnChange = nullptr);
  TCXDashStyle Style() const { return FStyle; }
  void SetStyle(TCXDashStyle AValue);
  float Offset() const { return FOffset; }
  void SetOffset(float AValue);
  TKVGPCustomDash* CustomDash() const { return FCustomDash; }
  void SetCustomDash(TKVGPCustomDash* AValue) { FCustomDash->Assign(AValue); }

private:
  TCXDashStyle FStyle = DashStyleSolid;
  float FOffset = 0;
  TOwnedMember<TKVGPCustomDash> FCustomDash;
};

class TKVGPPen : public TLockPersistent {
  KV_CLASS(TKVGPPen, TLockPersistent)
public:
  explicit TKVGPPen(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                    const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);

  TKVGPBrush* Brush() const { return FBrush; }
  void SetBrush(TKVGPBrush* AValue) { FBrush->Assign(AValue); }
  float Width() const { return FWidth; }
  // A width of 0 or below is stored as 0.0001.
  void SetWidth(float AValue);
  TCXPenAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TCXPenAlignment AValue);
  float MiterLimit() const { return FMiterLimit; }
  void SetMiterLimit(float AValue);
  TKVGPDashStyle* DashStyle() const { return FDashStyle; }
  void SetDashStyle(TKVGPDashStyle* AValue) { FDashStyle->Assign(AValue); }
  TCXLineJoin LineJoin() const { return FLineJoin; }
  void SetLineJoin(TCXLineJoin AValue);
  TKVGPPenCompound* Compound() const { return FCompound; }
  void SetCompound(TKVGPPenCompound* AValue) { FCompound->Assign(AValue); }
  float XScale() const { return FXScale; }
  float YScale() const { return FYScale; }

  CXPen GetGPPen(const TCXRectF& ARect) { return GetGPPenInt(ARect, 1); }
  // The pen for ARect, AWidthFactor times as wide, built on the first request after a change.
  CXPen GetGPPenInt(const TCXRectF& ARect, float AWidthFactor);
  void ClearCache() { FCache = nullptr; }
  void NotifyProp() override;

protected:
  float FXScale, FYScale;

private:
  CXPen Build(const TCXRectF& ARect, float AWidthFactor);

  float FWidth = 1;
  TCXPenAlignment FAlignment = PenAlignmentCenter;
  float FMiterLimit = 0;
  TCXLineJoin FLineJoin = LineJoinMiter;
  CXPen FCache;
  TOwnedMember<TKVGPBrush> FBrush;
  TOwnedMember<TKVGPDashStyle> FDashStyle;
  TOwnedMember<TKVGPPenCompound> FCompound;
};

class TKVGPOptionalPen : public TKVGPPen {
  KV_CLASS(TKVGPOptionalPen, TKVGPPen)
public:
  using TKVGPPen::TKVGPPen;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  // The value and its default together.
  void SetEnabledDefault(bool AValue);

private:
  bool IsEnabledStored() const { return FEnabled != FEnabledDefault; }
  bool FEnabled = true;
  bool FEnabledDefault = true;
};

class TKVGPPenCollection;

class TKVGPPenCollectionItem : public TLockCollectionItem {
  KV_CLASS(TKVGPPenCollectionItem, TLockCollectionItem)
public:
  explicit TKVGPPenCollectionItem(TCollection* ACollection = nullptr);
  ~TKVGPPenCollectionItem() override;
  TKVGPPen* Pen() const { return FPen; }
  void SetPen(TKVGPPen* AValue) { FPen->Assign(AValue); }

private:
  TKVGPPen* FPen = nullptr;
};

// Colour chosen for a new item: the palette colour used by the fewest items
// (ties keep the earlier colour; an empty palette gives red).
TAlphaColor KVChooseColor(std::span<const TAlphaColor> APalette, const std::vector<TAlphaColor>& AUsed);

class TKVGPPenCollection : public TTypedCollection<TKVGPPenCollectionItem> {
  KV_CLASS(TKVGPPenCollection, TTypedCollection<TKVGPPenCollectionItem>)
public:
  explicit TKVGPPenCollection(TPersistent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                              const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  const TProc<>& OnChange() const { return FOnChange; }
  float XScale() const { return FXScale; }
  float YScale() const { return FYScale; }
  static const std::vector<TAlphaColor>& PenPalette();

protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  TProc<> FOnChange;
  float FXScale, FYScale;
};

class TKVGPOptionalMultiPen : public TKVGPOptionalPen {
  KV_CLASS(TKVGPOptionalMultiPen, TKVGPOptionalPen)
public:
  explicit TKVGPOptionalMultiPen(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                 const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  TKVGPPenCollection* AdditionalPens() const { return FAdditionalPens; }
  void SetAdditionalPens(TKVGPPenCollection* AValue) { FAdditionalPens->Assign(AValue); }

private:
  bool IsAdditionalPensStored() const { return FAdditionalPens->Count() > 0; }
  TOwnedMember<TKVGPPenCollection> FAdditionalPens;
};

// ---------------------------------------------------------------------------
// Fonts

class TKVGPBasicFont : public TLockPersistent {
  KV_CLASS(TKVGPBasicFont, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  String Name() const { return FName; }
  void SetName(const String& AValue);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles AValue);
  // The style (through the setter) and its default together.
  void SetStyleDefault(TFontStyles AValue);
  // The GDI+ style bits of Style.
  int32_t GPStyle() const { return static_cast<int32_t>(FStyle.ToInt()); }

private:
  bool IsStyleStored() const { return FStyle != FStyleDefault; }
  String FName = "Microsoft Sans Serif";
  TFontStyles FStyle;
  TFontStyles FStyleDefault;
};

class TKVGPSimpleBrushFont : public TKVGPBasicFont {
  KV_CLASS(TKVGPSimpleBrushFont, TKVGPBasicFont)
public:
  explicit TKVGPSimpleBrushFont(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  TKVGPBrush* Brush() const { return FBrush; }
  void SetBrush(TKVGPBrush* AValue) { FBrush->Assign(AValue); }

protected:
  float FXScale, FYScale;

private:
  TOwnedMember<TKVGPBrush> FBrush;
};

class TKVGPSimpleFont : public TKVGPSimpleBrushFont {
  KV_CLASS(TKVGPSimpleFont, TKVGPSimpleBrushFont)
public:
  explicit TKVGPSimpleFont(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                           const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  TKVGPOptionalMultiPen* Pen() const { return FPen; }
  void SetPen(TKVGPOptionalMultiPen* AValue) { FPen->Assign(AValue); }
  void NotifyProp() override;
  // Fills APath with the brush, then outlines it with the pen and each
  // additional pen when the pen is enabled.
  void DrawOnGraphics(TCXGraphics& AGraphics, const TCXGraphicsPath& APath, float AWidthFactor);

private:
  TOwnedMember<TKVGPOptionalMultiPen> FPen;
};

class TKVGPBrushFont : public TKVGPSimpleBrushFont {
  KV_CLASS(TKVGPBrushFont, TKVGPSimpleBrushFont)
public:
  using TKVGPSimpleBrushFont::TKVGPSimpleBrushFont;
  int32_t Size() const { return FSize; }
  void SetSize(int32_t AValue);
  // A new font of Name, Size points and Style on every call.
  CXFont GetGPFont();

private:
  int32_t FSize = 10;
};

class TKVGPFont : public TKVGPSimpleFont {
  KV_CLASS(TKVGPFont, TKVGPSimpleFont)
public:
  using TKVGPSimpleFont::TKVGPSimpleFont;
  int32_t Size() const { return FSize; }
  void SetSize(int32_t AValue);
  CXFont GetGPFont();

private:
  int32_t FSize = 10;
};

class TKVGPOptionalText : public TLockPersistent {
  KV_CLASS(TKVGPOptionalText, TLockPersistent)
public:
  explicit TKVGPOptionalText(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                             const TProc<>& AOnChange = nullptr);
  TKVGPFont* Font() const { return FFont; }
  void SetFont(TKVGPFont* AValue) { FFont->Assign(AValue); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);

private:
  TOwnedMember<TKVGPFont> FFont;
  bool FEnabled = true;
};

// ---------------------------------------------------------------------------
// Colour lists

class TKVGPColorItem : public TLockCollectionItem {
  KV_CLASS(TKVGPColorItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  TAlphaColor Color() const { return FColor; }
  // Calls the collection's change closure when the colour changes.
  void SetColor(TAlphaColor AValue);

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
// 3D drawing. Edges facing up or left take colours near the top colour T,
// edges facing down or right colours near the bottom colour B. Coordinates are
// the surface's units; arc angles are degrees clockwise from +X; angles given
// to the colour functions are radians.

// Red, green and blue each min(255, round(channel x factor)); alpha kept.
TAlphaColor KVDimColor(TAlphaColor AColor, double AFactor);
// The colour at c - 0.095 sin(2 pi c) (limited to [0, 1]) between the two colours.
TAlphaColor KVInterpolateColorF(TAlphaColor AStart, TAlphaColor AEnd, double ACoefficient);
// KVInterpolateColorF at sin(angle + pi/4) / 2 + 0.5.
TAlphaColor KVColorFromAngle(TAlphaColor AStart, TAlphaColor AEnd, double AAngle);
double KVSec(double AValue);
double KVCsc(double AValue);

void KVDrawLine3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, float X1, float Y1, float X2,
                   float Y2, float AWidth, bool AInverted);
void KVDrawFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                    float AWidth);
void KVDrawDiamondFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                           float AWidth);
void KVDrawEllipse3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                      float AWidth);
void KVDrawArc3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                  float AWidth, float AStartAngle, float ASweepAngle);
void KVDrawGlobeEllipse3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom, const TCXRectF& ARect,
                           float AWidth);
void KVDrawRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom,
                             const TCXRectF& ARect, TCXSizeF ACorner, float AWidth);
// Answers the corner size left for an inner shape ((0, 0) when both corner
// dimensions are at least the width).
TCXSizeF KVDrawRoundDiamondFrame3DF(const CXGraphics& AGraphics, TAlphaColor ATop, TAlphaColor ABottom,
                                    const TCXRectF& ARect, TCXSizeF ACorner, float AWidth);

constexpr TAlphaColor KVDefaultGlossHighlight = 0x6EFFFFFF;
void KVGlossRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                         const TCXRectF& ARect);
void KVGlossRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect);
void KVGlossDiamond3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight, const TCXRectF& ARect);
void KVGlossRoundDiamond3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                            const TCXRectF& ARect, TCXSizeF ACorner);
void KVGlossRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight,
                              const TCXRectF& ARect, TCXSizeF ACorner);
void KVGlossRoundRectangle3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect,
                              TCXSizeF ACorner);
void KVGlossEllipse3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, TAlphaColor AHighlight, const TCXRectF& ARect);
void KVGlossEllipse3DF(const CXGraphics& AGraphics, TAlphaColor AGlass, const TCXRectF& ARect);
void KVFillBulb3DF(const CXGraphics& AGraphics, TAlphaColor AColor, const TCXRectF& ARect);

// Diamonds with round corners (a corner dimension of 0.001 or less gives the
// plain four-vertex diamond).
CXGraphicsPath KVCreateRoundDiamondPathF(const TCXRectF& ARect, TCXSizeF ACorner);
void KVDrawRoundDiamondF(const CXGraphics& AGraphics, const CXPen& APen, const TCXRectF& ARect, TCXSizeF ACorner);
void KVDrawRoundDiamondF(const CXGraphics& AGraphics, const CXPen& APen, const CXBrush& ABrush, const TCXRectF& ARect,
                         TCXSizeF ACorner);
void KVFillRoundDiamondF(const CXGraphics& AGraphics, const CXBrush& ABrush, const TCXRectF& ARect, TCXSizeF ACorner);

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
