/*
 * Keeps an integer value, its limits and its step in fields and shows them through a QSpinBox
 * while one exists. Value reads the box if there is one and FValue otherwise, and InnerGoing saves
 * the box's value for the time without it. Setters for the limits and options store their field
 * and let Apply bring the value and the box into line.
 */
#include "Vcl.Samples.Spin.h"

#include <QSpinBox>

#include <algorithm>
#include <limits>

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TSpinEdit)

// The limits before the value, which is kept within them.
KV_PUBLISHED(TSpinEdit) {
  Published.Unit("Vcl.Samples.Spin")
      .Property("EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled).Default(true)
      .Property("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement).Default(1)
      .Property("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue).Default(0)
      .Property("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue).Default(0)
      .Property("Value", &TSpinEdit::Value, &TSpinEdit::SetValue).Default(0)
      .Property("OnChange", &TSpinEdit::OnChange);
}

TSpinEdit::TSpinEdit(TComponent* AOwner) : TQtHostedControl(AOwner) {
  SetBounds(0, 0, 121, 22);
  SetTabStop(true);
}

int32_t TSpinEdit::Clamped(int32_t AValue) const {
  if (FMinValue == 0 && FMaxValue == 0) return AValue;
  // The limits may be given in either order; std::clamp needs the lower one first.
  return std::clamp(AValue, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
}

int32_t TSpinEdit::Value() const {
  if (auto* s = static_cast<QSpinBox*>(Inner())) return s->value();
  return FValue;
}

void TSpinEdit::SetValue(int32_t AValue) {
  const int32_t v = Clamped(AValue);
  // Used only without a box, as the box itself signals just real changes.
  const bool changed = v != Value();
  FValue = v;
  if (auto* s = static_cast<QSpinBox*>(Inner())) {
    s->setValue(v); // valueChanged runs OnChange
    return;
  }
  if (changed && OnChange) OnChange(this);
}

void TSpinEdit::SetMinValue(int32_t AValue) {
  FMinValue = AValue;
  Apply();
}

void TSpinEdit::SetMaxValue(int32_t AValue) {
  FMaxValue = AValue;
  Apply();
}

void TSpinEdit::SetIncrement(int32_t AValue) {
  FIncrement = AValue;
  Apply();
}

void TSpinEdit::SetEditorEnabled(bool AValue) {
  FEditorEnabled = AValue;
  Apply();
}

void TSpinEdit::Apply() {
  // Reads the box first, because Configure writes FValue back and an old one would undo the user's
  // input. With limits 1 to 10, a value of 15 becomes 10.
  FValue = Clamped(Value());
  if (auto* s = static_cast<QSpinBox*>(Inner())) Configure(s);
}

void TSpinEdit::Configure(QSpinBox* ASpin) const {
  if (FMinValue == 0 && FMaxValue == 0)
    ASpin->setRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  else
    ASpin->setRange(std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
  ASpin->setSingleStep(FIncrement);
  ASpin->setReadOnly(!FEditorEnabled);
  // Set after the range, which would otherwise limit it to the old bounds.
  ASpin->setValue(FValue);
}

QWidget* TSpinEdit::CreateInner(QWidget* AParent) {
  auto* s = new QSpinBox(AParent);
  Configure(s);
  // Connected after the values: making a window is no change.
  QObject::connect(s, &QSpinBox::valueChanged, s, [this](int) {
    if (OnChange) OnChange(this);
  });
  return s;
}

void TSpinEdit::InnerGoing() { FValue = static_cast<QSpinBox*>(Inner())->value(); }

} // namespace Korvane
