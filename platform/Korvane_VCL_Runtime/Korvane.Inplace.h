// The in-place registry: hosted component editors (live previews shown in a
// component's box on the diagram) and data debug windows (the control the IDE
// shows in a hint over a wire), with the hosted window that carries a
// preview form onto the diagram's canvas.
//
// Registration. RegisterHostedComponentEditor appends an entry: a component
// class, an array of them, or the editor class alone. An entry with classes
// serves a component whose class is one of them or derives from one; an
// editor alone serves a component whose class carries (own or inherited) an
// attribute of a class the editor class carries (own or inherited), unless
// the component's class carries a SuppressAttribute naming that attribute
// class. GetHostedComponentEditors makes one editor (through its virtual
// constructor: component, designer) per matching entry, in registration
// order, and answers nil when none matches. RegisterDataDebugWindow maps
// stream GUIDs to a factory class; a later registration of a GUID replaces
// the earlier one; GetDataDebugWindow makes a new factory (nil for an unknown
// GUID). A factory keeps nothing: each CreateDebugWindow makes a new control,
// which the caller owns and frees.
//
// Unloading. When a package is unloaded, every entry whose editor or factory
// class lives in it goes, and its component classes leave every entry (an
// entry left without classes goes): the registry never hands out classes of
// unmapped code.
//
// The hosted window. Made on a preview form with a can-resize flag, an
// optional design size (the form's size when none is given) and two
// callbacks, either nil: the preview renderer (position, size, target,
// background) and the begin-render callback (background, ignore-painted).
// GetWindow(surface) parents the form into the surface at the window's
// rectangle (SetRect, SetPosition: surface pixels) and answers it.
// BeginRender and RenderPreview draw the preview into a GDI+ surface: the
// callbacks when given, else the form's IHostedControlCustomRendering when it
// offers one, else the form painted into a bitmap (by BeginRender, or by
// RenderPreview when none was painted) drawn stretched into the target. The
// mouse operations (form coordinates, which are the window's own) are
// forwarded to every registered notify, in registration order. The window
// watches its form: once the form goes (with the surface it is shown on, or
// freed by its editor) while the window is still held, the window shows
// nothing: GetWindow answers nil, placing does nothing, and neither the
// callbacks nor the form are asked to render.
//
// Everything here runs on the GUI thread; the registry itself is guarded and
// may be read from any thread.
#pragma once

#include <span>
#include <vector>

#include "Canvexa.h"
#include "Korvane.Design.Interfaces.h"
#include "RZBasicPins.h"
#include "Vcl.Forms.h"

