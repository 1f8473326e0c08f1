// The ground the design framework stands on: the counted base of its objects,
// the designer with its selection and listeners, the capability interfaces an
// editor answers to the object inspector, and the two name filters.
//
// Designer (TDesigner)
// - The selection is a list of objects; GetSelection answers a copy.
//   SetSelection stores the new list and, outside an update bracket, sends
//   SelectionChanged to every listener when the list differs from the old one
//   (count, or any position holding another object).
// - BeginUpdate/EndUpdate brackets nest by counting; inside a bracket no
//   listener hears anything (nothing is queued), and closing the outermost
//   bracket sends one SelectionChanged. An EndUpdate without an open bracket
//   keeps the count at 0 and sends nothing.
// - Modified sends ItemModified to every listener, outside a bracket, unless a
//   Modified is already running (a listener's own Modified is dropped).
//   ModifiedObjects does the same, and while its listeners hear it
//   DeliveredObjects answers the objects it names (false at any other time,
//   a plain Modified's included).
//   BeginModify, EndModify, RefreshView, ResetObjectInspector, BindingAdded and
//   BindingRemoved are passed to the listeners the same way.
// - CreateComponent builds the class with the edit root as owner; the new
//   component is designing (GetInDesignMode) and, when asked, loading while
//   its constructor runs; it is named UniqueName(its class's GetClassNameBase:
//   the "T" and a library prefix dropped); a type information that answers
//   IDynamicTypeInfo is then told of the new instance (Populate). When naming or Populate raises, the
//   component is freed and the error passed on.
// - Listeners are called in registration order on the calling thread; an
//   exception of a listener goes to the caller and the later ones are skipped.
// - TNestedDesigner answers its one object as the whole selection, ignores
//   SetSelection and passes everything else to the designer it wraps.
//
// Word filter (TWordsMatch): the pattern is trimmed, upper-cased and split at
// runs of blanks; a text matches when every word occurs in it (any case), each
// at a place of its own: a found occurrence is cut out before the next word is
// looked for. An empty pattern matches every text. Design::TMask matches file
// masks (the RTL's TMask: *, ? and [sets]).
//
// Threads: the design framework runs on the main thread and takes no locks;
// references may be released anywhere.
#pragma once

#include <initializer_list>
#include <vector>

#include "Canvexa.h"
#include "Korvane.Design.Components.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace Korvane {

// The error property editors raise for a value they refuse; the inspector
// shows its message and no instance changes.
KV_EXCEPTION(EDesignPropertyError, Exception, "Invalid property value")

// Lists of objects, as the designer's selection and the editors' instances.
using TObjectList = std::vector<TObject*>;

// The counted base of the framework's objects. QueryInterface is the hook
// through which editors answer capabilities their classes do not list.
class TInterfaced : public TInterfacedObject {
  KV_CLASS(TInterfaced, TInterfacedObject)
public:
  Ref<IClassTypeInfo> ClassTypeInfo() const { return GetClassTypeInfo(ClassType()); }
};

// ---------------------------------------------------------------------------
// Designer

struct ISelectionChange : IInterface {
  KV_GUID(ISelectionChange, "{D8367876-5235-45D0-BE1A-94A55CAEC315}")
  virtual void SelectionChanged() = 0;
  virtual void BeginModify() = 0;
  virtual void EndModify() = 0;
  virtual void ItemModified() = 0;
  virtual void ItemAdded(TPersistent* AItem) = 0;
  virtual void ItemDeleted(TPersistent* AItem) = 0;
  virtual void RefreshView() = 0;
  virtual void ResetObjectInspector() = 0;
  virtual void BindingAdded(TObject* ABinding) = 0;
  virtual void BindingRemoved(TObject* ABinding) = 0;
  virtual void DesignerClosing() = 0;
};

struct ISelectionChangeNotifier : ISelectionChange {
  KV_GUID(ISelectionChangeNotifier, "{36C55E94-0B9F-44FB-9C50-8EDDE8A1CF94}")
  virtual Ref<ISelectionChangeNotifier> SetOnSelectionChanged(const TProc<>& AProc) = 0;
  virtual Ref<ISelectionChangeNotifier> SetOnModified(const TProc<>& AProc) = 0;
  virtual Ref<ISelectionChangeNotifier> SetOnRefreshView(const TProc<>& AProc) = 0;
};

