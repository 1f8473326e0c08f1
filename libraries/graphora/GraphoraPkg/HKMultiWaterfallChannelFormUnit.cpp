/*
 * Builds the channel page's controls in code and ties them to the channel selected in the list.
 * ChannelsListBoxClick copies that channel into the controls; the other edit handlers write a
 * control's value back to it. Handlers that touch a channel look it up afresh through Selected()
 * and leave the plot alone when it returns null. FUpdating is true while code fills the controls,
 * so the handlers that test it can tell a fill from a user's edit. List rows and plot channels
 * share one index, which the lookup depends on.
 */
#include "HKMultiWaterfallChannelFormUnit.h"

#include <QLineEdit>

#include "HKMultiWaterfall.h"
#include "Vcl.Buttons.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(THKMultiWaterfallChannelForm)

namespace {
// The name edit: while a name is being typed it takes Enter and Escape
// itself (they apply or restore the name) instead of the dialog's buttons;
// those two only (asked with the key), so Tab still leaves it.
class THKChannelNameEdit : public TEdit {
  KV_CLASS_INLINE(THKChannelNameEdit, TEdit)
public:
  using TEdit::TEdit;
  // Answers whether a name is being typed. While it is empty, Enter and Escape are treated as in a
  // plain TEdit.
  TFunc<bool> Typing;

protected:
  void WMGetDlgCode(TMessage& M) override {
    // The base class answers first; the flag is then added to its result with OR, so whatever it
    // asked for stays.
    TEdit::WMGetDlgCode(M);
    if ((M.WParam == VK_RETURN || M.WParam == VK_ESCAPE) && Typing && Typing()) M.Result |= DLGC_WANTALLKEYS;
  }
};

// Creates a control owned by AOwner but shown inside AParent. The bounds count from the parent's
// corner, so a box placed at 8, 36 in GroupBox1 sits at 8, 36 of that group, not of the page.
template <class T> T* Place(TComponent* AOwner, TWinControl* AParent, int32_t X, int32_t Y, int32_t W, int32_t H) {
  T* control = T::Create(AOwner);
  control->SetParent(AParent);
  control->SetBounds(X, Y, W, H);
  return control;
}
} // namespace

