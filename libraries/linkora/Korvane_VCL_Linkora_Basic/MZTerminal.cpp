#include "MZTerminal.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "MZServerSocket.h"
#include "System.PackageInfo.h"
#include "WYStreamOperations.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TMZTerminalMode) { Published.Names({"Text", "Hex"}); }

KV_CLASS_IMPL(TMZTerminal)
KV_PUBLISHED(TMZTerminal) {
  Published.Unit("MZTerminal")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("InputPin", &TMZTerminal::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("AutoScroll", &TMZTerminal::AutoScroll, &TMZTerminal::SetAutoScroll)
      .Default(true)
      .Property("Hold", &TMZTerminal::Hold, &TMZTerminal::SetHold)
      .Default(false)
      .Property("Mode", &TMZTerminal::Mode, &TMZTerminal::SetMode)
      .Default(tmText)
      .Property("MaxLines", &TMZTerminal::MaxLines, &TMZTerminal::SetMaxLines)
      .Default(1000);
}

TMZTerminal::TMZTerminal(TComponent* AOwner) : TMemo(AOwner) {
  SetReadOnly(true);
  SetScrollBars(ssVertical);
  if (!ComponentState().Contains(csDesigning))
    FTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(100, [this] { TimerTick(); }, false));
  FInputPin = TWYRZBinarySinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                                           if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
                                             MainThreadExecute(this, true, [this] {
                                               Lines()->Clear();
                                               FCutIn.clear();
                                             });
                                           } else if (Ref<IWYDataBuffer> data;
                                                      MZReceivedBytes(AOperation, data) && data) {
                                             ReceiveStep(data->ByteRead(), data->GetByteSize());
                                           }
                                           return TRZNotifyResult(false);
                                         }));
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
}

void TMZTerminal::BeginDestruction() {
  inherited::BeginDestruction();
  FLockProtocol.Stop(FLock);
}

void TMZTerminal::BeforeDestruction() {
  FInputPin->Disconnect();
  if (FTimer) FTimer->SetEnabled(false);
  RemoveMainThreadExecute(this);
  FTimer = nullptr;
  FLockProtocol.Close(this, FLock);
  inherited::BeforeDestruction();
}

void TMZTerminal::AddCodes(const uint8_t* AData, size_t ACount, size_t AAt) {
  for (size_t i = 0; i < ACount; ++i) {
    const uint8_t b = AData[i];
    if (b >= 32 || b == 10 || b == 13) {
      ++AAt;
    } else {
      const size_t size = b < 10 ? 2 : 3; // "#" and the decimal value
      FCodes.emplace_back(AAt, AAt + size);
      AAt += size;
    }
  }
}

void TMZTerminal::ShiftCodes() {
  for (auto& [from, to] : FCodes) from -= FTextStart, to -= FTextStart;
}

void TMZTerminal::DropCodes(bool AWhole) {
  while (!FCodes.empty() && FCodes.front().second <= FTextStart) FCodes.pop_front();
  if (AWhole && !FCodes.empty() && FCodes.front().first < FTextStart) {
    FTextStart = FCodes.front().second;
    FCodes.pop_front();
  }
}