struct IDesigner : IBasicDesigner {
  KV_GUID(IDesigner, "{59E9AEA1-90A4-43FB-9B11-A95CD7F38C56}")
  // Modified, naming the objects the change was written to (the undo then
  // compares only their components).
  virtual void ModifiedObjects(const TObjectList& AObjects) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual TObjectList GetRootSelection() = 0;
  virtual TObjectList GetSelection() = 0;
  virtual void SetSelection(const TObjectList& AList) = 0;
  virtual void AddSelectionChangeNotify(const Ref<ISelectionChange>& AListener) = 0;
  virtual void RemoveSelectionChangeNotify(const Ref<ISelectionChange>& AListener) = 0;
  virtual std::vector<String> GetComponentNames() = 0;
  virtual TComponent* GetComponent(const String& AName) = 0;
  virtual void ResetObjectInspector() = 0;
  virtual void RefreshView() = 0;
  virtual TComponent* CreateComponent(const Ref<IClassTypeInfo>& AType, bool ALoading) = 0;
  virtual void DeleteComponent(TComponent* AComponent) = 0;
  virtual String UniqueName(const String& ABaseName) = 0;
  virtual void BindingAdded(TObject* ABinding) = 0;
  virtual void BindingRemoved(TObject* ABinding) = 0;
};

class TDesigner : public TInterfacedObject, public IDesigner {
  KV_CLASS(TDesigner, TInterfacedObject, IBasicDesigner, IDesigner)
public:
  virtual bool GetInDesignMode() { return true; }
  void BeginUpdate() override { ++FInUpdateCount; }
  void EndUpdate() override;
  TObjectList GetRootSelection() override { return GetSelection(); }
  TObjectList GetSelection() override { return FSelection; }
  void SetSelection(const TObjectList& AList) override { SetSelectionImpl(AList, true); }
  void SetSelection(std::initializer_list<TObject*> AObjects) { SetSelection(TObjectList(AObjects)); }
  void AddSelectionChangeNotify(const Ref<ISelectionChange>& AListener) override;
  void RemoveSelectionChangeNotify(const Ref<ISelectionChange>& AListener) override;
  void BeginModify() override;
  void EndModify() override;
  void Modified() override;
  void ModifiedObjects(const TObjectList& AObjects) override;
  bool DeliveredObjects(TObjectList& AObjects) const;
  std::vector<String> GetComponentNames() override { return {}; }
  TComponent* GetComponent(const String&) override { return nullptr; }
  void ResetObjectInspector() override;
  void RefreshView() override;
  TComponent* CreateComponent(const Ref<IClassTypeInfo>& AType, bool ALoading) override;
  void DeleteComponent(TComponent* AComponent) override { FreeObject(AComponent); }
  String UniqueName(const String& ABaseName) override { return ABaseName; }
  void BindingAdded(TObject* ABinding) override;
  void BindingRemoved(TObject* ABinding) override;
  virtual TComponent* GetEditRoot() { return nullptr; }
  int32_t UpdateCount() const noexcept { return FInUpdateCount; }

protected:
  virtual void SetSelectionImpl(const TObjectList& AList, bool AFlag);
  // Calls AProc with every listener, outside an update bracket.
  template <class F> void Notify(F AProc) {
    if (FInUpdateCount > 0) return;
    const std::vector<Ref<ISelectionChange>> listeners = FListeners;
    for (const Ref<ISelectionChange>& l : listeners) AProc(l.Get());
  }

private:
  TObjectList FSelection;
  std::vector<Ref<ISelectionChange>> FListeners;
  bool FInModified = false;
  // The objects of the ModifiedObjects being delivered (FNamesObjects).
  TObjectList FModifiedObjects;
  bool FNamesObjects = false;
  int32_t FInUpdateCount = 0;
};