namespace Korvane {

enum TDesignMode : uint8_t { dmDesign, dmDebug, dmExecute };
using TDesignModes = TSet<TDesignMode, 8>;

// What the box hosting a window hears of the mouse, in window-local coordinates.
struct IHostedWindowNotify : IInterface {
  KV_GUID(IHostedWindowNotify, "{B7E1D2A4-5C3F-4E8B-9A61-2F0C7D4E8B11}")
  virtual void MouseEnter() = 0;
  virtual void MouseLeave() = 0;
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual void MouseDownNoMove(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual void MouseDownNoCapture(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual void MouseMove(TShiftState AShift, int32_t X, int32_t Y) = 0;
};

struct IHostedWindow : IInterface {
  KV_GUID(IHostedWindow, "{B7E1D2A4-5C3F-4E8B-9A61-2F0C7D4E8B12}")
  // The size at zoom 1, and the least it may be given.
  virtual TSize GetDesignSize() = 0;
  virtual void SetDesignSize(TSize AValue) = 0;
  virtual TSize MinSize() = 0;
  virtual void SetRect(const TRect& ARect) = 0;
  virtual void SetPosition(int32_t X, int32_t Y) = 0;
  virtual void SetColor(TAlphaColor AColor) = 0;
  virtual void AddNotify(const Ref<IHostedWindowNotify>& ANotify) = 0;
  virtual void RemoveNotify(const Ref<IHostedWindowNotify>& ANotify) = 0;
  // The form, parented into ASurface (nil: not shown on a surface).
  virtual TControl* GetWindow(TWinControl* ASurface) = 0;
  virtual void BeginRender(TAlphaColor ABackground, bool AIgnorePainted) = 0;
  virtual void RenderPreview(TPoint APosition, TSize ASize, TAlphaColor ABackground, const CXGraphics& ATarget) = 0;
  virtual bool CanResize() = 0;
};

// Offered by a preview form that renders itself into a GDI+ surface.
struct IHostedControlCustomRendering : IInterface {
  KV_GUID(IHostedControlCustomRendering, "{99A64496-F3AE-4A38-899E-E090EFDBDE3A}")
  virtual void BeginRender(TAlphaColor ABackground, bool AForce) = 0;
  virtual void RenderPreview(TPoint APosition, TSize ASize, const CXGraphics& ATarget, TAlphaColor ABackground) = 0;
};

struct IHostedComponentEditor : IInterface {
  KV_GUID(IHostedComponentEditor, "{B7E1D2A4-5C3F-4E8B-9A61-2F0C7D4E8B13}")
  virtual TComponent* GetComponent() = 0;
  virtual Ref<IBasicDesigner> GetDesigner() = 0;
  // The image of the editor's caption button (nil: none).
  virtual CXBitmap GetButtonImage() = 0;
  virtual String GetName() = 0;
  virtual bool GetEnabled() = 0;
  // The editor's window for the surface and mode (nil: none in that mode).
  virtual Ref<IHostedWindow> GetWindow(TWinControl* AParent, TDesignMode AMode) = 0;
  virtual void ReleaseWindow() = 0;
};

// Asked, where implemented, before GetWindow.
struct IOptionalHostedComponentEditor : IInterface {
  KV_GUID(IOptionalHostedComponentEditor, "{B7E1D2A4-5C3F-4E8B-9A61-2F0C7D4E8B14}")
  virtual bool GetAvailable(TDesignMode AMode) = 0;
};

// Marks the component's primary editor (its preview shows from the start).
struct IPrimaryHostedComponentEditor : IInterface {
  KV_GUID(IPrimaryHostedComponentEditor, "{4254EE3B-4597-400C-A44A-C785A085EEB7}")
};

struct IHostedComponentEditors : IInterface {
  KV_GUID(IHostedComponentEditors, "{B7E1D2A4-5C3F-4E8B-9A61-2F0C7D4E8B15}")
  virtual int32_t GetCount() = 0;
  virtual Ref<IHostedComponentEditor> GetItem(int32_t AIndex) = 0;
  virtual Ref<IEnumerator<Ref<IHostedComponentEditor>>> GetEnumerator() = 0;
  // The first editor for which APredicate holds, or nil.
  virtual Ref<IHostedComponentEditor> First(const TFunc<Ref<IHostedComponentEditor>, bool>& APredicate) = 0;
};

// The base of hosted editors: made through the virtual constructor
// (component, designer); no window of its own.
class THostedComponentEditor : public TInterfacedObject, public IHostedComponentEditor {
  KV_CLASS(THostedComponentEditor, TInterfacedObject, IHostedComponentEditor)
public:
  using KV_Constructors = TConstructors<TArgs<TComponent*, Ref<IBasicDesigner>>>;
  THostedComponentEditor(TComponent* AComponent, Ref<IBasicDesigner> ADesigner);

  TComponent* GetComponent() override { return FComponent; }
  Ref<IBasicDesigner> GetDesigner() override { return FDesigner; }
  CXBitmap GetButtonImage() override { return nullptr; }
  // The class name without its leading "T".
  String GetName() override;
  bool GetEnabled() override { return true; }
  Ref<IHostedWindow> GetWindow(TWinControl* AParent, TDesignMode AMode) override;
  void ReleaseWindow() override {}

private:
  TComponent* FComponent; // not owned
  Ref<IBasicDesigner> FDesigner;
};

// Tells its owner of a component it watches (FreeNotification) going: a
// hosted window's form, a preview editor's form, control and the control's
// former parent.
class TGoneWatch : public TComponent {
  KV_CLASS(TGoneWatch, TComponent)
public:
  using TComponent::TComponent;
  TProc<TComponent*> OnGone;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
};

using THostedPreviewRenderProc = TProc<TPoint, TSize, CXGraphics, TAlphaColor>;
using THostedBeginRenderProc = TProc<TAlphaColor, bool>;

class THostedWindow : public TInterfacedObject, public IHostedWindow {
  KV_CLASS(THostedWindow, TInterfacedObject, IHostedWindow)
public:
  THostedWindow(TCustomForm* AForm, bool ACanResize, const THostedPreviewRenderProc& ARender = nullptr,
                const THostedBeginRenderProc& ABeginRender = nullptr);
  THostedWindow(TCustomForm* AForm, bool ACanResize, TSize ASize, const THostedPreviewRenderProc& ARender = nullptr,
                const THostedBeginRenderProc& ABeginRender = nullptr);
  ~THostedWindow() override;

  // The form (nil once it has gone).
  TCustomForm* Form() const { return FForm; }

  TSize GetDesignSize() override { return FDesignSize; }
  void SetDesignSize(TSize AValue) override;
  TSize MinSize() override { return {16, 16}; }
  void SetRect(const TRect& ARect) override;
  void SetPosition(int32_t X, int32_t Y) override;
  void SetColor(TAlphaColor AColor) override;
  void AddNotify(const Ref<IHostedWindowNotify>& ANotify) override;
  void RemoveNotify(const Ref<IHostedWindowNotify>& ANotify) override;
  TControl* GetWindow(TWinControl* ASurface) override;
  void BeginRender(TAlphaColor ABackground, bool AIgnorePainted) override;
  void RenderPreview(TPoint APosition, TSize ASize, TAlphaColor ABackground, const CXGraphics& ATarget) override;
  bool CanResize() override { return FCanResize; }

  // The preview form's mouse, in form coordinates, to every notify.
  void DoMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DoMouseDownNoMove(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DoMouseDownNoCapture(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DoMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void DoMouseMove(TObject* ASender, TShiftState AShift, int32_t X, int32_t Y);
  void DoMouseEnter(TObject* ASender);
  void DoMouseLeave(TObject* ASender);

private:
  void Place();
  void PaintForm();
  template <class F> void Each(F&& AProc);

  TCustomForm* FForm; // not owned; nil once it has gone
  TComponent* FWatch; // tells of the form going
  bool FCanResize;
  TSize FDesignSize;
  TRect FRect;
  TAlphaColor FColor = 0xFFFFFFFF;
  THostedPreviewRenderProc FRender;
  THostedBeginRenderProc FBeginRender;
  std::vector<Ref<IHostedWindowNotify>> FNotifies;
  CXBitmap FImage; // the form as last painted
};

// A hosted editor whose window shows the component's own control (the
// component when it is a control) on a borderless form of its own, sized as
// the control was and filled by it; the window's preview is DrawPreview's
// picture (the control painted) stretched into the target. GetWindow answers
// the same window until ReleaseWindow (or the editor's end), which gives the
// control back to its former parent with its former bounds and alignment and
// frees the form. A control or former parent freed meanwhile is left alone: the editor
// watches both. A form that goes first (with the surface it is shown on)
// gives the control back as ReleaseWindow does before it goes, so the
// control never goes with it, and the window ends.
class THostedControlPreviewComponentEditor : public THostedComponentEditor {
  KV_CLASS(THostedControlPreviewComponentEditor, THostedComponentEditor)
public:
  using THostedComponentEditor::THostedComponentEditor;
  ~THostedControlPreviewComponentEditor() override;
  Ref<IHostedWindow> GetWindow(TWinControl* AParent, TDesignMode AMode) override;
  void ReleaseWindow() override;

protected:
  // The control shown (the component when it is one).
  virtual TControl* GetControl();
  // Drawing hook: the preview drawn into ABitmap (the control painted, by default).
  virtual void DrawPreview(TBitmap* ABitmap);

private:
  // The control back home with its bounds and alignment; the watch goes and
  // the form is forgotten (not freed).
  void GiveBack();

  TForm* FForm = nullptr;
  Ref<IHostedWindow> FWindow;
  TControl* FControl = nullptr;       // the control shown, while it exists
  TWinControl* FFormerParent = nullptr; // while it exists
  TAlign FFormerAlign = alNone;
  TRect FFormerBounds{};
  TComponent* FWatch = nullptr;       // tells of the two going
};

// ---------------------------------------------------------------------------
// Data debug windows

using TDataDebugResizeProc = TProc<int32_t, int32_t>;

struct IDataDebugWindow : IInterface {
  KV_GUID(IDataDebugWindow, "{B7E1D2A4-5C3F-4E8B-9A61-2F0C7D4E8B16}")
  // A new control watching APin (the caller owns it); nil when none can be made.
  virtual TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin,
                                      const TDataDebugResizeProc& AOnResize, const TGUID& AStreamAtOtherEnd) = 0;
};

class TDataDebugWindow : public TInterfacedObject, public IDataDebugWindow {
  KV_CLASS(TDataDebugWindow, TInterfacedObject, IDataDebugWindow)
public:
  using KV_Constructors = TConstructors<TArgs<>>;
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

// ---------------------------------------------------------------------------
// The registry

void RegisterHostedComponentEditor(TClass AComponentClass, TClass AEditorClass);
void RegisterHostedComponentEditor(std::span<const TClass> AComponentClasses, TClass AEditorClass);
void RegisterHostedComponentEditor(std::initializer_list<TClass> AComponentClasses, TClass AEditorClass);
void RegisterHostedComponentEditor(TClass AEditorClass);
// The editors for AComponent, made now (nil when none). ANested tells whether
// the component's class is a nested component class; nested components are
// served as any other.
Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent* AComponent, const Ref<IBasicDesigner>& ADesigner,
                                                       bool ANested);

void RegisterDataDebugWindow(const TGUID& AStreamType, TClass AFactoryClass);
void RegisterDataDebugWindow(std::span<const TGUID> AStreamTypes, TClass AFactoryClass);
void RegisterDataDebugWindow(std::initializer_list<TGUID> AStreamTypes, TClass AFactoryClass);
Ref<IDataDebugWindow> GetDataDebugWindow(const TGUID& AStreamType);
// Drops the entry of a stream type (nothing when there is none).
void UnregisterDataDebugWindow(const TGUID& AStreamType);

} // namespace Korvane
