/*
 * Runs the text field that edits the value of the grid's active row. An event filter passes the Qt
 * line edit's keys, focus changes and presses to the Inner methods before the line edit acts on
 * them. Activate ties the field to a row and fills it; Enter and a loss of focus then write
 * through SetEditorValue, which does nothing unless the line edit's modified flag is set. For
 * editors with auto update each typed change is written at once, inside a BeginModify and
 * EndModify pair that stays open until Enter, Escape, a loss of focus or a change of row ends it.
 */
#include "Inspector.InplaceEdit.h"

#include <algorithm>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

namespace Korvane {

// The layer's key translation (Vcl.Widget.h, which needs Cairo's headers).
namespace VCLDetail {
uint16_t QtKeyToVK(int AKey);
TShiftState QtModifiersToShift(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons);
} // namespace VCLDetail

namespace Inspector {

KV_CLASS_IMPL(TInplaceEdit)

namespace {

// The program's strings are UTF-8 bytes, while Qt counts UTF-16 units: "é" has size 2 in a String
// and 1 in a QString. Positions and lengths given to the line edit must therefore be measured on
// the QString.
QString Q(const String& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }
String S(const QString& A) { return A.toStdString(); }

// The line edit's input, handed to the in-place edit before the line edit acts.
class TEditInput : public QObject {
public:
  // The line edit is the parent and deletes this object with itself. Qt emits textEdited for the
  // user's edits but not for setText, so filling or completing the field does not call
  // InnerTextEdited again.
  TEditInput(TInplaceEdit* AEdit, QLineEdit* ALine) : QObject(ALine), FEdit(AEdit) {
    ALine->installEventFilter(this);
    QObject::connect(ALine, &QLineEdit::textEdited, this, [this] { FEdit->InnerTextEdited(); });
  }

protected:
  // Returning true keeps the event from the line edit. Focus and mouse events return false, so the
  // line edit still handles them after the in-place edit has.
  bool eventFilter(QObject*, QEvent* AEvent) override {
    switch (AEvent->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(AEvent);
      const uint16_t vk = VCLDetail::QtKeyToVK(k->key());
      const TShiftState shift = VCLDetail::QtModifiersToShift(k->modifiers(), Qt::NoButton);
      char16_t ch = 0;
      if (!k->text().isEmpty()) ch = k->text().at(0).unicode();
      // Ctrl+Enter is turned into a line feed whatever text Qt supplies, so that InnerKeyPress can
      // tell it from plain Enter.
      if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier))
        ch = u'\n';
      return FEdit->InnerKeyPress(vk, shift, ch);
    }
    case QEvent::FocusIn: FEdit->InnerFocusIn(); break;
    case QEvent::FocusOut: FEdit->InnerFocusOut(); break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton)
        FEdit->InnerMousePress(int32_t(static_cast<QMouseEvent*>(AEvent)->timestamp()));
      break;
    default: break;
    }
    return false;
  }

private:
  TInplaceEdit* FEdit;
};

// Letters of any script compare ignoring their case (SameText folds ASCII only).
bool StartsWithNoCase(const String& AValue, const String& APrefix) {
  return Q(AValue).startsWith(Q(APrefix), Qt::CaseInsensitive);
}

} // namespace

TInplaceEdit::TInplaceEdit(TWinControl* AParent, TInspectorNodesHostBase* AInspector, TInspectorEditHost* AEditHost,
                           bool ALargeFont)
    : TQtHostedControl(AParent), FInspector(AInspector), FEditHost(AEditHost) {
  SetVisible(false);
  SetTabStop(false);
  SetParent(AParent);
  UpdateFont(ALargeFont);
}

// The text, the read-only state and the editor may have been set before the widget exists, so all
// of them are applied here from the fields.
QWidget* TInplaceEdit::CreateInner(QWidget* AParent) {
  auto* line = new QLineEdit(AParent);
  line->setFrame(false);
  line->setTextMargins(2, 1, 2, 0);
  line->setText(Q(FValue));
  line->setReadOnly(FReadOnly);
  if (IsSecretMemberEditor(FEditor.Get())) line->setEchoMode(QLineEdit::Password);
  new TEditInput(this, line);
  return line;
}

