/*
 * Connects the hint window's three settings with the registry and with a small modal form.
 * ToolboxApplyHintSettings carries stored values into the hint window; ToolboxShowOptions copies
 * the window's state into the form's controls, and after the modal run back into the window and
 * from there into the registry. The hint window works in milliseconds, the spin edit in seconds,
 * so the conversion happens at both ends of the modal run.
 */
#include "ToolboxSetupFormUnit.h"

#include <algorithm>
#include <functional>

#include "ImageHint.h"
#include "System.Win.Registry.h"

namespace Korvane {

KV_CLASS_IMPL(TToolboxSetupForm)

const char* const PinlaceHintSettingsKey = "Software\\Korvane\\PinlaceStudio\\Hint";

TToolboxSetupForm::TToolboxSetupForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Toolbox Options");
  SetBorderStyle(bsToolWindow);
  SetPosition(poDesigned);
  SetClientSize(145, 127);
  HintGroupBox = TGroupBox::Create(this);
  HintGroupBox->SetParent(this);
  HintGroupBox->SetCaption(" Hint ");
  HintGroupBox->SetBounds(8, 4, 129, 85);
  CheckBoxAutoHide = TCheckBox::Create(this);
  CheckBoxAutoHide->SetParent(HintGroupBox);
  CheckBoxAutoHide->SetCaption("Auto Hide");
  CheckBoxAutoHide->SetBounds(10, 20, 110, 17);
  IntervalLabel = TLabel::Create(this);
  IntervalLabel->SetParent(HintGroupBox);
  IntervalLabel->SetCaption("Interval:");
  IntervalLabel->SetBounds(10, 50, 45, 13);
  IntervalSpinEdit = TSpinEdit::Create(this);
  IntervalSpinEdit->SetParent(HintGroupBox);
  IntervalSpinEdit->SetMinValue(1);
  IntervalSpinEdit->SetMaxValue(60);
  IntervalSpinEdit->SetValue(1);
  IntervalSpinEdit->SetBounds(60, 46, 57, 22);
  LargeFontCheckBox = TCheckBox::Create(this);
  LargeFontCheckBox->SetParent(this);
  LargeFontCheckBox->SetCaption("Large Font");
  LargeFontCheckBox->SetBounds(18, 98, 110, 17);
}

void ToolboxApplyHintSettings(TImageHint* AHintWindow) {
  if (!AHintWindow) return;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(PinlaceHintSettingsKey)) return;
  // A value of another kind (a text) keeps the window's default.
  auto number = [&reg](const char* AName) { return reg.GetDataType(AName) == rdInteger; };
  // Booleans are stored as integers, so the same type test admits them; a missing value fails it
  // and is not read.
  if (number("AutoHide")) AHintWindow->SetHideTimerEnabled(reg.ReadBool("AutoHide"));
  if (number("LargeFont")) AHintWindow->SetLargeFont(reg.ReadBool("LargeFont"));
  // The interval comes back inside the whole seconds the window offers: a
  // stored 0 or negative one stopped the hide timer, so the hint never hid.
  if (number("AutoHideInterval"))
    AHintWindow->SetInterval(uint32_t(std::clamp<int32_t>(reg.ReadInteger("AutoHideInterval"), 1000, 60000)));
}

namespace {

// An event binds an object and a method, so this wraps the plain function to fit OnShow.
struct TShownCall {
  std::function<void(TToolboxSetupForm*)> Proc;
  void Shown(TObject* ASender) {
    if (Proc) Proc(static_cast<TToolboxSetupForm*>(ASender));
  }
};

} // namespace

void ToolboxShowOptions(TImageHint* AHintWindow, TControl* AButton,
                        const std::function<void(TToolboxSetupForm*)>& AOnShown) {
  if (!AHintWindow) return;
  // The form has no owner, so both the normal and the failing path below must free it.
  TToolboxSetupForm* form = TToolboxSetupForm::Create(nullptr);
  try {
    if (AButton) {
      // With the button's top right corner at screen (500, 300) and a form 150 wide, Left becomes
      // 350 and Top 300.
      const TPoint corner = AButton->ClientToScreen(TPoint{AButton->Width(), 0});
      form->SetLeft(corner.X - form->Width());
      form->SetTop(corner.Y);
    }
    form->CheckBoxAutoHide->SetChecked(AHintWindow->HideTimerEnabled());
    // The division drops part seconds: 2500 ms shows as 2, and is written back as 2000 even when
    // the user changes nothing.
    form->IntervalSpinEdit->SetValue(int32_t(AHintWindow->Interval() / 1000));
    form->LargeFontCheckBox->SetChecked(AHintWindow->LargeFont());
    // OnShow keeps this object's address, so it has to live until ShowModal returns.
    TShownCall shown{AOnShown};
    if (AOnShown) form->OnShow = TNotifyEvent(&shown, &TShownCall::Shown);
    form->ShowModal();
    AHintWindow->SetHideTimerEnabled(form->CheckBoxAutoHide->Checked());
    AHintWindow->SetInterval(uint32_t(form->IntervalSpinEdit->Value()) * 1000);
    AHintWindow->SetLargeFont(form->LargeFontCheckBox->Checked());
    TRegistry reg;
    if (reg.OpenKey(PinlaceHintSettingsKey, true)) {
      // The values are read back from the hint window, so the key holds what the window reports
      // and not the raw control contents.
      reg.WriteBool("AutoHide", AHintWindow->HideTimerEnabled());
      reg.WriteBool("LargeFont", AHintWindow->LargeFont());
      reg.WriteInteger("AutoHideInterval", int32_t(AHintWindow->Interval()));
    }
  } catch (...) {
    form->Free();
    throw;
  }
  form->Free();
}

} // namespace Korvane
