// TMZTerminal: a read-only memo that shows the bytes arriving on its binary
// InputPin (a buffer's, or the block of a server socket's transaction), as
// text (control characters as "#" and their code, CR and LF kept, bytes
// above 127 as "?") or as hexadecimal (32 bytes a line).
//
// - The receive step runs on the delivering thread: it appends the chunk to
//   the text history (trimmed so that at most MaxLines - 1 CR or LF
//   characters remain once more than MaxLines arrived; a CR LF pair counts
//   twice; and to its last MaxLines x kMaxLineText characters, so a stream
//   without line breaks keeps bounded text too, a control character's code
//   kept whole or not at all) and the raw bytes to the
//   byte history (the last MaxLines x 32 bytes), both under one critical
//   section (its cost follows the chunk, not the history: only the chunk
//   is scanned, and what is trimmed is let go in bulk), then asks the
//   main thread to enable the refresh timer (100 ms; never restarted while
//   armed, so a burst refreshes at most once per interval); while such a
//   request waits on the main thread no other is queued. MaxLines below 1
//   acts as 1.
// - The refresh (main thread, timer tick, unless Hold) replaces the memo's
//   lines with the view of the history and, with AutoScroll, shows the end.
//   A selection in text mode stays on the same characters while they are
//   still shown (a selection made while data flowed was lost at each
//   refresh); the view keeps its place.
//   A line longer than kMaxLineText characters is shown as lines of
//   kMaxLineText (one line of the whole history took seconds to lay out);
//   what a selection hands out (a copy, the X selection, a drag) joins them
//   again, so it holds the line breaks that arrived and no others.
//   Setting Hold or Mode to a new value refreshes at once unless Hold is
//   set now. A start on the input clears the lines (on the main thread; the
//   history stays). Clear empties the lines and both histories.
// - The timer exists outside the designer only.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "Korvane.Timers.h"
#include "Korvane.Types.h"
#include "Vcl.StdCtrls.h"
#include "WYDataPins.h"

namespace Korvane {

enum TMZTerminalMode : uint8_t { tmText, tmHex };

class TMZTerminal : public TMemo {
  KV_CLASS(TMZTerminal, TMemo)
public:
  explicit TMZTerminal(TComponent* AOwner = nullptr);
  // Takes a stop section of the lock, held until BeforeDestruction closes it:
  // bytes arriving on another thread meanwhile are waited for or refused.
  void BeginDestruction() override;
  void BeforeDestruction() override;

  TWYRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  bool AutoScroll() const { return FLock->GetAccess()->Getter(FAutoScroll); }
  void SetAutoScroll(bool AValue) { FLock->GetAccess()->Setter(FAutoScroll, AValue); }
  bool Hold() const { return FLock->GetAccess()->Getter(FHold); }
  void SetHold(bool AValue);
  TMZTerminalMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TMZTerminalMode AValue);
  // The text history's characters a line: MaxLines of them are kept at most.
  static constexpr size_t kMaxLineText = 256;
  int32_t MaxLines() const { return FLock->GetAccess()->Getter(FMaxLines); }
  void SetMaxLines(int32_t AValue) { FLock->GetAccess()->Setter(FMaxLines, AValue); }
  const Ref<IChangeNotifyLock>& Lock() const { return FLock; }

  void Clear();
  // The view of the history in the current mode.
  String ViewText();
  // What a refresh puts in the lines: the view, a line longer than
  // kMaxLineText characters cut into lines of kMaxLineText.
  String ShownText();
  // Main thread: the timer's tick.
  void TimerTick();
  bool TimerArmed() const { return FTimer && FTimer->GetEnabled(); }
  void Refresh();

protected:
  // The editor that joins the cut lines again in what a selection hands out.
  QPlainTextEdit* NewEdit(QWidget* AParent) override;
  void CreateWnd() override;

private:
  // Tells the editor's blocks of FCutIn that a cut began them.
  void MarkCutIn();
  void ReceiveStep(const uint8_t* AData, size_t ACount);
  // Under FSection, out of the receive step's way (most chunks hold no
  // control character): lists the codes of the control characters among
  // the ACount bytes at AData, whose text begins at AAt in FText; lets go of
  // those before FTextStart, with AWhole first moving FTextStart past the
  // one it falls in (its last digits alone would read as characters that
  // arrived); moves them with FText's erasure of FTextStart characters.
  [[gnu::noinline]] void AddCodes(const uint8_t* AData, size_t ACount, size_t AAt);
  [[gnu::noinline]] void DropCodes(bool AWhole);
  [[gnu::noinline]] void ShiftCodes();
  // The view and, in text mode, where it starts in the whole stream.
  String ViewTextFrom(uint64_t& AStart);

  TComponentLockProtocol FLockProtocol{[] {}};
  Ref<IChangeNotifyLock> FLock = FLockProtocol.Lock();
  Ref<TWYRZBinarySinkPin> FInputPin;
  bool FAutoScroll = true;
  bool FHold = false;
  TMZTerminalMode FMode = tmText;
  int32_t FMaxLines = 1000;
  std::mutex FSection;
  // The histories begin at FTextStart and FDataStart; FBreaks lists the
  // positions of the kept text's CR and LF characters.
  String FText;
  size_t FTextStart = 0;
  uint64_t FTextErased = 0; // characters of the stream erased before FText
  // The last refresh's view (text mode), so a selection outlives the next.
  String FShownView;
  uint64_t FShownStart = 0;
  bool FShownIsText = false;
  std::deque<size_t> FBreaks;
  // The lines of the last refresh that a cut of a long line began.
  std::vector<int32_t> FCutIn;
  // Where the kept control characters' codes begin and end in FText (a cut
  // by the character bound moves past the one it falls in).
  std::deque<std::pair<size_t, size_t>> FCodes;
  TBytes FData;
  size_t FDataStart = 0;
  std::atomic<bool> FArmQueued{false};
  Ref<IRelaxedTimer> FTimer;
};

namespace MZTerminal {
void RegisterPkg();
}

} // namespace Korvane