THKMultiWaterfallChannelForm::THKMultiWaterfallChannelForm(TComponent* AOwner, THKMultiWaterfall* APlot,
                                                           int32_t AChannelIndex)
    : TWYPropertyPageForm(AOwner), FPlot(APlot) {
  SetCaption("Channels");
  SetDesignedSize(338, 264);
  Panel1 = Place<TPanel>(this, this, 0, 0, 161, 264);
  Panel1->SetBevelOuter(bvNone);
  // Aligned left with a border of 4: the list fills the rest.
  ChannelsListBox = Place<TCheckListBox>(this, Panel1, 4, 4, 153, 256);
  ChannelsListBox->SetItemHeight(13);
  ChannelsListBox->OnClickCheck = TNotifyEvent(this, &THKMultiWaterfallChannelForm::ChannelsListBoxClickCheck);
  VisibleCheckBox = Place<TCheckBox>(this, this, 168, 8, 65, 17);
  VisibleCheckBox->SetCaption("&Visible");
  VisibleCheckBox->OnClick = TNotifyEvent(this, &THKMultiWaterfallChannelForm::VisibleCheckBoxClick);
  Label1 = Place<TLabel>(this, this, 168, 35, 28, 13);
  Label1->SetCaption("&Name");
  auto* nameEdit = Place<THKChannelNameEdit>(this, this, 168, 56, 161, 21);
  // Typing means that the text differs from the channel's name, as with "Bass" over "Channel1".
  // NameEdit is read when the function is called, not here, where the member is still unset.
  nameEdit->Typing = [this] {
    THKMultiWaterfallChannel* channel = Selected();
    return channel && NameEdit->Text() != channel->Name();
  };
  NameEdit = nameEdit;
  NameEdit->OnChange = TNotifyEvent(this, &THKMultiWaterfallChannelForm::NameEditChange);
  NameEdit->OnExit = TNotifyEvent(this, &THKMultiWaterfallChannelForm::NameEditExit);
  NameEdit->OnKeyPress = TKeyPressEvent(this, &THKMultiWaterfallChannelForm::NameEditKeyPress);
  Label1->SetFocusControl(NameEdit);
  GroupBox1 = Place<TGroupBox>(this, this, 168, 88, 161, 65);
  GroupBox1->SetCaption(" Axis ");
  Label2 = Place<TLabel>(this, GroupBox1, 8, 20, 60, 13);
  Label2->SetCaption("&Scale Mode:");
  AxisVisibleCheckBox = Place<TCheckBox>(this, GroupBox1, 90, 13, 65, 17);
  AxisVisibleCheckBox->SetCaption("V&isible");
  AxisVisibleCheckBox->OnClick = TNotifyEvent(this, &THKMultiWaterfallChannelForm::AxisVisibleCheckBoxClick);
  ScaleModeComboBox = Place<TComboBox>(this, GroupBox1, 8, 36, 145, 21);
  ScaleModeComboBox->SetStyle(csDropDownList);
  // The item order is the numbering of TWYDisplayScaleMode: the index is cast to and from that
  // enum. A new mode needs its item at the matching place and a higher limit in
  // ScaleModeComboBoxChange.
  for (const char* mode : {"Linear", "Logarithmic", "Logarithmic Decades"}) ScaleModeComboBox->Items()->Add(mode);
  ScaleModeComboBox->OnChange = TNotifyEvent(this, &THKMultiWaterfallChannelForm::ScaleModeComboBoxChange);
  Label2->SetFocusControl(ScaleModeComboBox);
  GroupBox2 = Place<TGroupBox>(this, this, 168, 161, 161, 48);
  GroupBox2->SetCaption(" Label ");
  LabelVisibleCheckBox = Place<TCheckBox>(this, GroupBox2, 10, 18, 63, 17);
  LabelVisibleCheckBox->SetCaption("Vi&sible");
  LabelVisibleCheckBox->OnClick = TNotifyEvent(this, &THKMultiWaterfallChannelForm::LabelVisibleCheckBoxClick);
  BitBtn3 = Place<TBitBtn>(this, GroupBox2, 74, 14, 75, 25);
  BitBtn3->SetCaption("&Font...");
  BitBtn3->OnClick = TNotifyEvent(this, &THKMultiWaterfallChannelForm::BitBtn3Click);
  ColorPanel = Place<TPanel>(this, this, 184, 224, 41, 21);
  ColorPanel->SetBevelOuter(bvLowered);
  ColorPaintBox = Place<TPaintBox>(this, ColorPanel, 1, 1, 39, 19);
  ColorPaintBox->OnPaint = TNotifyEvent(this, &THKMultiWaterfallChannelForm::ColorPaintBoxPaint);
  ColorButton = Place<TBitBtn>(this, this, 232, 222, 75, 25);
  ColorButton->SetCaption("&Color...");
  ColorButton->OnClick = TNotifyEvent(this, &THKMultiWaterfallChannelForm::ColorButtonClick);
  FontDialog = TFontDialog::Create(this);
  FontDialog->SetOptions(TFontDialogOptions{fdEffects, fdScalableOnly});
  ColorDialog = TColorDialog::Create(this);

  // The list filled with its click handler detached, then the channel selected.
  ChannelsListBox->OnClick = nullptr;
  ChannelsListBox->SetItemIndex(-1);
  ChannelsListBox->Items()->Clear();
  // Row i must stand for channel i. While the rows are added no item is selected, so
  // ChannelsListBoxClickCheck, already attached, would find no channel to change.
  for (int32_t i = 0; i < APlot->Channels()->Count(); ++i) {
    THKMultiWaterfallChannel* channel = APlot->Channels()->GetItem(i);
    ChannelsListBox->Items()->Add(channel->Name());
    ChannelsListBox->SetChecked(i, channel->Visible());
  }
  ChannelsListBox->OnClick = TNotifyEvent(this, &THKMultiWaterfallChannelForm::ChannelsListBoxClick);
  // An index out of range, or a plot without channels, leaves nothing selected here.
  if (AChannelIndex >= 0 && AChannelIndex < ChannelsListBox->Items()->Count()) ChannelsListBox->SetItemIndex(AChannelIndex);
  // Fills the controls for the first time; with no channel selected it returns and they stay as
  // built.
  ChannelsListBoxClick(this);
}

TWinControl* THKMultiWaterfallChannelForm::FirstControl() { return ChannelsListBox; }

// Checks the row against the plot's present channel count, not the list's length. With 3 channels,
// rows 0 to 2 give a channel, while -1 (no selection) and 3 give null.
THKMultiWaterfallChannel* THKMultiWaterfallChannelForm::Selected() const {
  const int32_t index = ChannelsListBox->ItemIndex();
  if (index < 0 || index >= FPlot->Channels()->Count()) return nullptr;
  return FPlot->Channels()->GetItem(index);
}

void THKMultiWaterfallChannelForm::ChannelsListBoxClick(TObject*) {
  THKMultiWaterfallChannel* channel = Selected();
  if (!channel) return;
  // Without this flag, a change event raised by the assignments below would be taken for an edit;
  // NameEditChange, for one, would disable OK.
  FUpdating = true;
  NameEdit->SetText(channel->Name());
  VisibleCheckBox->SetChecked(channel->Visible());
  AxisVisibleCheckBox->SetChecked(channel->Levels()->LevelAxis()->Visible());
  LabelVisibleCheckBox->SetChecked(channel->Levels()->LevelLabel()->Visible());
  ScaleModeComboBox->SetItemIndex(int32_t(channel->Levels()->LevelAxis()->ScaleMode()));
  // The paint box's own Color holds the swatch colour; ColorPaintBoxPaint reads it from there.
  ColorPaintBox->SetColor(HKDisplayColorToColor(channel->Color()));
  ColorPaintBox->Invalidate();
  FUpdating = false;
}