void TMZTerminal::ReceiveStep(const uint8_t* AData, size_t ACount) {
  try {
    String chunk;
    chunk.reserve(ACount);
    bool hasCodes = false;
    for (size_t i = 0; i < ACount; ++i) {
      const uint8_t b = AData[i];
      if (b > 127) chunk += '?';
      else if (b >= 32 || b == 10 || b == 13) chunk += char(b);
      else {
        chunk += "#" + std::to_string(b);
        hasCodes = true;
      }
    }
    const size_t maxLines = size_t(std::max(1, MaxLines()));
    const size_t textBound = maxLines * kMaxLineText, dataBound = maxLines * 32;
    {
      std::lock_guard guard(FSection);
      // Only the chunk is scanned: the kept line breaks are listed.
      const size_t base = FText.size();
      FText += chunk;
      if (hasCodes) AddCodes(AData, ACount, base);
      for (size_t i = 0; i < chunk.size(); ++i)
        if (chunk[i] == '\r' || chunk[i] == '\n') FBreaks.push_back(base + i);
      if (FBreaks.size() > maxLines) {
        FTextStart = FBreaks[FBreaks.size() - maxLines] + 1;
        FBreaks.erase(FBreaks.begin(), FBreaks.end() - ptrdiff_t(maxLines - 1));
      }
      if (FText.size() - FTextStart > textBound) {
        FTextStart = FText.size() - textBound;
        if (!FCodes.empty()) DropCodes(true);
        while (!FBreaks.empty() && FBreaks.front() < FTextStart) FBreaks.pop_front();
      }
      if (!FCodes.empty()) DropCodes(false);
      // What was trimmed goes once it outweighs what is kept, so each
      // character is moved a bounded number of times.
      if (FTextStart > FText.size() - FTextStart) {
        FText.erase(0, FTextStart);
        FTextErased += FTextStart;
        for (size_t& at : FBreaks) at -= FTextStart;
        if (!FCodes.empty()) ShiftCodes();
        FTextStart = 0;
      }
      FData.insert(FData.end(), AData, AData + ACount);
      if (FData.size() - FDataStart > dataBound) FDataStart = FData.size() - dataBound;
      if (FDataStart > FData.size() - FDataStart) {
        FData.erase(FData.begin(), FData.begin() + ptrdiff_t(FDataStart));
        FDataStart = 0;
      }
    }
    // One request waits on the main thread at a time: a flood queues no job per chunk.
    if (!FArmQueued.exchange(true))
      MainThreadExecute(this, true, [this] {
        FArmQueued = false;
        if (FTimer && !FTimer->GetEnabled()) FTimer->SetEnabled(true);
      });
  } catch (...) {
  }
}

String TMZTerminal::ViewText() {
  uint64_t start = 0;
  return ViewTextFrom(start);
}

String TMZTerminal::ViewTextFrom(uint64_t& AStart) {
  std::lock_guard guard(FSection);
  AStart = FTextErased + FTextStart;
  if (FMode == tmText) return FText.substr(FTextStart);
  static const char digits[] = "0123456789ABCDEF";
  String view;
  view.reserve((FData.size() - FDataStart) * 3);
  for (size_t i = 0; i < FData.size() - FDataStart; ++i) {
    if (i) view += (i % 32 == 0) ? '\r' : ' ';
    const uint8_t b = FData[FDataStart + i];
    view += digits[b >> 4];
    view += digits[b & 15];
  }
  return view;
}