// Keeps the typed text in FValue, where Text finds it once the widget is gone and CreateInner
// takes it from.
void TInplaceEdit::InnerGoing() { FValue = Text(); }

// Without this flag Tab would be treated as moving between controls and would not arrive in
// KeyDown.
void TInplaceEdit::WMGetDlgCode(TMessage& M) {
  TQtHostedControl::WMGetDlgCode(M);
  M.Result |= DLGC_WANTTAB;
}

String TInplaceEdit::Text() const {
  if (auto* l = static_cast<QLineEdit*>(Inner())) return S(l->text());
  return FValue;
}

void TInplaceEdit::SetText(const String& AValue) {
  FValue = AValue;
  if (auto* l = static_cast<QLineEdit*>(Inner())) l->setText(Q(AValue));
}

// With a selection the cursor can stand at either end of it, so the start of the selection is
// reported instead.
int32_t TInplaceEdit::SelStart() const {
  auto* l = static_cast<QLineEdit*>(Inner());
  if (!l) return 0;
  return l->hasSelectedText() ? int32_t(l->selectionStart()) : int32_t(l->cursorPosition());
}

int32_t TInplaceEdit::SelLength() const {
  auto* l = static_cast<QLineEdit*>(Inner());
  return l ? int32_t(l->selectedText().size()) : 0;
}

// The flag lives in the line edit, and Qt clears it on every setText. Code that sets a text to be
// written must set the flag again afterwards. Without a widget nothing counts as modified.
bool TInplaceEdit::Modified() const {
  auto* l = static_cast<QLineEdit*>(Inner());
  return l && l->isModified();
}

void TInplaceEdit::SetModified(bool AValue) {
  if (auto* l = static_cast<QLineEdit*>(Inner())) l->setModified(AValue);
}

void TInplaceEdit::SelectAll() {
  if (auto* l = static_cast<QLineEdit*>(Inner())) l->selectAll();
}

void TInplaceEdit::SetBold(bool ABold) {
  TFontStyles style = Font()->Style();
  if (ABold)
    style.Include(fsBold);
  else
    style.Exclude(fsBold);
  Font()->SetStyle(style);
}

void TInplaceEdit::UpdateFont(bool ALargeFont) {
  Font()->SetName("Microsoft Sans Serif");
  Font()->SetSize(ALargeFont ? 16 : 8);
}

void TInplaceEdit::Activate(const Ref<IPropertyInspectorNode>& ANode, const Ref<IPropertyEditor>& AEditor,
                            bool ASetFocus) {
  // The previous row's open modification is closed before the fields are switched to the new row.
  EndAutoEdit();
  FEditor = AEditor;
  FNode = ANode;
  TCXRect rect = ANode->GetEditRectangle();
  // The buttons share the value rectangle: 100 pixels with 32 pixels of visible buttons leave 68
  // for the text.
  if (FEditHost) rect.Width -= FEditHost->GetVisibleEditorButtonsWidth();
  Move(rect);
  FAutoUpdate = AEditor && AEditor->GetAutoUpdate();
  Ref<IInspectorNode> node = ANode.Query<IInspectorNode>();
  FReadOnly = !node || node->GetIsReadOnly();
  if (auto* l = static_cast<QLineEdit*>(Inner())) l->setReadOnly(FReadOnly);
  Font()->SetColor(FReadOnly ? clGrayText : clWindowText);
  SetBold(node && !node->GetIsDefault());
  // Must come before PopulateEditor, because SetFocus does nothing while the edit is hidden.
  Show();
  PopulateEditor(ASetFocus, false);
}

// Drops a waiting refresh and closes the open modification before the row is let go. FEditor stays
// set until the next Activate, so code that needs a row has to test FNode.
void TInplaceEdit::Deactivate() {
  if (FRefresh) FRefresh->Clear();
  EndAutoEdit();
  FNode = nullptr;
  Hide();
}

void TInplaceEdit::Move(const TCXRect& ALoc) {
  // When the buttons leave no room the old bounds stay, and the focus is not taken either.
  if (ALoc.Width <= 0 || ALoc.Height <= 0) return;
  SetBounds(ALoc.X, ALoc.Y, ALoc.Width, ALoc.Height);
  Invalidate();
  if (FInspector && FInspector->GetFocused() && !FInspector->GetInNameSearch()) SetFocus();
}