// Reads the check of the selected row, as the event names no row. A click on another row's check
// must therefore select that row before this runs.
void THKMultiWaterfallChannelForm::ChannelsListBoxClickCheck(TObject*) {
  THKMultiWaterfallChannel* channel = Selected();
  if (!channel) return;
  channel->SetVisible(ChannelsListBox->Checked(ChannelsListBox->ItemIndex()));
  FUpdating = true;
  // Taken from the channel rather than from the check, so the box shows the state the channel
  // holds.
  VisibleCheckBox->SetChecked(channel->Visible());
  FUpdating = false;
}

void THKMultiWaterfallChannelForm::VisibleCheckBoxClick(TObject*) {
  THKMultiWaterfallChannel* channel = Selected();
  if (!channel || FUpdating) return;
  channel->SetVisible(VisibleCheckBox->Checked());
  // Keeps the row's check in step with the box, the counterpart of ChannelsListBoxClickCheck.
  ChannelsListBox->SetChecked(ChannelsListBox->ItemIndex(), channel->Visible());
}

void THKMultiWaterfallChannelForm::NameEditChange(TObject*) {
  if (!Selected() || FUpdating) return;
  EnableOK(false);
}

// Runs when the edit loses the focus and, through NameEditKeyPress, on Enter. OK is enabled again
// on every path, even when no channel is selected.
void THKMultiWaterfallChannelForm::NameEditExit(TObject*) {
  if (THKMultiWaterfallChannel* channel = Selected()) {
    // Left for the dialog's Cancel: the name typed goes, as with Escape.
    if (LeftForCancel()) {
      FUpdating = true;
      NameEdit->SetText(channel->Name());
      FUpdating = false;
    } else {
      channel->SetName(NameEdit->Text());
      // The row shows the name read back from the channel, not the typed text.
      ChannelsListBox->Items()->SetStrings(ChannelsListBox->ItemIndex(), channel->Name());
    }
  }
  EnableOK(true);
}

void THKMultiWaterfallChannelForm::NameEditKeyPress(TObject* Sender, char16_t& Key) {
  THKMultiWaterfallChannel* channel = Selected();
  if (!channel) return;
  if (Key == 13) {
    NameEditExit(Sender);
    // A zeroed key counts as handled, so the edit does nothing more with Enter.
    Key = 0;
  } else if (Key == 27) {
    FUpdating = true;
    NameEdit->SetText(channel->Name());
    FUpdating = false;
    // Selects the restored name so that further typing replaces it; skipped if the inner widget is
    // not a QLineEdit.
    if (auto* edit = qobject_cast<QLineEdit*>(NameEdit->Inner())) edit->selectAll();
    // The focus stays in the edit, so NameEditExit does not run now and OK has to be enabled here.
    EnableOK(true);
  }
}

void THKMultiWaterfallChannelForm::AxisVisibleCheckBoxClick(TObject*) {
  if (THKMultiWaterfallChannel* channel = Selected(); channel && !FUpdating)
    channel->Levels()->LevelAxis()->SetVisible(AxisVisibleCheckBox->Checked());
}

void THKMultiWaterfallChannelForm::LabelVisibleCheckBoxClick(TObject*) {
  if (THKMultiWaterfallChannel* channel = Selected(); channel && !FUpdating)
    channel->Levels()->LevelLabel()->SetVisible(LabelVisibleCheckBox->Checked());
}

void THKMultiWaterfallChannelForm::ScaleModeComboBoxChange(TObject*) {
  THKMultiWaterfallChannel* channel = Selected();
  const int32_t index = ScaleModeComboBox->ItemIndex();
  // An index of -1 means no mode is chosen; only 0 to 2 have an enum value to cast to.
  if (!channel || FUpdating || index < 0 || index > 2) return;
  channel->Levels()->LevelAxis()->SetScaleMode(TWYDisplayScaleMode(index));
}

void THKMultiWaterfallChannelForm::BitBtn3Click(TObject*) {
  if (THKMultiWaterfallChannel* channel = Selected()) HKSetupFont(FontDialog, channel->Levels()->LevelLabel()->Font());
}

void THKMultiWaterfallChannelForm::ColorButtonClick(TObject*) {
  THKMultiWaterfallChannel* channel = Selected();
  if (!channel) return;
  ColorDialog->SetColor(HKDisplayColorToColor(channel->Color()));
  // A cancelled dialog leaves the channel's colour as it was.
  if (!ColorDialog->Execute()) return;
  channel->SetColor(HKColorToDisplayColor(ColorDialog->Color()));
  // Refills the page from the channel, which also recolours and repaints the swatch.
  ChannelsListBoxClick(this);
}

// Needs no selected channel, as it fills the box with the colour last stored in it.
void THKMultiWaterfallChannelForm::ColorPaintBoxPaint(TObject*) {
  ColorPaintBox->Canvas()->Brush()->SetColor(ColorPaintBox->Color());
  ColorPaintBox->Canvas()->FillRect(ColorPaintBox->ClientRect());
}

} // namespace Korvane
