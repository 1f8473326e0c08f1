// The channel page of the waterfall plot's properties dialog: the channels
// as a checked list (the check mark is the channel's Visible), the selected
// channel's name, visibility, level axis (visible, scale mode), level label
// (visible, font) and colour. Every change goes to the plot at once. While a
// name is typed the dialog's OK button is disabled; leaving the edit or Enter
// renames the channel and its list item, Escape (or leaving it for the
// dialog's Cancel button) puts the name back; while a
// name is being typed the edit keeps those two keys from the dialog's
// buttons (so Escape does not close the dialog and apply the typed name).
#pragma once

#include "WYPropertyPages.h"

namespace Korvane {

class TBitBtn;
class TCheckListBox;
class TPaintBox;
class TPanel;
class THKMultiWaterfall;
class THKMultiWaterfallChannel;

class THKMultiWaterfallChannelForm : public TWYPropertyPageForm {
  KV_CLASS(THKMultiWaterfallChannelForm, TWYPropertyPageForm)
public:
  THKMultiWaterfallChannelForm(TComponent* AOwner, THKMultiWaterfall* APlot, int32_t AChannelIndex);
  static THKMultiWaterfallChannelForm* CreateEx(TComponent* AOwner, THKMultiWaterfall* APlot, int32_t AChannelIndex) {
    return Create(AOwner, APlot, AChannelIndex);
  }
  TWinControl* FirstControl() override;

  TPanel* Panel1 = nullptr;
  TCheckListBox* ChannelsListBox = nullptr;
  TCheckBox* VisibleCheckBox = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* NameEdit = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TLabel* Label2 = nullptr;
  TCheckBox* AxisVisibleCheckBox = nullptr;
  TComboBox* ScaleModeComboBox = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TCheckBox* LabelVisibleCheckBox = nullptr;
  TBitBtn* BitBtn3 = nullptr;
  TPanel* ColorPanel = nullptr;
  TPaintBox* ColorPaintBox = nullptr;
  TBitBtn* ColorButton = nullptr;
  TFontDialog* FontDialog = nullptr;
  TColorDialog* ColorDialog = nullptr;

  void ChannelsListBoxClick(TObject* Sender);
  void ChannelsListBoxClickCheck(TObject* Sender);
  void VisibleCheckBoxClick(TObject* Sender);
  void NameEditChange(TObject* Sender);
  void NameEditExit(TObject* Sender);
  void NameEditKeyPress(TObject* Sender, char16_t& Key);
  void AxisVisibleCheckBoxClick(TObject* Sender);
  void LabelVisibleCheckBoxClick(TObject* Sender);
  void ScaleModeComboBoxChange(TObject* Sender);
  void BitBtn3Click(TObject* Sender);
  void ColorButtonClick(TObject* Sender);
  void ColorPaintBoxPaint(TObject* Sender);

private:
  THKMultiWaterfallChannel* Selected() const;
  THKMultiWaterfall* FPlot;
  bool FUpdating = false;
};

} // namespace Korvane
