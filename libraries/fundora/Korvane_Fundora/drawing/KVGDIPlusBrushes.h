// Brush parts (hatch, centre colour, gradient, blend shape, blend), the image
// and the brush. Part of KVGDIPlusProperties.h, whose opening comment holds
// the rules every property object keeps.
//
// The brush keeps the CXBrush it built until the next change notification of
// the object (any own property, any sub-object, any batch end); the cache is
// not keyed by the rectangle asked for. The image stores itself as "Data" (png).
// A blend puts its shape on a gradient only with Focus and Scale within 0..1
// (GDI+ refuses others); the brush is built without it otherwise. So too a
// blend or interpolation colours Canvexa refuses (fewer than two entries,
// positions not from 0 to 1) are left off; a path gradient of fewer than two
// points is its centre colour, and uses one surround colour per point at most;
// a linear gradient between points too close for a direction is its first colour.
#pragma once

#include "KVGDIPlusValues.h"

namespace Korvane {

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
  // Drops the image and notifies; an empty image is left untold.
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

} // namespace Korvane