namespace {
// AView with every run of more than kMaxLineText characters between line
// breaks cut into lines of kMaxLineText: laying out one line the size of the
// whole history (a stream without line breaks) held the main thread for
// seconds at each refresh. ACutIn, when given, receives the numbers of the
// lines that a cut begins (each CR, LF or CR LF ends a line).
String CutLongLines(const String& AView, std::vector<int32_t>* ACutIn = nullptr) {
  String shown;
  shown.reserve(AView.size() + AView.size() / TMZTerminal::kMaxLineText);
  size_t run = 0;
  int32_t line = 0;
  char previous = 0;
  for (const char c : AView) {
    if (c == '\r' || c == '\n') {
      run = 0;
      if (c == '\r' || previous != '\r') ++line;
    } else if (run == TMZTerminal::kMaxLineText) {
      shown += '\n';
      run = 1;
      if (ACutIn) ACutIn->push_back(++line);
    } else {
      ++run;
    }
    shown += c;
    previous = c;
  }
  return shown;
}

// The editor's blocks that a cut began carry this state.
constexpr int kCutInState = 1;

// The terminal's editor: what it hands out of a selection (a copy, the X
// selection, a drag) joins the lines cut out of one long line again, so it
// is the text that arrived.
class TTerminalEdit : public QPlainTextEdit {
public:
  using QPlainTextEdit::QPlainTextEdit;

protected:
  QMimeData* createMimeDataFromSelection() const override {
    const QTextCursor cursor = textCursor();
    QTextBlock block = document()->findBlock(cursor.selectionStart());
    QString text;
    for (const QChar c : cursor.selectedText()) {
      if (c != QChar::ParagraphSeparator) text += c;
      else if ((block = block.next()).userState() != kCutInState) text += u'\n';
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
  }
};

// The characters of the memo that the first ACount characters of AView
// take, with a break cut in before the next one: each CR, LF or CR LF is
// one line break there.
size_t MemoLength(const String& AView, size_t ACount) {
  String shown = CutLongLines(AView.substr(0, std::min(ACount + 1, AView.size())));
  if (ACount < AView.size()) shown.pop_back(); // the next character, not a break cut in before it
  size_t pairs = 0;
  for (size_t i = 1; i < shown.size(); ++i) pairs += shown[i - 1] == '\r' && shown[i] == '\n';
  return shown.size() - pairs;
}
} // namespace

String TMZTerminal::ShownText() { return CutLongLines(ViewText()); }

void TMZTerminal::Refresh() {
  const int32_t top = TopLine();
  auto* edit = static_cast<QPlainTextEdit*>(Inner());
  // A selection is taken up again on the same characters: the lines lost
  // at the front since the last refresh tell how far they moved.
  const QTextCursor selection = edit ? edit->textCursor() : QTextCursor();
  const int64_t oldAnchor = selection.anchor(), oldPosition = selection.position();
  QString selected;
  if (selection.hasSelection())
    selected = edit->toPlainText().mid(selection.selectionStart(), selection.selectionEnd() - selection.selectionStart());
  uint64_t start = 0;
  const String view = ViewTextFrom(start);
  const bool isText = Mode() == tmText;
  int64_t moved = -1;
  if (!selected.isEmpty() && isText && FShownIsText && start >= FShownStart && start - FShownStart <= FShownView.size())
    moved = int64_t(MemoLength(FShownView, size_t(start - FShownStart)));
  FShownView = isText ? view : String();
  FShownStart = start;
  FShownIsText = isText;
  std::vector<int32_t> cutIn;
  Lines()->BeginUpdate();
  Lines()->SetText(CutLongLines(view, &cutIn));
  Lines()->EndUpdate();
  FCutIn = std::move(cutIn);
  MarkCutIn();
  if (!FAutoScroll) {
    SetTopLine(top);
  } else if (auto* e = static_cast<QPlainTextEdit*>(Inner())) {
    // The scroll bar counts rows, a wrapped line takes several, and a line's
    // rows are known once it is laid out: the editor lays out the lines
    // from the end up until the last one is in view, then the bar's end is
    // the true one.
    e->moveCursor(QTextCursor::End);
    e->ensureCursorVisible();
    e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
  } else {
    SetTopLine(std::max(0, Lines()->Count() - 1));
  }
  if (moved < 0 || !edit) return;
  const int64_t anchor = oldAnchor - moved, position = oldPosition - moved;
  const int64_t from = std::min(anchor, position);
  if (from < 0 || edit->toPlainText().mid(int(from), selected.size()) != selected) return;
  QTextCursor again(edit->document());
  again.setPosition(int(anchor));
  again.setPosition(int(position), QTextCursor::KeepAnchor);
  QScrollBar* bar = edit->verticalScrollBar();
  const int at = bar->value();
  edit->setTextCursor(again);
  bar->setValue(at);
}

QPlainTextEdit* TMZTerminal::NewEdit(QWidget* AParent) { return new TTerminalEdit(AParent); }

void TMZTerminal::CreateWnd() {
  inherited::CreateWnd();
  MarkCutIn();
}

void TMZTerminal::MarkCutIn() {
  auto* edit = static_cast<QPlainTextEdit*>(Inner());
  if (!edit) return;
  // A cut follows a line of kMaxLineText characters: lines set otherwise
  // since (by a program) keep their breaks.
  for (const int32_t line : FCutIn)
    if (QTextBlock block = edit->document()->findBlockByNumber(line);
        block.isValid() && block.previous().length() == int(kMaxLineText) + 1)
      block.setUserState(kCutInState);
}

void TMZTerminal::TimerTick() {
  if (FTimer) FTimer->SetEnabled(false);
  if (!Hold()) Refresh();
}

void TMZTerminal::SetHold(bool AValue) {
  if (FLock->GetAccess()->Setter(FHold, AValue) && !AValue) Refresh();
}

void TMZTerminal::SetMode(TMZTerminalMode AValue) {
  if (FLock->GetAccess()->Setter(FMode, AValue) && !Hold()) Refresh();
}

void TMZTerminal::Clear() {
  Lines()->Clear();
  FCutIn.clear();
  std::lock_guard guard(FSection);
  FTextErased += FText.size();
  FText.clear();
  FCodes.clear();
  FTextStart = 0;
  FBreaks.clear();
  FData.clear();
  FDataStart = 0;
}

KV_REGISTER_PKG(MZTerminal::RegisterPkg)
void MZTerminal::RegisterPkg() { RegisterComponents({TMZTerminal::ClassInfo()}); }

} // namespace Korvane