class TNestedDesigner : public TInterfacedObject, public IDesigner {
  KV_CLASS(TNestedDesigner, TInterfacedObject, IBasicDesigner, IDesigner)
public:
  TNestedDesigner(const Ref<IDesigner>& ADesigner, TObject* AObject) : FNestedDesigner(ADesigner), FObject(AObject) {}
  void BeginModify() override { FNestedDesigner->BeginModify(); }
  void EndModify() override { FNestedDesigner->EndModify(); }
  void Modified() override { FNestedDesigner->Modified(); }
  void ModifiedObjects(const TObjectList& AObjects) override { FNestedDesigner->ModifiedObjects(AObjects); }
  void BeginUpdate() override { FNestedDesigner->BeginUpdate(); }
  void EndUpdate() override { FNestedDesigner->EndUpdate(); }
  TObjectList GetRootSelection() override { return {FObject}; }
  TObjectList GetSelection() override { return {FObject}; }
  void SetSelection(const TObjectList&) override {}
  void AddSelectionChangeNotify(const Ref<ISelectionChange>& A) override { FNestedDesigner->AddSelectionChangeNotify(A); }
  void RemoveSelectionChangeNotify(const Ref<ISelectionChange>& A) override {
    FNestedDesigner->RemoveSelectionChangeNotify(A);
  }
  std::vector<String> GetComponentNames() override { return FNestedDesigner->GetComponentNames(); }
  TComponent* GetComponent(const String& AName) override { return FNestedDesigner->GetComponent(AName); }
  void ResetObjectInspector() override { FNestedDesigner->ResetObjectInspector(); }
  void RefreshView() override { FNestedDesigner->RefreshView(); }
  TComponent* CreateComponent(const Ref<IClassTypeInfo>& AType, bool ALoading) override {
    return FNestedDesigner->CreateComponent(AType, ALoading);
  }
  void DeleteComponent(TComponent* AComponent) override { FNestedDesigner->DeleteComponent(AComponent); }
  String UniqueName(const String& ABaseName) override { return FNestedDesigner->UniqueName(ABaseName); }
  void BindingAdded(TObject* ABinding) override { FNestedDesigner->BindingAdded(ABinding); }
  void BindingRemoved(TObject* ABinding) override { FNestedDesigner->BindingRemoved(ABinding); }

private:
  Ref<IDesigner> FNestedDesigner;
  TObject* FObject;
};

// A listener made of callbacks (nil callbacks do nothing): SelectionChanged;
// ItemModified, EndModify, ItemAdded/Deleted and the binding events call the
// modified callback; RefreshView and ResetObjectInspector their own.
class TSelectionChangeNotifier : public TInterfacedObject, public ISelectionChangeNotifier {
  KV_CLASS(TSelectionChangeNotifier, TInterfacedObject, ISelectionChange, ISelectionChangeNotifier)
public:
  TSelectionChangeNotifier(TProc<> AOnSelectionChanged = nullptr, TProc<> AOnModified = nullptr,
                           TProc<> AOnRefreshView = nullptr, TProc<> AOnResetObjectInspector = nullptr)
      : FOnSelectionChanged(std::move(AOnSelectionChanged)), FOnModified(std::move(AOnModified)),
        FOnRefreshView(std::move(AOnRefreshView)), FOnResetObjectInspector(std::move(AOnResetObjectInspector)) {}
  void SelectionChanged() override { Call(FOnSelectionChanged); }
  void BeginModify() override {}
  void EndModify() override { Call(FOnModified); }
  void ItemModified() override { Call(FOnModified); }
  void ItemAdded(TPersistent*) override { Call(FOnModified); }
  void ItemDeleted(TPersistent*) override { Call(FOnModified); }
  void RefreshView() override { Call(FOnRefreshView); }
  void ResetObjectInspector() override { Call(FOnResetObjectInspector); }
  void BindingAdded(TObject*) override { Call(FOnModified); }
  void BindingRemoved(TObject*) override { Call(FOnModified); }
  void DesignerClosing() override {}
  Ref<ISelectionChangeNotifier> SetOnSelectionChanged(const TProc<>& AProc) override;
  Ref<ISelectionChangeNotifier> SetOnModified(const TProc<>& AProc) override;
  Ref<ISelectionChangeNotifier> SetOnRefreshView(const TProc<>& AProc) override;
  Ref<ISelectionChangeNotifier> SetOnResetObjectInspector(const TProc<>& AProc);

private:
  static void Call(const TProc<>& AProc) {
    if (AProc) AProc();
  }
  TProc<> FOnSelectionChanged, FOnModified, FOnRefreshView, FOnResetObjectInspector;
};