void TInplaceEdit::UpdateLoc() {
  if (!Visible() || !FNode) return;
  TCXRect rect = FNode->GetEditRectangle();
  // The buttons are arranged in the full rectangle; only then is their width taken off for the
  // edit.
  if (FInspector) FInspector->ArrangeButtons(FNode.Query<IInspectorNode>(), rect);
  if (FEditHost) rect.Width -= FEditHost->GetVisibleEditorButtonsWidth();
  Move(rect);
}

void TInplaceEdit::SetFocus() {
  if (Visible()) TQtHostedControl::SetFocus();
}

void TInplaceEdit::SetCaretFocus() {
  if (Visible()) TQtHostedControl::SetFocus();
}

String TInplaceEdit::ShownValue() {
  // A secret is never put into the edit: it starts empty.
  if (!FEditor || IsSecretMemberEditor(FEditor.Get())) return String();
  const std::vector<String> values = FEditor->GetStringValues(nullptr);
  return values.empty() ? String() : values.front();
}

// Replaces whatever was typed with the editor's present value and clears the modified flag through
// SetText. The whole text ends up selected, so the next character replaces it.
void TInplaceEdit::PopulateEditor(bool ASetFocus, bool AFromResetButton) {
  if (!FEditor) return;
  if (auto* l = static_cast<QLineEdit*>(Inner()))
    l->setEchoMode(IsSecretMemberEditor(FEditor.Get()) ? QLineEdit::Password : QLineEdit::Normal);
  SetText(ShownValue());
  if (Ref<IInspectorNode> node = FNode.Query<IInspectorNode>()) {
    const bool isDefault = node->GetIsDefault();
    if (FEditHost && !AFromResetButton) FEditHost->SetResetButtonVisible(!isDefault);
    SetBold(!isDefault);
  }
  if (ASetFocus && !(FInspector && FInspector->GetInNameSearch())) SetFocus();
  SelectAll();
}

// Returns false only when the write threw. AExiting ends the edit and shows the value again;
// AFromKill says that a loss of focus caused it. After a failed Enter the field shows the editor's
// value again, while after a failed focus loss the typed text stays.
bool TInplaceEdit::SetEditorValue(bool AExiting, bool AFromKill) {
  // A write already runs (its error display took the focus): no second one.
  if (FInWrite) return true;
  if (!Modified() || !FEditor) {
    if (AExiting) EndAutoEdit();
    return true;
  }
  bool ok = true;
  FInWrite = true;
  try {
    FEditor->SetStringValue(Text());
    if (Ref<IInspectorNode> node = FNode.Query<IInspectorNode>()) SetBold(!node->GetIsDefault());
  } catch (Exception& e) {
    ok = false;
    if (Application) Application->ShowException(e);
  }
  FInWrite = false;
  // The edit ends here unless a failed write keeps it for correcting.
  if (AExiting && ok) EndAutoEdit();
  // A failed write after a focus loss keeps the typed text for correcting.
  if (AExiting && (ok || !AFromKill)) PopulateEditor(!AFromKill, false);
  if (FInspector) FInspector->Invalidate();
  return ok;
}

void TInplaceEdit::ValueChangedElsewhere() {
  if (!FNode || !FEditor) return;
  if (!FRefresh) FRefresh = TMainThreadExecute::Create();
  const Ref<IPropertyInspectorNode> node = FNode;
  // The row is captured so that a refresh which runs after the grid has moved to another row can
  // be recognized and dropped.
  FRefresh->Execute(true, [this, node] {
    // Still this row's edit, and nothing typed or being written.
    if (FNode != node || !FEditor || !Visible() || FInWrite || FAutoEditDesigner || Modified()) return;
    Ref<IInspectorNode> row = node.Query<IInspectorNode>();
    if (!FInspector || !row || FInspector->GetCurrentView()->GetActiveNode() != row) return;
    // An equal text is left alone, since filling the field again would select all of it and move
    // the caret.
    if (ShownValue() == Text()) return;
    PopulateEditor(false, false);
  }, true);
}

