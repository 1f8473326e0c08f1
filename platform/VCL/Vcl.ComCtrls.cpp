/*
 * Keeps a track bar's and a progress bar's range and position in the controls' own fields and
 * mirrors them into a Qt slider or progress bar. Setters change the fields first, then Apply
 * copies the whole state into the inner widget, doing nothing while there is none; CreateInner
 * starts a new widget from the same fields. For the track bar, changes also flow back: the
 * slider's valueChanged signal updates the field and runs OnChange, so code writing to the slider
 * blocks its signals.
 */
#include "Vcl.ComCtrls.h"

#include <QCursor>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TTrackBar)
KV_CLASS_IMPL(TProgressBar)

KV_PUBLISHED_TYPE(TTrackBarOrientation) { Published.Names({"trHorizontal", "trVertical"}); }
KV_PUBLISHED_TYPE(TTickMark) { Published.Names({"tmBottomRight", "tmTopLeft", "tmBoth"}); }
KV_PUBLISHED_TYPE(TTickStyle) { Published.Names({"tsNone", "tsAuto", "tsManual"}); }

// Max before Min and Position, so a stored range is in place before the position is kept within it.
KV_PUBLISHED(TTrackBar) {
  // The defaults repeat the field initialisers in the class, so the two need to change together.
  Published.Unit("Vcl.ComCtrls")
      .Property("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10)
      .Property("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0)
      .Property("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1)
      .Property("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize).Default(1)
      .Property("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation).Default(trHorizontal)
      .Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0)
      .Property("ThumbLength", &TTrackBar::ThumbLength, &TTrackBar::SetThumbLength).Default(20)
      .Property("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks).Default(tmBottomRight)
      .Property("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle).Default(tsAuto)
      .Property("OnChange", &TTrackBar::OnChange);
}

KV_PUBLISHED(TProgressBar) {
  Published.Unit("Vcl.ComCtrls")
      .Property("TabStop", &TProgressBar::TabStop, &TProgressBar::SetTabStop).Default(false)
      .Property("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100)
      .Property("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0)
      .Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
}

namespace {

// A track bar's or progress bar's Min or Max set to AValue: the other end
// follows when passed, and the position stays inside the range.
void SetRangeEnd(int32_t& AEnd, int32_t AValue, int32_t& AMin, int32_t& AMax, int32_t& APosition) {
  // AEnd is the same variable as AMin or AMax, and comparing addresses tells which one was set.
  // With 0..10 and position 4, a Min of 15 gives AMin 15, then AMax 15, then position 15. The ends
  // are put in order first because std::clamp requires its low bound not to exceed its high bound.
  AEnd = AValue;
  if (&AEnd == &AMin && AMax < AMin) AMax = AMin;
  if (&AEnd == &AMax && AMin > AMax) AMin = AMax;
  APosition = std::clamp(APosition, AMin, AMax);
}

// QSlider exposes its style option only to subclasses.
class TSlider : public QSlider {
public:
  using QSlider::QSlider;
  QStyleOptionSlider Option() const {
    QStyleOptionSlider o;
    initStyleOption(&o);
    return o;
  }

protected:
  // Disabled while pressed, the press ends here: a disabled widget hears no
  // release, and the thumb would follow the pointer with no button held once
  // enabled again.
  void changeEvent(QEvent* AEvent) override {
    if (AEvent->type() == QEvent::EnabledChange && !isEnabled()) {
      const QPointF at = mapFromGlobal(QCursor::pos());
      // The button list is empty because QSlider ignores a release that still reports buttons
      // held. It also ignores one when no part is pressed, so disabling an idle slider changes
      // nothing.
      QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      mouseReleaseEvent(&release);
    }
    QSlider::changeEvent(AEvent);
  }
};

} // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TQtHostedControl(AOwner) { SetBounds(0, 0, 150, 45); }

void TTrackBar::SetMin(int32_t AValue) {
  SetRangeEnd(FMin, AValue, FMin, FMax, FPosition);
  Apply();
}

void TTrackBar::SetMax(int32_t AValue) {
  SetRangeEnd(FMax, AValue, FMin, FMax, FPosition);
  Apply();
}

void TTrackBar::SetPosition(int32_t AValue) {
  // Clamping comes before the comparison: at position 10 of 0..10, a request for 50 becomes 10 and
  // returns without OnChange.
  const int32_t p = std::clamp(AValue, FMin, FMax);
  if (p == FPosition) return;
  FPosition = p;
  Apply();
  // Runs last, so a handler reads the new position. Apply has blocked the slider's own signal, so
  // the handler is not called twice.
  if (OnChange) OnChange(this);
}

void TTrackBar::SetFrequency(int32_t AValue) {
  // Zero and negative values become 1.
  FFrequency = std::max(1, AValue);
  Apply();
}

void TTrackBar::SetLineSize(int32_t AValue) {
  FLineSize = std::max(1, AValue);
  Apply();
}

void TTrackBar::SetTickMarks(TTickMark AValue) {
  FTickMarks = AValue;
  Apply();
}

void TTrackBar::SetTickStyle(TTickStyle AValue) {
  FTickStyle = AValue;
  Apply();
}

void TTrackBar::SetOrientation(TTrackBarOrientation AValue) {
  FOrientation = AValue;
  Apply();
}

void TTrackBar::Apply() {
  auto* s = static_cast<TSlider*>(Inner());
  if (!s) return;
  // Without this, setRange could move the slider's old value and emit valueChanged, whose handler
  // would overwrite FPosition before setValue reads it.
  const QSignalBlocker block(s);
  s->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  // The range goes before the value: going from 0..10 to 0..100 with position 50, the old range
  // would cut the value to 10.
  s->setRange(FMin, FMax);
  s->setValue(FPosition);
  s->setTickInterval(FFrequency);
  s->setPageStep(FFrequency);
  s->setSingleStep(FLineSize);
  QSlider::TickPosition ticks = QSlider::NoTicks;
  // tsAuto and tsManual give the same ticks here; FTickMarks then picks the side.
  if (FTickStyle != tsNone) {
    switch (FTickMarks) {
    case tmBottomRight: ticks = QSlider::TicksBelow; break;
    case tmTopLeft: ticks = QSlider::TicksAbove; break;
    case tmBoth: ticks = QSlider::TicksBothSides; break;
    }
  }
  s->setTickPosition(ticks);
}

QWidget* TTrackBar::CreateInner(QWidget* AParent) {
  auto* s = new TSlider(AParent);
  // The slider is also the context object, so the connection ends with it.
  QObject::connect(s, &QSlider::valueChanged, s, [this](int AValue) {
    FPosition = AValue;
    if (OnChange) OnChange(this);
  });
  // (Inner() is not set yet.)
  const QSignalBlocker block(s);
  s->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  s->setRange(FMin, FMax);
  s->setValue(FPosition);
  s->setTickInterval(FFrequency);
  s->setPageStep(FFrequency);
  s->setSingleStep(FLineSize);
  s->setTickPosition(FTickStyle == tsNone          ? QSlider::NoTicks
                     : FTickMarks == tmBoth        ? QSlider::TicksBothSides
                     : FTickMarks == tmTopLeft     ? QSlider::TicksAbove
                                                   : QSlider::TicksBelow);
  return s;
}

namespace {

TRect SliderPart(const TSlider* S, QStyle::SubControl APart) {
  const QStyleOptionSlider o = S->Option();
  const QRect r = S->style()->subControlRect(QStyle::CC_Slider, &o, APart, S);
  // QRect's right and bottom are the last pixels inside, while these edges lie one past them: left
  // 10 and width 20 give right() 29, stored as 30.
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

} // namespace

TRect TTrackBar::ChannelRect() const {
  SyncLayout();
  auto* s = static_cast<const TSlider*>(Inner());
  return s ? SliderPart(s, QStyle::SC_SliderGroove) : TRect{};
}

TRect TTrackBar::ThumbRect() const {
  SyncLayout();
  auto* s = static_cast<const TSlider*>(Inner());
  return s ? SliderPart(s, QStyle::SC_SliderHandle) : TRect{};
}

TProgressBar::TProgressBar(TComponent* AOwner) : TQtHostedControl(AOwner) {
  SetBounds(0, 0, 150, 17);
  // Agrees with the published default of TabStop.
  SetTabStop(false);
}

void TProgressBar::SetMin(int32_t AValue) {
  SetRangeEnd(FMin, AValue, FMin, FMax, FPosition);
  Apply();
}

void TProgressBar::SetMax(int32_t AValue) {
  SetRangeEnd(FMax, AValue, FMin, FMax, FPosition);
  Apply();
}

void TProgressBar::Apply() {
  if (auto* p = static_cast<QProgressBar*>(Inner())) {
    // QProgressBar ignores a value outside its range, so the range is set first. A range of 0..0
    // makes it show a busy indicator instead of progress.
    p->setRange(FMin, FMax);
    p->setValue(FPosition);
  }
}

QWidget* TProgressBar::CreateInner(QWidget* AParent) {
  auto* p = new QProgressBar(AParent);
  // QProgressBar would otherwise show its percentage text.
  p->setTextVisible(false);
  p->setRange(FMin, FMax);
  p->setValue(FPosition);
  return p;
}

} // namespace Korvane