// ---------------------------------------------------------------------------
// Name filters

struct IMatches : IInterface {
  KV_GUID(IMatches, "{380A533B-31BE-4874-9107-68DD92033EB6}")
  virtual bool Matches(const String& AText) = 0;
};

class TWordsMatch : public TInterfacedObject, public IMatches {
  KV_CLASS(TWordsMatch, TInterfacedObject, IMatches)
public:
  explicit TWordsMatch(const String& APattern);
  bool Matches(const String& AText) override { return MatchesUpper(UpperCase(AText)); }
  // Matches for a text already in upper case.
  bool MatchesUpper(String AText) const;

private:
  std::vector<String> FWords;
};

namespace Design {
// A file-name mask behind IMatches (the RTL's TMask of System.IOUtils).
class TMask : public TInterfacedObject, public IMatches {
  KV_CLASS(TMask, TInterfacedObject, IMatches)
public:
  explicit TMask(const String& AMaskValue) : FMask(AMaskValue) {}
  bool Matches(const String& AText) override { return FMask.Matches(AText); }

private:
  ::Korvane::TMask FMask;
};
} // namespace Design
using namespace Design;

// ---------------------------------------------------------------------------
// Capability interfaces an editor answers to the inspector

struct IPaintObjectSet : IInterface {
  KV_GUID(IPaintObjectSet, "{C17CA608-F1AF-472B-A991-141BFD43A471}")
  virtual Ref<TCXBrush> GetDimmedFontBrush() = 0;
  virtual Ref<TCXBrush> GetFontBrush() = 0;
  virtual Ref<TCXBrush> GetBackgroundBrush() = 0;
  virtual TColor GetFontColor() = 0;
  virtual TColor GetBackgroundColor() = 0;
};

struct IItemObjectSet : IInterface {
  KV_GUID(IItemObjectSet, "{CB33CD97-9B09-4544-AA5D-60FF4DD64336}")
  virtual Ref<IPaintObjectSet> GetNone() = 0;
  virtual Ref<IPaintObjectSet> GetSelected() = 0;
  virtual Ref<IPaintObjectSet> GetHighlighted() = 0;
};

struct IPinButtonObjectSet : IInterface {
  KV_GUID(IPinButtonObjectSet, "{2F79BC49-DD7B-4E33-92C2-CEFEB1DC8EF3}")
  virtual CXBitmap GetImageGrayed() = 0;
  virtual CXBitmap GetImage() = 0;
  virtual CXBitmap GetImageHighlight() = 0;
  virtual CXBitmap GetImageDown() = 0;
};

struct IPaintObjects : IInterface {
  KV_GUID(IPaintObjects, "{7CF4877B-2F09-4EC3-8CC1-9E76BB4B6F0D}")
  virtual Ref<TCXFont> GetFont() = 0;
  virtual Ref<TCXFont> GetModifiedFont() = 0;
  virtual Ref<TCXStringFormat> GetStringFormat() = 0;
  virtual Ref<TCXPen> GetSeparatorPen() = 0;
  virtual Ref<IItemObjectSet> GetBasicSet() = 0;
  virtual Ref<IItemObjectSet> GetPublicSet() = 0;
  virtual Ref<IItemObjectSet> GetCategorySet() = 0;
  virtual Ref<IItemObjectSet> GetListSet() = 0;
  virtual Ref<TCXBrush> GetSearchBrush() = 0;
  virtual Ref<TCXBrush> GetGutterBrush() = 0;
  virtual CXBitmap GetCollapsedImage() = 0;
  virtual CXBitmap GetExpandedImage() = 0;
  virtual CXBitmap GetEmptyImage() = 0;
  virtual CXBitmap GetEditImage() = 0;
  virtual CXBitmap GetSearchImage() = 0;
  virtual CXBitmap GetEditorSelectImage() = 0;
  virtual CXBitmap GetEditorSelectImageHighlight() = 0;
  virtual CXBitmap GetDropDownImage() = 0;
  virtual CXBitmap GetDropDownHighlightImage() = 0;
  virtual CXBitmap GetDropDownPressedImage() = 0;
  virtual CXBitmap GetDialogImage() = 0;
  virtual CXBitmap GetDialogHighlightImage() = 0;
  virtual CXBitmap GetDialogPressedImage() = 0;
  virtual CXBitmap GetCheckedImage() = 0;
  virtual CXBitmap GetUncheckedImage() = 0;
  virtual CXBitmap GetMixedCheckImage() = 0;
  virtual Ref<IPinButtonObjectSet> GetAddPinImageSet() = 0;
  virtual Ref<IPinButtonObjectSet> GetSourcePinImageSet() = 0;
  virtual Ref<IPinButtonObjectSet> GetSinkPinImageSet() = 0;
  virtual Ref<IPinButtonObjectSet> GetMultiSinkPinImageSet() = 0;
  virtual Ref<IPinButtonObjectSet> GetStatePinImageSet() = 0;
  virtual Ref<IPinButtonObjectSet> GetResetButtonImageSet() = 0;
  virtual CXBitmap GetClearImage() = 0;
};

