// A headless mini inspector for the design framework's tests: a designer with
// a fixed owner, components with members of every kind the editors serve, a
// recording listener, paint objects with one-colour images, and row helpers
// that choose an editor the way the inspector does.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

#include "Korvane.Design.h"
#include "System.DateUtils.h"
#include "System.Variants.h"
#include "Vcl.Forms.h"

namespace Korvane::DesignTest {

enum TDTMode : uint8_t { dmA, dmB, dmC };
using TDTModes = TSet<TDTMode, 8>;
enum TDTOrder : uint8_t { doZulu, doAlpha, doMike };

// A Currency-typed float (the RTL names no C++ type for it).
struct TDTCurrencyAlias {
  using Type = double;
  static const TTypeInfo* Info();
};

// A nested object with two members that show in the parent's row.
class TDTSub : public TPersistent {
  KV_CLASS(TDTSub, TPersistent)
public:
  int32_t FA = 1;
  String FB = "x";
};

// The class a dynamic element member holds, and two elements for it.
class TDTElement : public TPersistent {
  KV_CLASS(TDTElement, TPersistent)
public:
  int32_t FValue = 0;
};
class TDTRoundElement : public TDTElement {
  KV_CLASS(TDTRoundElement, TDTElement)
};
class TDTSquareElement : public TDTElement {
  KV_CLASS(TDTSquareElement, TDTElement)
};
// A class never registered as an element.
class TDTStrayElement : public TDTElement {
  KV_CLASS(TDTStrayElement, TDTElement)
};

class TDTComp : public TComponent {
  KV_CLASS(TDTComp, TComponent)
public:
  explicit TDTComp(TComponent* AOwner = nullptr);
  ~TDTComp() override;

  bool FFlag = false;
  int32_t FCount = 0;
  uint8_t FLevel = 0;
  uint32_t FBig = 0;
  int32_t FLimited = 5;
  char FCh = 'a';
  char16_t FWCh = u'a';
  TDTMode FMode = dmA;
  TDTOrder FOrder = doZulu;
  TDTModes FModes;
  double FGain = 0;
  float FSingle = 0;
  double FMoney = 0;
  double FRatio = 50; // limited to 0..100, suggested 10..20
  String FText;
  String FIdent = "id";
  String FNote;
  String FFixed = "one";
  String FChoice;
  Variant FVar;
  TDateTime FWhen = 0;
  TDateTime FDay = 0;
  TDateTime FClock = 0;
  int32_t FRefresh = 0;
  int32_t FReadOnly = 0;
  TDTSub* FSub = nullptr;
  TComponent* FLink = nullptr;
  TDTElement* FElement = nullptr;
  int32_t Add(int32_t A, int32_t B) { return A + B; }
  void Reset() {}
  std::vector<String> ChoiceValues() { return {"c1", "c2"}; }
  // Reads the element it replaces: that one must still be alive.
  void SetElement(TDTElement* AValue) {
    ReplacedValue = FElement ? FElement->FValue : -1;
    FElement = AValue;
  }
  int32_t ReplacedValue = -1;
};

// A designer over a fixed edit root whose components it names and finds.
class TDTDesigner : public TDesigner {
  KV_CLASS_INLINE(TDTDesigner, TDesigner)
public:
  explicit TDTDesigner(TComponent* ARoot) : FRoot(ARoot) {}
  TComponent* GetEditRoot() override { return FRoot; }
  std::vector<String> GetComponentNames() override {
    std::vector<String> names;
    for (int32_t i = 0; i < FRoot->ComponentCount(); ++i) names.push_back(FRoot->Components(i)->Name());
    return names;
  }
  TComponent* GetComponent(const String& AName) override { return FRoot->FindComponent(AName); }
  String UniqueName(const String& ABase) override { return ABase + "1"; }

private:
  TComponent* FRoot;
};

// Counts what the designer tells its listeners.
class TDTRecorder : public TInterfacedObject, public ISelectionChange {
  KV_CLASS_INLINE(TDTRecorder, TInterfacedObject, ISelectionChange)
public:
  void SelectionChanged() override { ++Selection; }
  void BeginModify() override { ++Begin; }
  void EndModify() override { ++End; }
  void ItemModified() override {
    ++Modified;
    if (OnModified) OnModified();
  }
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override { ++Refresh; }
  void ResetObjectInspector() override { ++Reset; }
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override {}
  int Selection = 0, Begin = 0, End = 0, Modified = 0, Refresh = 0, Reset = 0;
  TProc<> OnModified;
};

// Two selected components on a fixed owner, with a designer and a recorder.
class TMiniInspector : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The editor the registry gives member AName of the first selected component.
  Ref<IPropertyEditor> Row(const String& AName);
  // The editor class the registry gives member AName of AObject.
  TClass EditorClassOf(const String& AName, TObject* AObject = nullptr);

  TComponent* FRoot = nullptr;
  TDTComp* FFirst = nullptr;
  TDTComp* FSecond = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
};

// Paint objects whose check images are one colour each.
constexpr TAlphaColor kChecked = 0xFFFF0000, kUnchecked = 0xFF00FF00, kMixed = 0xFF0000FF;
Ref<IPaintObjects> MakePaintObjects();

// A row's UI update that counts repaints.
class TDTUIUpdate : public TInterfacedObject, public IMemberUIUpdate {
  KV_CLASS_INLINE(TDTUIUpdate, TInterfacedObject, IMemberUIUpdate)
public:
  void ActivateEditor() override {}
  void InvalidateMember() override {}
  void InvalidateValue(bool) override { ++Invalidated; }
  void InvalidateFull() override {}
  int Invalidated = 0;
};

// The visible form of class T (nil when none is shown).
template <class T> T* ShownDialog() {
  for (int32_t i = 0; i < Screen->FormCount(); ++i)
    if (auto* form = dynamic_cast<T*>(Screen->Forms(i)); form && form->Visible()) return form;
  return nullptr;
}

// Runs AScript on the dialog of class T from inside its modal loop; the
// script ends it (OK or Cancel). One still open afterwards, or after five
// seconds, is cancelled and the test fails.
inline int gDialogRuns = 0;
template <class T> void WhenShown(std::function<void(T*)> AScript) {
  const int run = ++gDialogRuns;
  QTimer::singleShot(0, [AScript] {
    T* form = ShownDialog<T>();
    if (!form) {
      ADD_FAILURE() << "no dialog is shown";
      return;
    }
    AScript(form);
    if (form->ModalResult() == mrNone) {
      ADD_FAILURE() << "the script left the dialog open";
      form->SetModalResult(mrCancel);
    }
  });
  QTimer::singleShot(5000, [run] {
    if (run != gDialogRuns) return;
    if (T* form = ShownDialog<T>(); form && form->ModalResult() == mrNone) {
      ADD_FAILURE() << "the dialog did not close";
      form->SetModalResult(mrCancel);
    }
  });
}

} // namespace Korvane::DesignTest
