#include "Vcl.StdCtrls.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <vector>

#include "System.SysUtils.h"

#include "Vcl.Menus.h"
#include "Vcl.Widget.h"

#include "Korvane.Filer.h"
#include "System.Published.h"
#include "Vcl.QtText.h"

namespace Korvane {

String WithoutAccelMark(const String& ACaption, size_t* AAccel) {
  if (AAccel) *AAccel = String::npos;
  String out;
  for (size_t i = 0; i < ACaption.size(); ++i) {
    if (ACaption[i] == '&' && i + 1 < ACaption.size()) {
      ++i;
      if (ACaption[i] != '&' && AAccel && *AAccel == String::npos) *AAccel = out.size();
    }
    out += ACaption[i];
  }
  return out;
}

bool IsAccel(char16_t AKey, const String& ACaption) {
  size_t at = String::npos;
  const String drawn = WithoutAccelMark(ACaption, &at);
  if (at == String::npos || at >= drawn.size()) return false;
  size_t n = 1;
  while (at + n < drawn.size() && (uint8_t(drawn[at + n]) & 0xC0) == 0x80) ++n;
  const QString mark = QString::fromUtf8(drawn.data() + at, qsizetype(n));
  return QString::compare(mark, QString(QChar(AKey)), Qt::CaseInsensitive) == 0;
}

namespace {

// A graphic control takes its accelerator while it and every parent are
// visible and enabled on a shown form.
bool TakesAccel(const TControl* AControl) {
  if (!AControl->Showing()) return false;
  for (const TControl* c = AControl; c; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

// A hosted check or radio button's text, without the shortcut Qt would grab
// for its "&" mark: the form gives accelerators out (CM_DIALOGCHAR).
void SetButtonText(QAbstractButton* AButton, const String& ACaption) {
  AButton->setText(VclQt::Q(ACaption));
  AButton->setShortcut(QKeySequence());
}

// Draws ALine at X, Y with its character at AAccel (npos for none) underlined.
void TextOutMarked(TCanvas* ACanvas, int32_t X, int32_t Y, const String& ALine, size_t AAccel) {
  if (AAccel == String::npos || AAccel >= ALine.size()) return ACanvas->TextOut(X, Y, ALine);
  size_t n = 1;
  while (AAccel + n < ALine.size() && (uint8_t(ALine[AAccel + n]) & 0xC0) == 0x80) ++n;
  const String before = ALine.substr(0, AAccel), mark = ALine.substr(AAccel, n);
  ACanvas->TextOut(X, Y, before);
  const TFontStyles style = ACanvas->Font()->Style();
  TFontStyles underlined = style;
  underlined.Include(fsUnderline);
  ACanvas->Font()->SetStyle(underlined);
  ACanvas->TextOut(X + ACanvas->TextWidth(before), Y, mark);
  ACanvas->Font()->SetStyle(style);
  ACanvas->TextOut(X + ACanvas->TextWidth(before + mark), Y, ALine.substr(AAccel + n));
}

} // namespace

KV_CLASS_IMPL(TCustomButton)
KV_CLASS_IMPL(TButton)

TCustomButton::TCustomButton(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  FColor = clBtnFace;
  SetTabStop(true);
}

TCustomButton::~TCustomButton() = default;

void TCustomButton::Dispatch(TMessage& M) {
  if (M.Msg == CM_DIALOGCHAR) {
    if (!IsAccel(char16_t(M.WParam), Caption()) || !CanFocus()) return TCustomControl::Dispatch(M);
    M.Result = 1;
    Click();
    return;
  }
  if (M.Msg != CM_DIALOGKEY) return TCustomControl::Dispatch(M);
  const bool mine = (M.WParam == VK_RETURN && IsActive()) || (M.WParam == VK_ESCAPE && FCancel);
  if (!mine || !Showing() || !Enabled()) return;
  Click();
  M.Result = 1;
}

void TCustomButton::WMGetDlgCode(TMessage& M) { M.Result = DLGC_BUTTON; }

bool TCustomButton::IsActive() const {
  QWidget* focus = QApplication::focusWidget();
  TWinControl* focused = focus ? VCLDetail::ControlOfWidget(focus) : nullptr;
  if (dynamic_cast<TCustomButton*>(focused)) return focused == this;
  return FDefault;
}

void TCustomButton::Click() {
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TCustomControl::Click();
}

void TCustomButton::WMLButtonDblClk(TMessage& M) {
  TCustomControl::WMLButtonDblClk(M);
  // The second press of a double click presses the button as the first did
  // (the platform's push buttons): its release clicks it too.
  if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
}

void TCustomButton::SetPressed(bool AValue) {
  if (FPressed == AValue) return;
  FPressed = AValue;
  Invalidate();
}

void TCustomButton::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  FTracking = true;
  SetPressed(true);
}

void TCustomButton::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(AShift, X, Y);
  if (FTracking) SetPressed(X >= 0 && Y >= 0 && X < Width() && Y < Height());
}

void TCustomButton::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  FTracking = false;
  SetPressed(false);
  TCustomControl::MouseUp(AButton, AShift, X, Y);
}

void TCustomButton::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  if (AKey != VK_SPACE || FTracking) return;
  FSpaceDown = true;
  SetPressed(true);
}

void TCustomButton::KeyUp(uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyUp(AKey, AShift);
  if (AKey != VK_SPACE || !FSpaceDown) return;
  FSpaceDown = false;
  SetPressed(false);
  if (Enabled()) Click();
}

void TCustomButton::DoExit() {
  // The focus went while Space was held: its release clicks nothing.
  if (FSpaceDown) {
    FSpaceDown = false;
    SetPressed(false);
  }
  TCustomControl::DoExit();
}

void TCustomButton::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  Invalidate();
}

void TCustomButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  const TColor light = FPressed ? clBtnShadow : clBtnHighlight;
  const TColor dark = FPressed ? clBtnHighlight : cl3DDkShadow;
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  if (FDefault) {
    c->Brush()->SetColor(clWindowFrame);
    c->FrameRect(r);
  }
  const int32_t in = FDefault ? 1 : 0;
  c->Pen()->SetColor(light);
  c->MoveTo(r.Left + in, r.Bottom - 1 - in);
  c->LineTo(r.Left + in, r.Top + in);
  c->LineTo(r.Right - 1 - in, r.Top + in);
  c->Pen()->SetColor(dark);
  c->LineTo(r.Right - 1 - in, r.Bottom - 1 - in);
  c->LineTo(r.Left + in, r.Bottom - 1 - in);
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(bsClear);
  size_t accel = String::npos;
  const String text = WithoutAccelMark(Caption(), &accel);
  const int32_t shift = FPressed ? 1 : 0;
  TextOutMarked(c, (r.Width() - c->TextWidth(text)) / 2 + shift, (r.Height() - c->TextHeight(text)) / 2 + shift, text,
                accel);
}

// ---------------------------------------------------------------------------
// Hosted controls