// The inspector row's callbacks.
struct IMemberUIUpdate : IInterface {
  KV_GUID(IMemberUIUpdate, "{4E91A1D4-7DF0-4B61-9F98-C41C5BC13363}")
  virtual void ActivateEditor() = 0;
  virtual void InvalidateMember() = 0;
  virtual void InvalidateValue(bool AValue) = 0;
  virtual void InvalidateFull() = 0;
};

struct IPropertyEditorDraw : IInterface {
  KV_GUID(IPropertyEditorDraw, "{8B99FF74-737B-4E78-A377-8FE422D69255}")
  virtual void DrawValue(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                         const Ref<IPaintObjectSet>& APaintSet, TCXRect& ARect, bool& ADefaultPaint) = 0;
  virtual void GetEditRectangle(TCXRect& ARect) = 0;
};

struct IPropertyEditorListDraw : IInterface {
  KV_GUID(IPropertyEditorListDraw, "{E483AA54-A187-4EB8-AA82-2601C134BC8F}")
  virtual void ListGetSize(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                           const Ref<IPaintObjectSet>& APaintSet, TCXSize& ASize) = 0;
  virtual void ListDrawValue(const TValue& AValue, TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                             const Ref<IPaintObjectSet>& APaintSet, const TCXRect& ARect, bool ASelected) = 0;
};

enum TDesignMouseButton : uint8_t { dmbLeft, dmbRight, dmbMiddle };
using TDesignShiftState = uint32_t;

struct IPropertyEditorMouse : IInterface {
  KV_GUID(IPropertyEditorMouse, "{E947A07C-FD81-4A99-B28C-19C6F43344F9}")
  virtual void ValueMouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y,
                              const Ref<IMemberUIUpdate>& AUIUpdate, const TCXRect& ARect, bool& AHandled) = 0;
  virtual void ValueMouseMove(TDesignShiftState AShift, int32_t X, int32_t Y, const Ref<IMemberUIUpdate>& AUIUpdate,
                              const TCXRect& ARect, bool& AHandled) = 0;
  virtual void ValueMouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y,
                            const Ref<IMemberUIUpdate>& AUIUpdate, const TCXRect& ARect, bool& AHandled) = 0;
};

struct IPropertyEditorDropDownStringList : IInterface {
  KV_GUID(IPropertyEditorDropDownStringList, "{00E16386-0F34-4CAE-9CFA-85AEC8707DD0}")
  virtual std::vector<String> GetStringListValues() = 0;
};

struct IPropertyEditorDropDownCategorizedStringList : IInterface {
  KV_GUID(IPropertyEditorDropDownCategorizedStringList, "{A7DCD18C-9739-47B8-9607-1592549425B8}")
  virtual Ref<ICategorizedValueList> GetStringListValues() = 0;
};

struct IOptionalPropertyEditorDropDownList : IInterface {
  KV_GUID(IOptionalPropertyEditorDropDownList, "{BE938703-32BC-4F47-AED6-D4DB480E8392}")
  virtual bool GetDropDownListAvailable() = 0;
};