void TInplaceEdit::AutoComplete(const String& AText) {
  Ref<IPropertyEditorDropDownStringList> list = FEditor.Query<IPropertyEditorDropDownStringList>();
  auto* l = static_cast<QLineEdit*>(Inner());
  if (!list || !l || AText.empty()) return;
  for (const String& value : list->GetStringListValues()) {
    if (!StartsWithNoCase(value, AText)) continue;
    // Typing "al" with "alClient" in the list sets the whole value and selects 6 characters from
    // position 2, so the next letter typed replaces the completed part. The first match in list
    // order wins, and its spelling replaces the typed case.
    const int32_t typed = int32_t(Q(AText).size());
    const QString whole = Q(value);
    l->setText(whole);
    l->setModified(true);
    l->setSelection(typed, int32_t(whole.size()) - typed);
    return;
  }
}

void TInplaceEdit::DblClick() {
  if (!FEditor) return;
  // An editor's own dialog; the framework's dialog that only picks from the
  // editor's value list gives way to stepping through that list.
  Ref<IPropertyEditorDialog> dialog = FEditor.Query<IPropertyEditorDialog>();
  if (dialog && dynamic_cast<TInjectedPropertyEditorDialog*>(dialog.Get()) &&
      FEditor.Query<IPropertyEditorDropDownStringList>())
    dialog = nullptr;
  if (dialog) {
    dialog->Execute(nullptr);
    if (Ref<IInspectorNode> node = FNode.Query<IInspectorNode>()) node->InvalidateValue(true);
    return;
  }
  Ref<IPropertyEditorDropDownStringList> list = FEditor.Query<IPropertyEditorDropDownStringList>();
  if (!list) return;
  const std::vector<String> values = list->GetStringListValues();
  if (values.empty()) return;
  const String current = Text();
  // The search stops before the last value, so the last one and a text not in the list both step
  // to the first. With A, B, C: A gives B, C gives A.
  size_t next = 0;
  for (size_t i = 0; i + 1 < values.size(); ++i)
    if (values[i] == current) {
      next = i + 1;
      break;
    }
  SetText(values[next]);
  // SetText has just cleared the flag, and SetEditorValue would skip the write without it.
  if (auto* l = static_cast<QLineEdit*>(Inner())) l->setModified(true);
  SetEditorValue(true, false);
}

void TInplaceEdit::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TQtHostedControl::KeyDown(AKey, AShift);
  // Tab takes the layer's key path only (the line edit never sees it): the grid gets it here.
  if (AKey == VK_TAB && FEditHost) {
    FEditHost->EditKeyDown(AKey, AShift);
    AKey = 0;
  }
}

bool TInplaceEdit::InnerKeyPress(uint16_t AKey, TShiftState AShift, char16_t AChar) {
  if (AKey == VK_TAB) return true; // handed on by KeyDown
  // Key down: the grid first, then the navigation keys are swallowed.
  FIgnoreChange = AKey == VK_DELETE;
  // The grid may change rows, hide the edit or destroy the widget while handling the key. The
  // pointer turns null on destruction, and the key then goes no further.
  const QPointer<QWidget> inner(Inner());
  if (FEditHost) {
    // The grid gets a copy, so the tests below still see the original key even if the grid changes
    // it.
    uint16_t key = AKey;
    FEditHost->EditKeyDown(key, AShift);
    if (!inner || !Visible()) return true;
  }
  const bool ctrl = AShift.Contains(ssCtrl);
  if (AKey == VK_TAB || AKey == VK_PRIOR || AKey == VK_NEXT || AKey == VK_UP || AKey == VK_DOWN ||
      (ctrl && (AKey == VK_HOME || AKey == VK_END)))
    return true;
  // Characters.
  auto* l = static_cast<QLineEdit*>(Inner());
  if (AChar == 8 || (l && l->hasSelectedText())) FIgnoreChange = true;
  switch (AChar) {
  case u'\t': return true;
  case u'\n': DblClick(); return true;
  case u'\r':
    if (Modified()) {
      SetEditorValue(true, false);
    } else {
      EndAutoEdit();
      SelectAll();
    }
    return true;
  case 27:
    // The edit's writes are taken back: the values before it, and no modification.
    if (FAutoEditDesigner && FEditor && !FValuesBeforeEdit.empty()) {
      try {
        // Equal values are restored with one write. If two objects held "5" and "7", each gets its
        // own value back, provided the same objects are still selected; otherwise nothing is
        // restored.
        if (std::all_of(FValuesBeforeEdit.begin(), FValuesBeforeEdit.end(),
                        [&](const String& v) { return v == FValuesBeforeEdit.front(); })) {
          FEditor->SetStringValue(FValuesBeforeEdit.front());
        } else if (FAutoEditDesigner->GetRootSelection() == FRootsBeforeEdit &&
                   FInstanceValuesBeforeEdit.size() == FRootsBeforeEdit.size()) {
          // Objects that differed get each its own value back.
          for (size_t i = 0; i < FRootsBeforeEdit.size(); ++i)
            FEditor->SetInstanceValue(FRootsBeforeEdit[i], FInstanceValuesBeforeEdit[i]);
        }
      } catch (Exception& e) {
        if (Application) Application->ShowException(e);
      }
    }
    EndAutoEdit();
    PopulateEditor(true, false);
    return true;
  default: return false;
  }
}