KV_CLASS_IMPL(TQtHostedControl)
KV_CLASS_IMPL(TLabel)
KV_CLASS_IMPL(TEdit)
KV_CLASS_IMPL(TMemo)
KV_CLASS_IMPL(TCheckBox)
KV_CLASS_IMPL(TComboBox)
KV_CLASS_IMPL(TListBox)
KV_CLASS_IMPL(TGroupBox)

KV_PUBLISHED_TYPE(TAlignment) { Published.Names({"taLeftJustify", "taRightJustify", "taCenter"}); }
KV_PUBLISHED_TYPE(TTextLayout) { Published.Names({"tlTop", "tlCenter", "tlBottom"}); }
KV_PUBLISHED_TYPE(TListBoxStyle) {
  Published.Names({"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"});
}

KV_PUBLISHED(TCustomButton) {
  Published.Unit("Vcl.StdCtrls")
      .Property("TabStop", &TCustomButton::TabStop, &TCustomButton::SetTabStop).Default(true)
      .Property("Cancel", &TCustomButton::Cancel, &TCustomButton::SetCancel).Default(false)
      .Property("Default", &TCustomButton::Default, &TCustomButton::SetDefault).Default(false)
      .Property("ModalResult", &TCustomButton::ModalResult, &TCustomButton::SetModalResult)
      .Alias<TModalResultAlias>().Default(mrNone);
}

KV_PUBLISHED(TButton) {
  Published.Unit("Vcl.StdCtrls").Property("Caption", &TButton::Caption, &TButton::SetCaption).Default(String());
}

KV_PUBLISHED(TQtHostedControl) {
  Published.Unit("Vcl.StdCtrls").Property("TabStop", &TQtHostedControl::TabStop, &TQtHostedControl::SetTabStop).Default(true);
}

KV_PUBLISHED(TLabel) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Caption", &TLabel::Caption, &TLabel::SetCaption).Default(String())
      .Property("ParentColor", &TLabel::ParentColor, &TLabel::SetParentColor).Default(true)
      .Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify)
      .Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true)
      .Property("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl)
      .Property("Layout", &TLabel::Layout, &TLabel::SetLayout).Default(tlTop)
      .Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true)
      .Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(true)
      .Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
}