struct IPropertyEditorDialog : IInterface {
  KV_GUID(IPropertyEditorDialog, "{DC06C4E5-BF66-45FA-ADF1-6680B3EE426D}")
  virtual void Execute(const Ref<IInterface>& AOwner) = 0;
};

struct IOptionalPropertyEditorDialog : IInterface {
  KV_GUID(IOptionalPropertyEditorDialog, "{558F4530-50FE-488D-BC83-4E07356D866E}")
  virtual bool GetDialogAvailable() = 0;
};

class TControl; // the visual class library's control (editor windows come later)

struct IPropertyEditorHost : IInterface {
  KV_GUID(IPropertyEditorHost, "{6EFAC553-FB84-4FEE-A5BF-E708BBC9F263}")
  virtual void DropDownControl(TControl* AControl) = 0;
  virtual void CloseDropDown(bool AAccept) = 0;
  virtual int32_t GetDropDownWidth() = 0;
};

struct IMemberEditorDraw : IInterface {
  KV_GUID(IMemberEditorDraw, "{FD67957F-2AC8-4786-A40A-C2C74146DE86}")
  virtual void DrawName(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaintObjects,
                        const Ref<IPaintObjectSet>& APaintSet, TCXRect& ARect, bool& ADefaultPaint) = 0;
  virtual void GetNameRect(TCXRect& ARect) = 0;
};

struct IMemberEditorSearch : IInterface {
  KV_GUID(IMemberEditorSearch, "{7118D380-7F21-4720-839C-AF398CA52392}")
  virtual bool GetNameStartsWith(const String& AValue) = 0;
};

struct IMemberEditorMouse : IInterface {
  KV_GUID(IMemberEditorMouse, "{4B19E007-56CD-4C23-A712-F91237DD63E9}")
  virtual void NameMouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y,
                             const Ref<IMemberUIUpdate>& AUIUpdate, const TCXRect& ARect, bool& AHandled) = 0;
  virtual void NameMouseMove(TDesignShiftState AShift, int32_t X, int32_t Y, const Ref<IMemberUIUpdate>& AUIUpdate,
                             const TCXRect& ARect, bool& AHandled) = 0;
  virtual void NameMouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y,
                           const Ref<IMemberUIUpdate>& AUIUpdate, const TCXRect& ARect, bool& AHandled) = 0;
};

class TForm; // the visual class library's form

// The in-place form of an inspector row, as the inspector holds it
// (TInplaceForm, Korvane.Design.Inplace.h).
struct IInplaceForm : IInterface {
  KV_GUID(IInplaceForm, "{3646D2DC-956D-445C-B3A2-B4D08C5441A9}")
  virtual int32_t GetHeight() = 0;
  virtual void UpdateColor(TColor AColor) = 0;
  virtual void UpdateRect(const TCXRect& ARect) = 0;
  virtual TForm* GetForm() = 0;
  virtual Ref<IMemberUIUpdate> GetUIUpdate() = 0;
};

struct IPropertyEditorInplace : IInterface {
  KV_GUID(IPropertyEditorInplace, "{3C652DC0-F9DA-4B44-900B-A778CE0FF2AB}")
  virtual Ref<IInplaceForm> ShowInplace(TControl* AParent, const Ref<IPaintObjects>& APaintObjects,
                                        const TCXRect& ARect, const Ref<IMemberUIUpdate>& AUIUpdate) = 0;
  virtual void HideInplace(const Ref<IInplaceForm>& AForm) = 0;
};

// The range a numeric editor offers (track bars, in-place forms).
struct IPropertyRange : IInterface {
  KV_GUID(IPropertyRange, "{33C6B218-C877-447B-A6A5-D028BF48248B}")
  virtual TValue GetMinValue() = 0;
  virtual TValue GetMaxValue() = 0;
};

class TPropertyRange : public TInterfaced, public IPropertyRange {
  KV_CLASS(TPropertyRange, TInterfaced, IPropertyRange)
public:
  TPropertyRange(TValue AMin, TValue AMax) : FMin(std::move(AMin)), FMax(std::move(AMax)) {}
  TValue GetMinValue() override { return FMin; }
  TValue GetMaxValue() override { return FMax; }

private:
  TValue FMin, FMax;
};

} // namespace Korvane
