// The spin edit [QSpinBox]: an integer Value stepped by Increment with the
// arrows or keys, or typed. MinValue and MaxValue bound it; both 0 means
// unbounded (the platform's rule). A Value set outside the bounds is brought
// inside. OnChange after every change of Value.
#pragma once

#include "Vcl.StdCtrls.h"

class QSpinBox;

namespace Korvane {

class TSpinEdit : public TQtHostedControl {
  KV_CLASS(TSpinEdit, TQtHostedControl)
public:
  explicit TSpinEdit(TComponent* AOwner = nullptr);
  int32_t Value() const;
  void SetValue(int32_t AValue);
  int32_t MinValue() const { return FMinValue; }
  void SetMinValue(int32_t AValue);
  int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t AValue);
  int32_t Increment() const { return FIncrement; }
  void SetIncrement(int32_t AValue);
  bool EditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool AValue);
  TNotifyEvent OnChange;

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void InnerGoing() override;

private:
  int32_t Clamped(int32_t AValue) const;
  void Configure(QSpinBox* ASpin) const;
  void Apply();
  int32_t FValue = 0, FMinValue = 0, FMaxValue = 0, FIncrement = 1;
  bool FEditorEnabled = true;
};

} // namespace Korvane
