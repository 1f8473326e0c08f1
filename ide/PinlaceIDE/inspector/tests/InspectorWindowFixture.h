// The inspector window over the fixture's designer, shown on Qt's offscreen
// platform with settings of the test's own, and what its tests ask of it.
#pragma once

#include <QApplication>
#include <QKeyEvent>

#include "InspectorTestClasses.h"
#include "Korvane.MainThread.h"
#include "ObjectInspectorFormUnit.h"
#include "ShellTestSupport.h"
#include "VCLTestSupport.h"

namespace Korvane::InspectorTest {

class TInspectorWindowFixture : public TInspectorFixture {
protected:
  void SetUp() override {
    TInspectorFixture::SetUp();
    FSettings = std::make_unique<TSettingsHome>();
    Open(false);
  }
  void TearDown() override {
    FreeAndNil(FForm);
    Application->DrainMessages();
    TInspectorFixture::TearDown();
    FSettings.reset();
  }
  void Open(bool APublishedOnly) {
    FreeAndNil(FForm);
    FForm = TObjectInspectorForm::Create(nullptr, Ref<IDesigner>(FDesigner.Get()),
                                         TBindingModes{TBindingMode::Read, TBindingMode::Write, TBindingMode::Methods},
                                         APublishedOnly, TProc<>([this] { ++FItemChanges; }));
    FForm->SetBounds(10, 10, 300, 600);
    FForm->Show();
    ASSERT_TRUE(VCLTest::PumpUntil([this] {
      return FForm->Widget() && FForm->Widget()->windowHandle() && FForm->Widget()->windowHandle()->isExposed();
    }));
  }
  // Selects in the designer and lets the window's model repopulate.
  void Choose(const TObjectList& AObjects) {
    FDesigner->SetSelection(AObjects);
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  }
  TInspectorNodesHost* Host() { return FForm->NodesHost(); }
  // The first shown row of that name (nil when none).
  Ref<IInspectorNode> Row(const String& AName) {
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
      if (row->GetName() == AName) return row;
    return nullptr;
  }
  std::vector<String> Names() {
    std::vector<String> names;
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) names.push_back(row->GetName());
    return names;
  }
  String Active() {
    Ref<IInspectorNode> active = Host()->GetCurrentView()->GetActiveNode();
    return active ? active->GetName() : String("(none)");
  }
  int32_t RowsHeight() {
    int32_t height = 0;
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) height += row->GetHeight();
    return height;
  }
  // A key as Qt delivers it to the widget that has the focus (the grid's or its edit's).
  void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier, const QString& AText = QString()) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
    QApplication::sendEvent(target, &release);
    Application->DrainMessages();
  }
  void ClickRow(const Ref<IInspectorNode>& ARow, int32_t X) {
    const int32_t y = Host()->GetNodeTop(ARow) + ARow->GetHeight() / 2;
    VCLTest::Click(Host(), X, y);
    Application->DrainMessages();
  }

  std::unique_ptr<TSettingsHome> FSettings;
  TObjectInspectorForm* FForm = nullptr;
  int FItemChanges = 0;
};

} // namespace Korvane::InspectorTest