KV_PUBLISHED(TEdit) {
  Published.Unit("Vcl.StdCtrls")
      .Property("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(false)
      .Property("Text", &TEdit::Text, &TEdit::SetText).Default(String())
      .Property("OnChange", &TEdit::OnChange);
}

KV_PUBLISHED(TMemo) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Lines", &TMemo::Lines, &TMemo::SetLines)
      .Property("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly).Default(false)
      .Property("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars).Default(ssNone)
      .Property("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(true)
      .Property("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns).Default(true)
      .Property("OnChange", &TMemo::OnChange);
}

KV_PUBLISHED(TCheckBox) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption).Default(String())
      .Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
}

KV_PUBLISHED_TYPE(TComboBoxStyle) {
  Published.Names({"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"});
}
KV_PUBLISHED_TYPE(TScrollStyle) { Published.Names({"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}); }

// Style first (it decides what Text means), then the items, the pick and the text.
KV_PUBLISHED(TComboBox) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Style", &TComboBox::Style, &TComboBox::SetStyle).Default(csDropDown)
      .Property("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight).Default(16)
      .Property("Items", &TComboBox::Items, &TComboBox::SetItems)
      .Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex).Default(-1)
      .Property("Text", &TComboBox::Text, &TComboBox::SetText).Default(String())
      .Property("OnChange", &TComboBox::OnChange)
      .Property("OnDrawItem", &TComboBox::OnDrawItem)
      .Property("OnMeasureItem", &TComboBox::OnMeasureItem);
}

KV_PUBLISHED(TListBox) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Style", &TListBox::Style, &TListBox::SetStyle).Default(lbStandard)
      .Property("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight).Default(16)
      .Property("Items", &TListBox::Items, &TListBox::SetItems)
      .Property("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect).Default(false)
      .Property("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex).Default(-1)
      .Property("OnDrawItem", &TListBox::OnDrawItem)
      .Property("OnMeasureItem", &TListBox::OnMeasureItem);
}

KV_PUBLISHED(TGroupBox) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption).Default(String())
      .Property("ParentColor", &TGroupBox::ParentColor, &TGroupBox::SetParentColor).Default(true);
}

namespace {

using VclQt::Q;
using VclQt::ToQColor;

// A button keeps the arrows from its Qt widget, which would move the focus.
void KeepArrows(uint16_t& AKey) {
  if (AKey >= VK_LEFT && AKey <= VK_DOWN) AKey = 0;
}

// A TStrings whose every change is reported to its control. Stored as the
// list of its strings ("Strings"), as the platform stores lines and items.
class TNotifyingStrings : public TStringList {
  KV_CLASS_INLINE(TNotifyingStrings, TStringList)
public:
  // AShifting, when given, hears of an item about to be inserted or deleted
  // at an index (before the change and its report).
  explicit TNotifyingStrings(std::function<void()> AChanged,
                             std::function<void(int32_t, bool)> AShifting = nullptr)
      : FChanged(std::move(AChanged)), FShifting(std::move(AShifting)) {}
  // While muted, changes are not reported (they came from the widget).
  bool Muted = false;
  void InsertObject(int32_t Index, const String& S, TObject* AObject) override {
    if (FShifting && !Muted && !Sorted() && Index >= 0 && Index <= Count()) FShifting(Index, true);
    TStringList::InsertObject(Index, S, AObject);
  }
  void Delete(int32_t Index) override {
    if (FShifting && !Muted && Index >= 0 && Index < Count()) FShifting(Index, false);
    TStringList::Delete(Index);
  }

protected:
  void DefineProperties(TFiler* AFiler) override {
    AFiler->DefineProperty(
        "Strings",
        TReaderProc([this](TReader* R) {
          BeginUpdate();
          try {
            Clear();
            R->ReadListBegin();
            while (!R->EndOfList()) Add(R->ReadString());
            R->ReadListEnd();
          } catch (...) {
            EndUpdate();
            throw;
          }
          EndUpdate();
        }),
        TWriterProc([this](TWriter* W) {
          W->WriteListBegin();
          for (int32_t i = 0; i < Count(); ++i) W->WriteString(Strings(i));
          W->WriteListEnd();
        }),
        Count() > 0);
  }
  void Changed() override {
    TStringList::Changed();
    if (FChanged && !Muted) FChanged();
  }

private:
  std::function<void()> FChanged;
  std::function<void(int32_t, bool)> FShifting;
};

} // namespace

TQtHostedControl::TQtHostedControl(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

// The hosted widget is the control's window itself: no window of the
// layer's own around it.
QWidget* TQtHostedControl::CreateWidget(QWidget* AParentWidget) {
  FInner = CreateInner(AParentWidget);
  return FInner;
}

void TQtHostedControl::CreateWnd() {
  TWinControl::CreateWnd();
  ApplyLook();
  VCLDetail::HostWidgetInput(this, FInner, InnerTakesMouseFirst());
  // A new widget shows its own cursors; only another one is set over them.
  if (FCursor != crDefault) ApplyCursor();
}

void TQtHostedControl::SyncLayout() const {
  if (FInner && !FInner->isWindow()) QWidgetItem(FInner).setGeometry(VCLDetail::QtWidgetRectOf(Left(), Top(), Width(), Height()));
}

void TQtHostedControl::BoundsChanged(const TRect& AOld) {
  TWinControl::BoundsChanged(AOld);
  SyncLayout();
}

void TQtHostedControl::ParentChanged(TWinControl* AOld) {
  TWinControl::ParentChanged(AOld);
  SyncLayout();
}

void TQtHostedControl::DestroyWnd() {
  if (FInner) InnerGoing();
  FInner = nullptr;
  TWinControl::DestroyWnd();
}

// The font and colours of the hosted widget (its own palette, where it sets
// one, keeps the colours it was made with).
void TQtHostedControl::ApplyLook() {
  if (!FInner) return;
  // Following its parent's font, a widget inherits it from the parent's
  // window (which carries it): set only when it differs.
  const QFont font = VCLDetail::ToQFont(FFont);
  if (!ParentFont() || !(FInner->font() == font)) FInner->setFont(font);
  // The palette with the control's colours: Base and Text, and Window for a
  // widget that fills its background (check and radio boxes). Palettes made
  // from the same one with the same colours are shared.
  const QRgb base = ToQColor(FColor).rgb(), text = ToQColor(FFont->Color()).rgb();
  const bool window = FInner->autoFillBackground();
  struct TMadePalette {
    qint64 From;
    QRgb Base, Text;
    bool Window;
    QPalette Made;
  };
  thread_local std::vector<TMadePalette> made;
  const qint64 from = FInner->palette().cacheKey();
  auto it = std::find_if(made.begin(), made.end(), [&](const TMadePalette& M) {
    return M.From == from && M.Base == base && M.Text == text && M.Window == window;
  });
  if (it == made.end()) {
    QPalette p = FInner->palette();
    p.setColor(QPalette::Base, QColor(base));
    p.setColor(QPalette::Text, QColor(text));
    if (window) p.setColor(QPalette::Window, QColor(base));
    if (made.size() >= 32) made.erase(made.begin());
    made.push_back({from, base, text, window, p});
    it = std::prev(made.end());
  }
  FInner->setPalette(it->Made);
  SyncLayout();
}

void TQtHostedControl::ApplyCursor() {
  if (FInner) VCLDetail::ShowHostedCursor(this, FCursor);
}

// (Not the window's own cursor: the hosted widget is the window and keeps
// its cursors unless another is chosen.)
void TQtHostedControl::CMCursorChanged(TMessage&) { ApplyCursor(); }

void TQtHostedControl::WMGetDlgCode(TMessage& M) { M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; }

void TQtHostedControl::CMFontChanged(TMessage& M) {
  TWinControl::CMFontChanged(M);
  ApplyLook();
}

void TQtHostedControl::CMColorChanged(TMessage& M) {
  TWinControl::CMColorChanged(M);
  ApplyLook();
}

// ---------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 13);
  FParentColor = true;
}

void TLabel::CMTextChanged(TMessage& M) {
  TGraphicControl::CMTextChanged(M);
  AdjustBounds();
  Invalidate();
}

void TLabel::CMFontChanged(TMessage& M) {
  TGraphicControl::CMFontChanged(M);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool AValue) {
  if (FAutoSize == AValue) return;
  FAutoSize = AValue;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool AValue) {
  if (FWordWrap == AValue) return;
  FWordWrap = AValue;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetFocusControl(TWinControl* AValue) {
  if (FFocusControl == AValue) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = AValue;
  if (AValue) AValue->FreeNotification(this);
}

void TLabel::Notification(TComponent* AComponent, TOperation AOperation) {
  TGraphicControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TLabel::Dispatch(TMessage& M) {
  if (M.Msg != CM_DIALOGCHAR || !FFocusControl || !FShowAccelChar || !TakesAccel(this) ||
      !IsAccel(char16_t(M.WParam), Caption()) || !FFocusControl->CanFocus())
    return TGraphicControl::Dispatch(M);
  M.Result = 1;
  FFocusControl->SetFocus();
}

void TLabel::SetShowAccelChar(bool AValue) {
  if (FShowAccelChar == AValue) return;
  FShowAccelChar = AValue;
  AdjustBounds();
  Invalidate();
}

String TLabel::DrawnText(size_t* AAccel) const {
  if (AAccel) *AAccel = String::npos;
  if (!FShowAccelChar) return Caption();
  return WithoutAccelMark(Caption(), AAccel);
}

void TLabel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const bool resized = AWidth != Width();
  TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // A wrapped label's height follows its width.
  if (resized && FWordWrap) AdjustBounds();
}

namespace {
// A canvas to measure a label's text on (its font, no surface needed).
template <class F> auto Measuring(const TFont* AFont, F&& AMeasure) {
  TBitmap* b = TBitmap::Create();
  b->Canvas()->Font()->Assign(const_cast<TFont*>(AFont));
  struct TFree {
    TBitmap* B;
    ~TFree() { B->Free(); }
  } free{b};
  return AMeasure(b->Canvas());
}
} // namespace

std::vector<String> TLabel::TextLines() const {
  return Measuring(Font(), [&](TCanvas* c) {
    std::vector<String> lines;
    const String text = DrawnText();
    size_t start = 0;
    for (;;) {
      size_t end = text.find('\n', start);
      String para = text.substr(start, end == String::npos ? String::npos : end - start);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (!FWordWrap) lines.push_back(para);
      else {
        // Words onto the line while they fit; a word wider than the label keeps a line of its own.
        String line;
        size_t i = 0;
        while (i <= para.size()) {
          size_t space = para.find(' ', i);
          if (space == String::npos) space = para.size();
          const String word = para.substr(i, space - i);
          const String tried = line.empty() ? word : line + " " + word;
          if (!line.empty() && c->TextWidth(tried) > Width()) {
            lines.push_back(line);
            line = word;
          } else {
            line = tried;
          }
          i = space + 1;
        }
        lines.push_back(line);
      }
      if (end == String::npos) break;
      start = end + 1;
    }
    return lines;
  });
}

void TLabel::AdjustBounds() {
  if (!FAutoSize || FAdjusting || ComponentState().Contains(csLoading)) return;
  FAdjusting = true;
  const std::vector<String> lines = TextLines();
  const auto [w, h] = Measuring(Font(), [&](TCanvas* c) {
    int32_t width = 0;
    for (const String& l : lines) width = std::max(width, c->TextWidth(l));
    return std::pair<int32_t, int32_t>{width, int32_t(lines.size()) * c->TextHeight("Wg")};
  });
  try {
    SetBounds(Left(), Top(), FWordWrap ? Width() : w, h);
  } catch (...) {
    FAdjusting = false;
    throw;
  }
  FAdjusting = false;
}

void TLabel::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  if (!FTransparent) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
  }
  c->Brush()->SetStyle(bsClear);
  c->Font()->Assign(Font());
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  const std::vector<String> lines = TextLines();
  const int32_t lineHeight = c->TextHeight("Wg");
  const int32_t total = lineHeight * int32_t(lines.size());
  int32_t y = FLayout == tlTop ? 0 : FLayout == tlCenter ? (r.Height() - total) / 2 : r.Height() - total;
  size_t accel = String::npos;
  const String drawn = DrawnText(&accel);
  size_t offset = 0;
  for (const String& line : lines) {
    const int32_t w = c->TextWidth(line);
    const int32_t x = FAlignment == taLeftJustify ? 0 : FAlignment == taCenter ? (r.Width() - w) / 2 : r.Width() - w;
    // The line with the accelerator is drawn in three runs, its character underlined.
    const size_t at = drawn.find(line, offset);
    if (at != String::npos) offset = at + line.size();
    const bool marked = at != String::npos && accel != String::npos && accel >= at && accel < offset;
    TextOutMarked(c, x, y, line, marked ? accel - at : String::npos);
    y += lineHeight;
  }
}

// ---------------------------------------------------------------------------

namespace {

// The one-line edit of an edit and of an editable combo box. What the user
// pastes (Ctrl+V or Shift+Insert, or the selection with the middle button)
// is the clipboard's text up to its first line break or NUL, as a one-line
// edit takes it; Qt's would put the breaks and NULs into the one line. The
// paste is one step to undo, as Qt's is. No limit of Qt's own (32767
// characters): a longer text set, stored or pasted stays whole.
class TOneLineEdit : public QLineEdit {
public:
  explicit TOneLineEdit(QWidget* AParent) : QLineEdit(AParent) { setMaxLength(std::numeric_limits<int>::max()); }

protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (!AEvent->matches(QKeySequence::Paste)) return QLineEdit::keyPressEvent(AEvent);
    if (!isReadOnly()) Paste(QClipboard::Clipboard);
    AEvent->accept();
  }
  void mouseReleaseEvent(QMouseEvent* AEvent) override {
    if (AEvent->button() != Qt::MiddleButton || isReadOnly() || !QGuiApplication::clipboard()->supportsSelection())
      return QLineEdit::mouseReleaseEvent(AEvent);
    deselect();
    Paste(QClipboard::Selection);
    AEvent->accept();
  }

private:
  void Paste(QClipboard::Mode AMode) {
    QString text = QGuiApplication::clipboard()->text(AMode);
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\0') {
        text.truncate(i);
        break;
      }
    if (text.isEmpty() && !hasSelectedText()) return;
    SeparateUndo();
    insert(text);
    SeparateUndo();
  }
  // Ends the undo step in hand (Qt ends one when the cursor moves): the
  // cursor goes a character away and back, the selection as it was.
  void SeparateUndo() {
    if (text().isEmpty()) return;
    if (!hasSelectedText()) {
      const int at = cursorPosition();
      setCursorPosition(at > 0 ? at - 1 : at + 1);
      setCursorPosition(at);
      return;
    }
    const int start = selectionStart(), length = int(selectedText().size());
    const bool backwards = cursorPosition() == start;
    deselect();
    setCursorPosition(start > 0 ? start - 1 : start + length);
    if (backwards) setSelection(start + length, -length);
    else setSelection(start, length);
  }
};

} // namespace

TEdit::TEdit(TComponent* AOwner) : TQtHostedControl(AOwner) { SetBounds(0, 0, 121, 21); }

String TEdit::Text() const {
  if (auto* e = static_cast<QLineEdit*>(Inner())) return e->text().toStdString();
  return FValue;
}

void TEdit::SetText(const String& AValue) {
  // (The widget tells a change alone, textChanged.)
  if (auto* e = static_cast<QLineEdit*>(Inner())) {
    FValue = AValue;
    e->setText(Q(AValue));
    return;
  }
  if (AValue == FValue) return;
  FValue = AValue;
  if (OnChange) OnChange(this);
}

void TEdit::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  if (auto* e = static_cast<QLineEdit*>(Inner())) e->setReadOnly(AValue);
}