void TInplaceEdit::InnerTextEdited() {
  // Typing taken back (Ctrl+Z) to the text the edit started from leaves the
  // field unmodified; an edit that has written since writes it all the same,
  // so the objects take back what the field shows.
  if (!Modified() && FAutoEditDesigner) SetModified(true);
  if (!Modified()) return;
  // Completion runs before the write, so an auto-updating editor receives the completed value and
  // not just the typed letters.
  if (!FIgnoreChange) AutoComplete(Text());
  FIgnoreChange = false;
  if (FAutoUpdate) {
    // Must precede the write: it records the values that Escape restores.
    BeginAutoEdit();
    SetEditorValue(false, false);
  }
}

void TInplaceEdit::BeginAutoEdit() {
  // Later keystrokes of the same edit return here, which keeps the values from before the first
  // write and opens only one modification.
  if (FAutoEditDesigner || !FEditor) return;
  Ref<IDesigner> designer = FEditor->GetDesigner();
  if (!designer) return;
  FValuesBeforeEdit = FEditor->GetStringValues(nullptr);
  FRootsBeforeEdit = designer->GetRootSelection();
  FInstanceValuesBeforeEdit = FEditor->GetInstanceValues(nullptr);
  FAutoEditDesigner = designer;
  designer->BeginModify();
}

// May be called at any time; without an open edit it does nothing. It closes the designer that was
// opened, even if FEditor has changed since.
void TInplaceEdit::EndAutoEdit() {
  if (!FAutoEditDesigner) return;
  // Taken first: what EndModify's listeners do may end the edit again.
  Ref<IDesigner> designer = std::move(FAutoEditDesigner);
  FAutoEditDesigner = nullptr;
  FValuesBeforeEdit.clear();
  FRootsBeforeEdit.clear();
  FInstanceValuesBeforeEdit.clear();
  designer->EndModify();
}

void TInplaceEdit::InnerFocusIn() {
  // The focus coming back after a failed write keeps the typed text.
  if (FRegainingFocus || FInWrite) return;
  PopulateEditor(false, false);
}

void TInplaceEdit::InnerFocusOut() {
  if (FInWrite || !FEditor) return;
  // Moving to the grid or one of its buttons does not end the edit, so the typed text stays
  // unwritten for now.
  if (FEditHost && FEditHost->GetFocusOnGridOrButtons()) return;
  if (!SetEditorValue(true, true)) {
    // The flag keeps InnerFocusIn from refilling the field when the focus returns. Setting the
    // modified flag makes the next Enter or focus loss try the write again.
    FRegainingFocus = true;
    if (auto* l = static_cast<QLineEdit*>(Inner())) {
      l->setFocus(Qt::OtherFocusReason);
      l->setModified(true);
    }
    FRegainingFocus = false;
  }
  if (FEditHost) FEditHost->StopNameSearch();
}

void TInplaceEdit::InnerMousePress(int32_t ATime) {
  // Zero means no earlier press is noted. The time is cleared before the test, so one noted press
  // pairs with at most one later press. With a limit of 500 ms, a press noted at 1000 and another
  // at 1400 count as a double click; one at 1600 does not.
  const int32_t clickTime = FClickTime;
  FClickTime = 0;
  if (clickTime != 0 && ATime - clickTime <= Mouse->DoubleClickTime()) DblClick();
}

} // namespace Inspector
} // namespace Korvane
