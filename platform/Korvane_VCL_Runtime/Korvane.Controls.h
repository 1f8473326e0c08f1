// The maker's visual control bases: a windowed custom control and a graphic
// control that carry the runtime's change-notifying lock.
//
// Both keep their lock and start-up protocol in a TComponentLockProtocol, the
// one TLockComponent keeps (Korvane.Types.h): the lock's changes reach
// NotifyProp, which requests a repaint; the control starts once (CreateStart)
// from AfterConstruction when neither loading nor designing, or from Loaded
// when not designing. Freeing a control takes a stop section of its lock
// before any BeforeDestruction runs (BeginDestruction) and holds it until
// BeforeDestruction closes the lock: a delivery into one of its pins or a
// setter on another thread is waited for, and a later one refused, so none
// runs in a control whose state is going.
//
// Painting. Every paint path (the window's paint, PaintTo, a graphic control
// painted by its parent) runs inside the lock's read section; when the
// section is refused (the control is going) nothing is painted. A setter on
// another thread therefore waits for a paint in progress, stores, and only
// requests a repaint (Invalidate, callable from any thread): caches a paint
// uses are never freed under it.
//
// AutoSize. With AutoSize on, SetBounds asks CanAutoSize for the size the
// control wants (the base answers false: keep the asked size); setting
// AutoSize on applies it at once. An aligned control is sized by its parent
// through SetBounds too, so CanAutoSize decides which sides follow (an
// override keeps the side the alignment fixes).
//
// Mouse. DoMouseEnter and DoMouseLeave run when the mouse enters or leaves
// the window, after OnMouseEnter and OnMouseLeave (override them, not the
// messages). IsContained answers whether the control is part of another
// control (an element or layer of a list); the base answers false.
//
// Hints. ShowHint with ParentShowHint (default true): while ParentShowHint
// is set ShowHint answers the nearest lock control parent's (false when
// there is none); setting ShowHint clears ParentShowHint. The flags are the
// control's own (TControl's): what is set here is what a document stores and
// the hint window sees.
#pragma once

#include "Korvane.Types.h"
#include "Vcl.Controls.h"

namespace Korvane {

class TKVCustomControl : public TCustomControl, public ILockItem {
  KV_CLASS(TKVCustomControl, TCustomControl, ILockItem)
public:
  explicit TKVCustomControl(TComponent* AOwner = nullptr);
  void AfterConstruction() override;
  void BeginDestruction() override;
  void BeforeDestruction() override;
  void Loaded() override;

  // A property changed (the lock's change closure): repaint.
  virtual void NotifyProp() { Invalidate(); }
  virtual void InitDefaults() { InitPublishedDefaults(this); }
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }
  Ref<IChangeNotifyLock> GetLock() override { return FLock; }
  bool Started() const noexcept { return FLockProtocol.Started(); }
  bool IsLoadingInChain() const { return TComponentLockProtocol::IsLoadingInChain(this); }

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue);
  // The size the control wants for AutoSize (false: keep the asked one).
  virtual bool CanAutoSize(int32_t& ANewWidth, int32_t& ANewHeight);
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

  virtual bool IsContained() const { return false; }
  bool ShowHint() const;
  void SetShowHint(bool AValue) { TControl::SetShowHint(AValue); }

protected:
  virtual void CreateStart(bool AFromConstructor) { (void)AFromConstructor; }
  virtual void DoMouseEnter() {}
  virtual void DoMouseLeave() {}
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  // The window's paint, inside the lock's read section.
  void PaintWindow() override;
  Ref<IChangeNotifyLock> FLock;

private:
  TComponentLockProtocol FLockProtocol;
  bool FAutoSize = false;
};

// The lock graphic control: a graphic control with the same lock (the base
// of the PNG speed button).
class TKVLockGraphicControl : public TGraphicControl, public ILockItem {
  KV_CLASS(TKVLockGraphicControl, TGraphicControl, ILockItem)
public:
  explicit TKVLockGraphicControl(TComponent* AOwner = nullptr);
  void AfterConstruction() override;
  void BeginDestruction() override;
  void BeforeDestruction() override;
  void Loaded() override;

  virtual void NotifyProp() { Invalidate(); }
  virtual void InitDefaults() { InitPublishedDefaults(this); }
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }
  Ref<IChangeNotifyLock> GetLock() override { return FLock; }
  bool Started() const noexcept { return FLockProtocol.Started(); }

protected:
  virtual void CreateStart(bool AFromConstructor) { (void)AFromConstructor; }
  // Paint, inside the lock's read section.
  void WMPaint(TMessage& M) override;
  Ref<IChangeNotifyLock> FLock;

private:
  TComponentLockProtocol FLockProtocol;
};

// The window AControl as it paints (erase, Paint, its children), drawn into a
// new AWidth x AHeight image (straight alpha; 0, 0: the control's size) with
// the control's origin at the image's (0, 0). GUI thread only.
CXBitmap KVPaintControlToImage(TWinControl* AControl, int32_t AWidth = 0, int32_t AHeight = 0);

} // namespace Korvane