QWidget* TEdit::CreateInner(QWidget* AParent) {
  auto* e = new TOneLineEdit(AParent);
  e->setText(Q(FValue));
  e->setReadOnly(FReadOnly);
  QObject::connect(e, &QLineEdit::textChanged, e, [this] {
    if (OnChange) OnChange(this);
  });
  return e;
}

void TEdit::InnerGoing() { FValue = static_cast<QLineEdit*>(Inner())->text().toStdString(); }

// ---------------------------------------------------------------------------

TMemo::TMemo(TComponent* AOwner)
    : TQtHostedControl(AOwner), FLines(TNotifyingStrings::Create([this] { LinesChanged(); })) {
  SetBounds(0, 0, 185, 89);
}

TMemo::~TMemo() { FLines->Free(); }

void TMemo::WMGetDlgCode(TMessage& M) {
  TQtHostedControl::WMGetDlgCode(M);
  if (FWantReturns) M.Result |= DLGC_WANTALLKEYS;
}

void TMemo::KeyPress(char16_t& AKey) {
  TQtHostedControl::KeyPress(AKey);
  if (AKey == u'\r' && !FWantReturns) AKey = 0;
}

void TMemo::LinesChanged() {
  auto* e = static_cast<QPlainTextEdit*>(Inner());
  if (!e) return;
  String text = FLines->Text();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const QSignalBlocker block(e);
  e->setPlainText(Q(text));
  if (OnChange) OnChange(this);
}

void TMemo::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  if (auto* e = static_cast<QPlainTextEdit*>(Inner())) e->setReadOnly(AValue);
}

int32_t TMemo::TopLine() const {
  if (auto* e = static_cast<QPlainTextEdit*>(Inner())) return e->verticalScrollBar()->value();
  return FTopLine;
}

void TMemo::SetTopLine(int32_t AValue) {
  FTopLine = std::max(0, AValue);
  if (auto* e = static_cast<QPlainTextEdit*>(Inner())) e->verticalScrollBar()->setValue(FTopLine);
}

void TMemo::SetScrollBars(TScrollStyle AValue) {
  FScrollBars = AValue;
  ApplyScrolling();
}

void TMemo::SetWordWrap(bool AValue) {
  FWordWrap = AValue;
  ApplyScrolling();
}

void TMemo::ApplyScrolling() {
  auto* e = static_cast<QPlainTextEdit*>(Inner());
  if (!e) return;
  const bool v = FScrollBars == ssVertical || FScrollBars == ssBoth;
  const bool h = FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == ssBoth;
  e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // A horizontal scroll bar keeps the lines whole, as the platform's memo does.
  e->setLineWrapMode(FWordWrap && !h ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

QPlainTextEdit* TMemo::NewEdit(QWidget* AParent) { return new QPlainTextEdit(AParent); }

QWidget* TMemo::CreateInner(QWidget* AParent) {
  QPlainTextEdit* e = NewEdit(AParent);
  e->setReadOnly(FReadOnly);
  String text = FLines->Text();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  e->setPlainText(Q(text));
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e] {
    // The user's edit goes into Lines without coming back.
    auto* strings = static_cast<TNotifyingStrings*>(FLines);
    strings->Muted = true;
    // The document's own characters, its paragraph breaks as line breaks:
    // toPlainText would turn no-break spaces into spaces and split a line at
    // a line separator (U+2028).
    QString text = e->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    FLines->SetText(text.toStdString());
    strings->Muted = false;
    if (OnChange) OnChange(this);
  });
  return e;
}

void TMemo::CreateWnd() {
  TQtHostedControl::CreateWnd();
  ApplyScrolling();
  static_cast<QPlainTextEdit*>(Inner())->verticalScrollBar()->setValue(FTopLine);
}

void TMemo::InnerGoing() { FTopLine = TopLine(); }

// ---------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TQtHostedControl(AOwner) {
  SetBounds(0, 0, 97, 17);
  FColor = clBtnFace;
  // OnClick comes from the toggle, not from the mouse.
  FControlStyle.Exclude(csClickEvents);
}

void TCheckBox::SetChecked(bool AValue) {
  if (FChecked == AValue) return;
  FChecked = AValue;
  if (auto* b = static_cast<QCheckBox*>(Inner())) {
    const QSignalBlocker block(b);
    b->setChecked(AValue);
  }
  Click();
}

void TCheckBox::WMGetDlgCode(TMessage& M) { M.Result = DLGC_BUTTON; }

void TCheckBox::Dispatch(TMessage& M) {
  if (M.Msg != CM_DIALOGCHAR || !IsAccel(char16_t(M.WParam), Caption()) || !CanFocus())
    return TQtHostedControl::Dispatch(M);
  M.Result = 1;
  SetFocus();
  if (Focused()) SetChecked(!FChecked);
}

void TCheckBox::CMTextChanged(TMessage& M) {
  TQtHostedControl::CMTextChanged(M);
  if (auto* b = static_cast<QCheckBox*>(Inner())) SetButtonText(b, Caption());
}

QWidget* TCheckBox::CreateInner(QWidget* AParent) {
  auto* b = new QCheckBox(AParent);
  SetButtonText(b, Caption());
  b->setChecked(FChecked);
  b->setAutoFillBackground(true); // in the control's colour: ApplyLook
  QObject::connect(b, &QCheckBox::toggled, b, [this](bool AOn) { SetChecked(AOn); });
  return b;
}

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(TRadioButton)
KV_PUBLISHED(TRadioButton) {
  Published.Unit("Vcl.StdCtrls")
      .Property("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption).Default(String())
      .Property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TQtHostedControl(AOwner) {
  SetBounds(0, 0, 113, 17);
  FColor = clBtnFace;
  FControlStyle.Exclude(csClickEvents);
}

void TRadioButton::SetChecked(bool AValue) {
  if (FChecked == AValue) return;
  FChecked = AValue;
  if (auto* b = static_cast<QRadioButton*>(Inner())) {
    const QSignalBlocker block(b);
    b->setChecked(AValue);
  }
  if (!AValue) return;
  if (TWinControl* p = Parent())
    for (int32_t i = 0; i < p->ControlCount(); ++i)
      if (auto* r = dynamic_cast<TRadioButton*>(p->Controls(i)); r && r != this) r->SetChecked(false);
  Click();
}

void TRadioButton::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TQtHostedControl::KeyDown(AKey, AShift);
  if (AKey >= VK_LEFT && AKey <= VK_DOWN && !AShift.Contains(ssCtrl) && !AShift.Contains(ssAlt))
    if (TWinControl* p = Parent()) {
      // The group is the radio buttons of the same parent, in its Tab order.
      std::vector<TWinControl*> order;
      p->GetTabOrderList(order);
      std::vector<TRadioButton*> group;
      for (TWinControl* c : order)
        if (auto* r = dynamic_cast<TRadioButton*>(c); r && r->Parent() == p) group.push_back(r);
      const auto self = std::find(group.begin(), group.end(), this);
      const bool forward = AKey == VK_RIGHT || AKey == VK_DOWN;
      const size_t n = group.size();
      if (self != group.end())
        for (size_t step = 1, i = size_t(self - group.begin()); step < n; ++step) {
          i = forward ? (i + 1) % n : (i + n - 1) % n;
          if (!group[i]->CanFocus()) continue;
          group[i]->SetFocus();
          if (group[i]->Focused()) group[i]->SetChecked(true);
          break;
        }
    }
  KeepArrows(AKey);
}

void TRadioButton::WMGetDlgCode(TMessage& M) { M.Result = DLGC_RADIOBUTTON | DLGC_BUTTON | DLGC_WANTARROWS; }

void TRadioButton::Dispatch(TMessage& M) {
  if (M.Msg != CM_DIALOGCHAR || !IsAccel(char16_t(M.WParam), Caption()) || !CanFocus())
    return TQtHostedControl::Dispatch(M);
  M.Result = 1;
  SetFocus();
  if (Focused()) SetChecked(true);
}

void TRadioButton::CMTextChanged(TMessage& M) {
  TQtHostedControl::CMTextChanged(M);
  if (auto* b = static_cast<QRadioButton*>(Inner())) SetButtonText(b, Caption());
}

QWidget* TRadioButton::CreateInner(QWidget* AParent) {
  auto* b = new QRadioButton(AParent);
  SetButtonText(b, Caption());
  // The layer unchecks the siblings (each button sits in a window of its own).
  b->setAutoExclusive(false);
  b->setChecked(FChecked);
  b->setAutoFillBackground(true); // in the control's colour: ApplyLook
  QObject::connect(b, &QRadioButton::toggled, b, [this, b](bool AOn) {
    // A checked radio button is unchecked only by another one.
    if (!AOn) {
      const QSignalBlocker block(b);
      b->setChecked(true);
      return;
    }
    SetChecked(true);
  });
  return b;
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// The list box

namespace {

bool IsOwnerDrawn(const TListBox* AList) { return AList->Style() != lbStandard; }
bool IsOwnerDrawn(const TComboBox* ABox) {
  return ABox->Style() == csOwnerDrawFixed || ABox->Style() == csOwnerDrawVariable;
}

// The items of a list box's or combo box's list: measured and drawn by the
// control while it is owner-drawn (C: TListBox or TComboBox).
template <class C> class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
  TOwnerDrawDelegate(C* AControl, QObject* AParent) : QStyledItemDelegate(AParent), FControl(AControl) {}
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    if (!IsOwnerDrawn(FControl)) return QStyledItemDelegate::sizeHint(AOption, AIndex);
    return QSize(AOption.rect.width(), FControl->ItemHeightOf(AIndex.row()));
  }
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    if (!IsOwnerDrawn(FControl) || !FControl->OnDrawItem) {
      QStyledItemDelegate::paint(APainter, AOption, AIndex);
      return;
    }
    const QRect r = AOption.rect;
    TOwnerDrawState state;
    if (AOption.state & QStyle::State_Selected) state.Include(odSelected);
    if (AOption.state & QStyle::State_HasFocus) state.Include(odFocused);
    if (!(AOption.state & QStyle::State_Enabled)) state.Include(odDisabled);
    FControl->DrawItemInto(APainter, AIndex.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state);
  }

private:
  C* FControl;
};

// Draws item AIndex through AEvent on a bitmap of the item's size (its
// canvas in ACanvas meanwhile), then blits it with the painter.
void DrawOwnerItem(TWinControl* AControl, TCanvas*& ACanvas, const TDrawItemEvent& AEvent, void* APainter,
                   int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  TBitmap* item = TBitmap::Create(ARect.Width(), ARect.Height());
  item->SetPixelFormat(pf32bit);
  TCanvas* c = item->Canvas();
  c->Font()->Assign(AControl->Font());
  const bool selected = AState.Contains(odSelected);
  c->Brush()->SetColor(selected ? clHighlight : AControl->Color());
  c->Font()->SetColor(selected ? clHighlightText : AControl->Font()->Color());
  c->FillRect({0, 0, ARect.Width(), ARect.Height()});
  TCanvas* saved = ACanvas;
  ACanvas = c;
  try {
    AEvent(AControl, AIndex, {0, 0, ARect.Width(), ARect.Height()}, AState);
  } catch (...) {
    ACanvas = saved;
    item->Free();
    throw;
  }
  ACanvas = saved;
  const QImage image(item->ScanLine(0), item->Width(), item->Height(), item->RowBytes(), QImage::Format_ARGB32);
  static_cast<QPainter*>(APainter)->drawImage(ARect.Left, ARect.Top, image);
  item->Free();
}

// Heights of the items: AFixed each, or (AVariable) as AMeasure says.
std::vector<int32_t> MeasureItems(TWinControl* AControl, int32_t ACount, int32_t AFixed, bool AVariable,
                                  const TMeasureItemEvent& AMeasure) {
  std::vector<int32_t> heights(size_t(ACount), AFixed);
  if (!AVariable) return heights;
  for (int32_t i = 0; i < ACount; ++i) {
    int32_t h = AFixed;
    if (AMeasure) AMeasure(AControl, i, h);
    heights[size_t(i)] = std::max(1, h);
  }
  return heights;
}

} // namespace

TComboBox::TComboBox(TComponent* AOwner)
    : TQtHostedControl(AOwner), FItems(TNotifyingStrings::Create([this] { ItemsChanged(); })) {
  SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() { FItems->Free(); }

void TComboBox::Measure() {
  FHeights = MeasureItems(this, FItems->Count(), FItemHeight, FStyle == csOwnerDrawVariable, OnMeasureItem);
}

int32_t TComboBox::ItemHeightOf(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < int32_t(FHeights.size()) ? FHeights[size_t(AIndex)] : FItemHeight;
}

void TComboBox::ItemsChanged() {
  Measure();
  auto* b = static_cast<QComboBox*>(Inner());
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  // A list style's text is the item it shows, as the items now stand.
  if (!Editable()) FText = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String();
  if (!b) return;
  const QSignalBlocker block(b);
  b->clear();
  for (int32_t i = 0; i < FItems->Count(); ++i) b->addItem(Q(FItems->Strings(i)));
  b->setCurrentIndex(FItemIndex);
  if (Editable()) b->setEditText(Q(FText));
}

void TComboBox::SetItemIndex(int32_t AValue) {
  FItemIndex = AValue >= 0 && AValue < FItems->Count() ? AValue : -1;
  // Picking an item makes its text the combo box's.
  if (FItemIndex >= 0) FText = FItems->Strings(FItemIndex);
  else if (!Editable()) FText.clear();
  if (auto* b = static_cast<QComboBox*>(Inner())) {
    const QSignalBlocker block(b);
    b->setCurrentIndex(FItemIndex);
    if (Editable()) b->setEditText(Q(FText));
  }
}

String TComboBox::Text() const {
  if (auto* b = static_cast<QComboBox*>(Inner()); b && Editable()) return b->currentText().toStdString();
  return FText;
}

void TComboBox::SetText(const String& AValue) {
  if (!Editable()) {
    SetItemIndex(FItems->IndexOf(AValue));
    return;
  }
  FText = AValue;
  FItemIndex = FItems->IndexOf(AValue);
  if (auto* b = static_cast<QComboBox*>(Inner())) {
    const QSignalBlocker block(b);
    b->setCurrentIndex(FItemIndex);
    b->setEditText(Q(FText));
  }
}

void TComboBox::SetStyle(TComboBoxStyle AValue) {
  if (FStyle == AValue) return;
  FText = Text();
  FStyle = AValue;
  if (!Editable()) FText = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String();
  Measure();
  // The widget is made anew for the style.
  if (HandleAllocated()) RecreateWnd();
}

void TComboBox::SetItemHeight(int32_t AValue) {
  FItemHeight = std::max(1, AValue);
  ItemsChanged();
}

void TComboBox::DrawItemInto(void* APainter, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  DrawOwnerItem(this, FCanvas, OnDrawItem, APainter, AIndex, ARect, AState);
}

QWidget* TComboBox::CreateInner(QWidget* AParent) {
  auto* b = new QComboBox(AParent);
  b->setEditable(Editable());
  if (Editable()) b->setLineEdit(new TOneLineEdit(b));
  b->setInsertPolicy(QComboBox::NoInsert);
  if (IsOwnerDrawn(this)) b->setItemDelegate(new TOwnerDrawDelegate<TComboBox>(this, b));
  Measure();
  // (Inner() is not set yet: fill the new widget directly.)
  for (int32_t i = 0; i < FItems->Count(); ++i) b->addItem(Q(FItems->Strings(i)));
  b->setCurrentIndex(FItemIndex);
  if (Editable()) b->setEditText(Q(FText));
  QObject::connect(b, &QComboBox::currentIndexChanged, b, [this, b](int AIndex) {
    const bool moved = AIndex != FItemIndex;
    FItemIndex = AIndex;
    if (AIndex >= 0) FText = FItems->Strings(AIndex);
    // An editable box reports the change of its text instead, which comes
    // first; a move to an item of the same text changes no text.
    if ((!b->isEditable() || (moved && AIndex >= 0)) && OnChange) OnChange(this);
  });
  QObject::connect(b, &QComboBox::editTextChanged, b, [this, b](const QString& AText) {
    FText = AText.toStdString();
    // The item picked is the current one, not the first of its text.
    const int current = b->currentIndex();
    FItemIndex = current >= 0 && b->itemText(current) == AText ? current : b->findText(AText, Qt::MatchExactly);
    if (FItemIndex >= 0) {
      FNoItemChangePending = false;
      if (OnChange) OnChange(this);
      return;
    }
    // A text of no item may be the typed prefix the completer replaces with
    // an item's text in the same keystroke: told once the event in hand is
    // done, and not at all when an item's text came in between.
    if (FNoItemChangePending) return;
    FNoItemChangePending = true;
    QMetaObject::invokeMethod(
        b,
        [this] {
          if (!FNoItemChangePending) return;
          FNoItemChangePending = false;
          if (OnChange) OnChange(this);
        },
        Qt::QueuedConnection);
  });
  return b;
}

void TComboBox::InnerGoing() {
  FText = Text();
  // A change still to be told goes with the widget (which may outlive the
  // control a while, its deletion deferred).
  FNoItemChangePending = false;
  QCoreApplication::removePostedEvents(Inner(), QEvent::MetaCall);
}

TListBox::TListBox(TComponent* AOwner)
    : TQtHostedControl(AOwner),
      FItems(TNotifyingStrings::Create([this] { ItemsChanged(); },
                                       [this](int32_t AIndex, bool AInserted) { ItemShifting(AIndex, AInserted); })),
      FCanvas(nullptr) {
  SetBounds(0, 0, 121, 97);
  // OnClick comes from the selection, OnDblClick from a double click on an item.
  FControlStyle.Exclude(csClickEvents);
}

TListBox::~TListBox() { FItems->Free(); }

void TListBox::Measure() {
  FHeights = MeasureItems(this, FItems->Count(), FItemHeight, FStyle == lbOwnerDrawVariable, OnMeasureItem);
}

namespace {

// The list's selection read into ASelected for its first ACount rows, and
// given to it in one change: row by row, each read or change costs the count
// of the ranges the list holds, so a list with many rows apart selected
// would cost their square each time it shows its items again.
void ReadListSelection(const QListWidget* AList, std::vector<bool>& ASelected, int32_t ACount) {
  ACount = std::min(ACount, int32_t(ASelected.size()));
  std::fill(ASelected.begin(), ASelected.begin() + ACount, false);
  for (const QModelIndex& i : AList->selectionModel()->selectedIndexes())
    if (i.row() >= 0 && i.row() < ACount) ASelected[size_t(i.row())] = true;
}
// Answers the count of ranges given.
int32_t SelectListRows(QListWidget* AList, const std::vector<bool>& ASelected) {
  QItemSelection selection;
  const QAbstractItemModel* model = AList->model();
  const int32_t count = std::min(AList->count(), int32_t(ASelected.size()));
  for (int32_t i = 0; i < count;) {
    if (!ASelected[size_t(i)]) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j + 1 < count && ASelected[size_t(j + 1)]) ++j;
    selection.select(model->index(i, 0), model->index(j, 0));
    i = j + 1;
  }
  AList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // Kept as the model's selection, not as the one in progress: a current row
  // set next (SelectCurrent) replaces the one in progress only.
  AList->selectionModel()->select(QItemSelection(), QItemSelectionModel::Select);
  return int32_t(selection.size());
}

} // namespace

int32_t TListBox::ItemHeightOf(int32_t AIndex) const {
  return AIndex >= 0 && AIndex < int32_t(FHeights.size()) ? FHeights[size_t(AIndex)] : FItemHeight;
}

void TListBox::ItemsChanged() {
  Measure();
  FSelected.resize(size_t(FItems->Count()), false);
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  auto* l = static_cast<QListWidget*>(Inner());
  if (!l) return;
  // The user's selection stays with the positions it had (the marks are it
  // while the window waits for them).
  if (!FSelectionPending) ReadListSelection(l, FSelected, std::min(l->count(), FItems->Count()));
  FSelectionPending = false;
  const QSignalBlocker block(l);
  l->clear();
  for (int32_t i = 0; i < FItems->Count(); ++i) l->addItem(Q(FItems->Strings(i)));
  FViewRanges = SelectListRows(l, FSelected);
  if (FItemIndex >= 0) l->setCurrentRow(FItemIndex);
  ItemsShown(l);
  l->doItemsLayout();
}

void TListBox::SetStyle(TListBoxStyle AValue) {
  FStyle = AValue;
  ItemsChanged();
}

void TListBox::SetItemHeight(int32_t AValue) {
  FItemHeight = std::max(1, AValue);
  ItemsChanged();
}

namespace {

// The list's item index: its current row while many may be selected, else
// its selected row (the row Qt makes current without selecting it, as the
// list takes the focus or before a click selects, is no choice).
// Qt's single-selection list drops its selection on a press beside its
// items (below the last one); a list box keeps its choice until the user
// chooses another item.
class TChoiceList : public VCLDetail::TBeforeInputView<QListWidget> {
public:
  using TBeforeInputView::TBeforeInputView;

protected:
  void mousePressEvent(QMouseEvent* AEvent) override {
    if (selectionMode() == QAbstractItemView::SingleSelection && !indexAt(AEvent->position().toPoint()).isValid()) {
      setFocus(Qt::MouseFocusReason);
      AEvent->accept();
      return;
    }
    QListWidget::mousePressEvent(AEvent);
  }
  // A move key (without Shift or Ctrl in a multi-select list) chooses the
  // row it lands on: Qt selects nothing when the key lands on the row it
  // made current unselected (Home on the first row of a list with no choice).
  void keyPressEvent(QKeyEvent* AEvent) override {
    QListWidget::keyPressEvent(AEvent);
    if (selectionMode() != QAbstractItemView::SingleSelection &&
        (AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
      return;
    switch (AEvent->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: break;
    default: return;
    }
    QListWidgetItem* current = currentItem();
    if (current && !current->isSelected() && (current->flags() & Qt::ItemIsEnabled)) setCurrentRow(currentRow());
  }
};

int32_t IndexOfList(const QListWidget* AList, bool AMultiSelect) {
  if (AMultiSelect) return AList->currentRow();
  const QList<QListWidgetItem*> selected = AList->selectedItems();
  return selected.isEmpty() ? -1 : AList->row(selected.front());
}

} // namespace

void TListBox::ItemShifting(int32_t AIndex, bool AInserted) {
  // From here until the items are shown again the marks are the selection,
  // the window's own read first (its rows stand as before the change).
  if (auto* l = static_cast<QListWidget*>(Inner()); l && !FSelectionPending) {
    FItemIndex = IndexOfList(l, FMultiSelect);
    FSelected.resize(size_t(FItems->Count()), false);
    ReadListSelection(l, FSelected, l->count());
    FSelectionPending = true;
  }
  FSelected.resize(size_t(FItems->Count()), false);
  if (AInserted) {
    FSelected.insert(FSelected.begin() + AIndex, false);
    if (FItemIndex >= AIndex) ++FItemIndex;
    return;
  }
  FSelected.erase(FSelected.begin() + AIndex);
  if (FItemIndex == AIndex) FItemIndex = -1;
  else if (FItemIndex > AIndex) --FItemIndex;
}

int32_t TListBox::ItemIndex() const {
  if (auto* l = static_cast<QListWidget*>(Inner())) return IndexOfList(l, FMultiSelect);
  return FItemIndex;
}

void TListBox::SetItemIndex(int32_t AValue) {
  const int32_t index = AValue >= 0 && AValue < FItems->Count() ? AValue : -1;
  auto* l = static_cast<QListWidget*>(Inner());
  if (!l) {
    FItemIndex = index;
    return;
  }
  // The move is told as the user's is (OnClick).
  l->setCurrentRow(index);
  TellMove(l);
}

void TListBox::TellMove(QListWidget* AList) {
  const int32_t index = IndexOfList(AList, FMultiSelect);
  if (index == FItemIndex) return;
  FItemIndex = index;
  if (OnClick) OnClick(this);
}

void TListBox::SetMultiSelect(bool AValue) {
  PushSelection();
  FMultiSelect = AValue;
  const TProgramSelects program(FProgramSelects);
  if (auto* l = static_cast<QListWidget*>(Inner()))
    l->setSelectionMode(AValue ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int32_t TListBox::SelCount() const {
  if (!FMultiSelect) return -1;
  if (auto* l = static_cast<QListWidget*>(Inner()); l && !FSelectionPending) return int32_t(l->selectedItems().size());
  return int32_t(std::count(FSelected.begin(), FSelected.end(), true));
}

bool TListBox::Selected(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= FItems->Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  // A row added inside the items' BeginUpdate is not shown yet: its mark is kept until they are.
  if (auto* l = static_cast<QListWidget*>(Inner()); l && AIndex < l->count() && !FSelectionPending)
    return l->item(AIndex)->isSelected();
  return size_t(AIndex) < FSelected.size() && FSelected[size_t(AIndex)];
}

void TListBox::SetSelected(int32_t AIndex, bool AValue) {
  if (AIndex < 0 || AIndex >= FItems->Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  if (FSelected.size() < size_t(FItems->Count())) FSelected.resize(size_t(FItems->Count()), false);
  auto* l = static_cast<TChoiceList*>(Inner());
  if (!l || AIndex >= l->count() || FSelectionPending) {
    FSelected[size_t(AIndex)] = AValue;
    return;
  }
  if (!FMultiSelect || FViewRanges < KDirectSelectionRanges) {
    FSelected[size_t(AIndex)] = AValue;
    ++FViewRanges;
    const TProgramSelects program(FProgramSelects);
    l->item(AIndex)->setSelected(AValue);
    return;
  }
  // From here the marks are the selection: the window's own first.
  ReadListSelection(l, FSelected, l->count());
  FSelected[size_t(AIndex)] = AValue;
  FSelectionPending = true;
  l->RunBeforeInputSoon();
}

void TListBox::PushSelection() {
  auto* l = static_cast<QListWidget*>(Inner());
  if (!FSelectionPending || !l) return;
  FSelectionPending = false;
  const TProgramSelects program(FProgramSelects);
  FViewRanges = SelectListRows(l, FSelected);
}

TRect TListBox::ItemRect(int32_t AIndex) const {
  SyncLayout();
  auto* l = static_cast<QListWidget*>(Inner());
  if (!l || AIndex < 0 || AIndex >= l->count()) return {};
  const QRect r = l->visualItemRect(l->item(AIndex));
  const QPoint o = l->viewport()->mapTo(Widget(), r.topLeft());
  return {o.x(), o.y(), o.x() + r.width(), o.y() + r.height()};
}

void TListBox::DrawItemInto(void* APainter, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  DrawOwnerItem(this, FCanvas, OnDrawItem, APainter, AIndex, ARect, AState);
}

QWidget* TListBox::CreateInner(QWidget* AParent) {
  auto* l = new TChoiceList(AParent);
  l->setUniformItemSizes(false);
  l->setItemDelegate(new TOwnerDrawDelegate<TListBox>(this, l));
  l->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  Measure();
  for (int32_t i = 0; i < FItems->Count(); ++i) l->addItem(Q(FItems->Strings(i)));
  FSelectionPending = false;
  FViewRanges = SelectListRows(l, FSelected);
  l->BeforeInput = [this] { PushSelection(); };
  if (FItemIndex >= 0) l->setCurrentRow(FItemIndex);
  ItemsShown(l);
  // OnClick when the item index moves, by the current row or the selection.
  // A multi-select list's view moves the current row before it selects:
  // the move is told with the selection it makes (at once when one comes,
  // else once the event in hand is done).
  QObject::connect(l, &QListWidget::currentRowChanged, l, [this, l] {
    if (!FMultiSelect) return TellMove(l);
    QMetaObject::invokeMethod(l, [this, l] { TellMove(l); }, Qt::QueuedConnection);
  });
  // In a multi-select list every change of the selection by the user is
  // told, also one that leaves the item index (Ctrl+Space, Ctrl+click).
  QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this, l] {
    if (!FMultiSelect || FProgramSelects) return TellMove(l);
    FItemIndex = IndexOfList(l, FMultiSelect);
    if (OnClick) OnClick(this);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this] { DblClick(); });
  return l;
}

void TListBox::InnerGoing() {
  auto* l = static_cast<TChoiceList*>(Inner());
  FItemIndex = IndexOfList(l, FMultiSelect);
  if (!FSelectionPending) ReadListSelection(l, FSelected, l->count());
  FSelectionPending = false;
  l->BeforeInput = nullptr;
  // A move still to be told goes with the widget (whose deletion may be
  // deferred past the control's).
  QCoreApplication::removePostedEvents(l, QEvent::MetaCall);
}

// ---------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 105);
  FParentColor = true;
  FColor = clBtnFace;
  FControlStyle.Include(csAcceptsControls);
}

void TGroupBox::AdjustClientRect(TRect& ARect) const {
  ARect.Top += 15;
  ARect.Left += 2;
  ARect.Right -= 2;
  ARect.Bottom -= 2;
}

void TGroupBox::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  Invalidate();
}

void TGroupBox::Dispatch(TMessage& M) {
  if (M.Msg != CM_DIALOGCHAR || !IsAccel(char16_t(M.WParam), Caption()) || !CanFocus())
    return TCustomControl::Dispatch(M);
  M.Result = 1;
  if (TWinControl* first = FindNextControl(nullptr, true, true)) first->SetFocus();
}

void TGroupBox::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  c->Font()->Assign(Font());
  const int32_t h = c->TextHeight("0");
  const TRect frame{r.Left, r.Top + h / 2, r.Right, r.Bottom};
  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetColor(clBtnShadow);
  c->Rectangle(frame.Left, frame.Top, frame.Right - 1, frame.Bottom - 1);
  c->Pen()->SetColor(clBtnHighlight);
  c->Rectangle(frame.Left + 1, frame.Top + 1, frame.Right, frame.Bottom);
  if (!Caption().empty()) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    size_t accel = String::npos;
    const String text = WithoutAccelMark(Caption(), &accel);
    TextOutMarked(c, 8, 0, " " + text + " ", accel == String::npos ? accel : accel + 1);
  }
}

} // namespace Korvane
