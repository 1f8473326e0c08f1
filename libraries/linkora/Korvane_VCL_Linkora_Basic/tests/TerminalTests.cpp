// The terminal offscreen: the text and hex views of what arrives on its pin,
// the history bounds (lines, and characters without line breaks), Hold,
// Mode and Clear, the refresh on its timer while a worker feeds it, and the
// hex view against its golden image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "GoldenImageTestSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "MZServerSocket.h"
#include "MZTerminal.h"
#include "SocketTestSupport.h"
#include "VCLTestSupport.h"
#include "WYStreamOperations.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

struct TRig {
  TRig() { EXPECT_TRUE(Source->Connect(Terminal->InputPin())); }
  void Feed(const TBytes& ABytes) { Source->SubmitBuffer(TWYBlockBuffer::CreateArray(ABytes)->GetDataIntf()); }
  void Feed(const String& AText) { Feed(TBytes(AText.begin(), AText.end())); }
  std::vector<String> Shown() {
    std::vector<String> lines;
    for (int32_t i = 0; i < Terminal->Lines()->Count(); ++i) lines.push_back(Terminal->Lines()->Strings(i));
    return lines;
  }
  Ref<TWYRZBinarySourcePin> Source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  std::unique_ptr<TMZTerminal, TFree> Terminal{TMZTerminal::Create(nullptr)};
};

TEST(Terminal, TextView) {
  const struct {
    const char* Name;
    TBytes In;
    int32_t MaxLines;
    String Text;
  } cases[] = {
      {"control characters", {0x41, 0x00, 0x42, 0x09, 0x43, 0x0D, 0x0A}, 1000, "A#0B#9C\r\n"},
      {"delete stays itself", {0x7F, 0x1B}, 1000, "\x7F#27"},
      {"above 127", {0x80, 0xFF, 0x41}, 1000, "??A"},
      {"MaxLines 2", {0x61, 0x0A, 0x62, 0x0A, 0x63, 0x0A, 0x64}, 2, "c\nd"},
      {"CR LF counts twice", {'a', 13, 10, 'b', 13, 10, 'c'}, 2, "\nc"},
      {"MaxLines 0 acts as 1", {'a', 10, 'b', 10, 'c'}, 0, "c"},
  };
  for (const auto& tc : cases) {
    TRig rig;
    rig.Terminal->SetMaxLines(tc.MaxLines);
    rig.Feed(tc.In);
    EXPECT_EQ(rig.Terminal->ViewText(), tc.Text) << tc.Name;
  }
  TRig rig;
  rig.Feed(TBytes{0x41, 0x00, 0x42, 0x09, 0x43, 0x0D, 0x0A, 0x44});
  rig.Terminal->Refresh();
  EXPECT_EQ(rig.Shown(), (std::vector<String>{"A#0B#9C", "D"}));
}

// Mended: a stream without line breaks (a binary device watched as text)
// keeps the text history bounded, its newest characters last; it grew by
// every byte for ever, each chunk copying and scanning all of it.
TEST(Terminal, TextWithoutLineBreaksStaysBounded) {
  TRig rig;
  rig.Terminal->SetMaxLines(4);
  const size_t bound = 4 * TMZTerminal::kMaxLineText;
  for (int i = 0; i < 64; ++i) rig.Feed(String(100, char('a' + i % 26)));
  const String text = rig.Terminal->ViewText();
  EXPECT_EQ(text.size(), bound);
  EXPECT_EQ(text.substr(text.size() - 100), String(100, char('a' + 63 % 26)));
  rig.Feed(String("x\ny"));
  EXPECT_EQ(rig.Terminal->ViewText().substr(bound - 3), "x\ny") << "the newest last, lines as before";
}

// Mended: the character bound cut a control character's code, so its last
// digits were shown at the start of the history as if they had arrived ("7"
// for ESC); the code now goes whole. A "#" and digits that arrived as such
// are cut like any characters.
TEST(Terminal, TheCharacterBoundCutsNoControlCharactersCode) {
  const size_t K = TMZTerminal::kMaxLineText;
  TBytes tabsThenZ(150, 0x09), escapesThenZZ(100, 0x1B);
  tabsThenZ.push_back('z');
  escapesThenZZ.insert(escapesThenZZ.end(), {'z', 'z'});
  TBytes highThenEscapes(100, 0x80);
  highThenEscapes.insert(highThenEscapes.end(), 100, 0x1B);
  String literal;
  for (int i = 0; i < 100; ++i) literal += "#27";
  const struct {
    const char* Name;
    TBytes In;
    String Front;
    size_t Size;
  } cases[] = {
      {"codes of two digits", TBytes(100, 0x1B), "#27#27", K - 1},
      {"codes of one digit", tabsThenZ, "#9#9", K - 1},
      {"a code cut after its #", escapesThenZZ, "#27#27", K - 2},
      {"codes after bytes above 127", highThenEscapes, "#27#27", K - 1},
      {"the characters themselves", TBytes(literal.begin(), literal.end()), "7#27", K},
  };
  for (const auto& tc : cases) {
    TRig rig;
    rig.Terminal->SetMaxLines(1);
    rig.Feed(tc.In);
    const String text = rig.Terminal->ViewText();
    EXPECT_EQ(text.substr(0, tc.Front.size()), tc.Front) << tc.Name;
    EXPECT_EQ(text.size(), tc.Size) << tc.Name;
  }
  // Cut in later chunks, after the history was let go in bulk.
  TRig rig;
  rig.Terminal->SetMaxLines(1);
  for (int i = 0; i < 200; ++i) rig.Feed(TBytes{0x1B, 'x', 0x07});
  const String text = rig.Terminal->ViewText();
  EXPECT_EQ(text.substr(0, 6), "x#7#27");
  EXPECT_EQ(text.size(), K - 1);
}

// Mended: a line longer than kMaxLineText characters is shown as lines of
// kMaxLineText, the text itself unchanged; shown whole (a stream without
// line breaks made it the whole history, 256000 characters), laying it out
// held the main thread for one to four seconds at every refresh.
TEST(Terminal, ALongLineIsShownInLinesOfBoundedLength) {
  const size_t K = TMZTerminal::kMaxLineText;
  const struct {
    const char* Name;
    String In;
    std::vector<size_t> Lengths;
  } cases[] = {
      {"at the bound", String(K, 'a'), {K}},
      {"one past", String(K + 1, 'a'), {K, 1}},
      {"between breaks", "x\n" + String(2 * K + 88, 'b') + "\r\n" + String(10, 'c'), {1, K, K, 88, 10}},
      {"control characters", String(200, '\x1B'), {K, K, 88}}, // 200 x "#27"
  };
  for (const auto& tc : cases) {
    TRig rig;
    rig.Feed(tc.In);
    rig.Terminal->Refresh();
    const std::vector<String> shown = rig.Shown();
    std::vector<size_t> lengths;
    String joined;
    for (const String& line : shown) lengths.push_back(line.size()), joined += line;
    EXPECT_EQ(lengths, tc.Lengths) << tc.Name;
    String text = rig.Terminal->ViewText();
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    EXPECT_EQ(joined, text) << tc.Name << ": every character shown, in order";
  }
  TRig rig;
  for (int i = 0; i < 3000; ++i) rig.Feed(String(100, char('a' + i % 26)));
  rig.Terminal->Refresh();
  const std::vector<String> shown = rig.Shown();
  ASSERT_EQ(shown.size(), 1000u) << "the bounded history without line breaks";
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [&](const String& l) { return l.size() == K; }));
  EXPECT_EQ(shown.back().substr(K - 100), String(100, char('a' + 2999 % 26)));
}

TEST(Terminal, HexViewAndItsBound) {
  TRig rig;
  rig.Terminal->SetMode(tmHex);
  TBytes forty(40);
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = uint8_t(i == 0 ? 0x0A : i);
  rig.Feed(forty);
  rig.Terminal->Refresh();
  const std::vector<String> shown = rig.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].size(), size_t(32 * 3 - 1));
  EXPECT_EQ(shown[0].substr(0, 8), "0A 01 02");
  EXPECT_EQ(shown[1], "20 21 22 23 24 25 26 27");
  rig.Feed(TBytes(40000, 0x55));
  EXPECT_EQ(rig.Terminal->ViewText().size(), size_t(32000 * 3 - 1)) << "the last 32000 bytes";
}

TEST(Terminal, HoldModeAndClear) {
  TRig rig;
  rig.Feed(String("ab"));
  rig.Terminal->Refresh();
  rig.Terminal->SetHold(true);
  rig.Feed(String("cd"));
  rig.Terminal->TimerTick();
  EXPECT_EQ(rig.Shown(), std::vector<String>{"ab"}) << "held";
  rig.Terminal->SetMode(tmHex);
  EXPECT_EQ(rig.Shown(), std::vector<String>{"ab"}) << "held through a mode change";
  rig.Terminal->SetHold(false);
  EXPECT_EQ(rig.Shown(), std::vector<String>{"61 62 63 64"}) << "released: everything meanwhile, in the new mode";
  rig.Terminal->SetMode(tmText);
  EXPECT_EQ(rig.Shown(), std::vector<String>{"abcd"});
  rig.Terminal->Clear();
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 0);
  rig.Feed(String("x"));
  rig.Terminal->Refresh();
  EXPECT_EQ(rig.Shown(), std::vector<String>{"x"}) << "a fresh view";
}

TEST(Terminal, AWorkersBurstRefreshesOnTheTimer) {
  TRig rig;
  ProcessMainThreadExecuteQueueAll();
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) rig.Feed(String("line\n"));
  });
  worker.join();
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Terminal->Lines()->Count() >= 200; },
                          [] {
                            ProcessMainThreadExecuteQueueAll();
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                          }))
      << "the timer refreshed the view";
  EXPECT_FALSE(rig.Terminal->TimerArmed()) << "one tick disarms it";
}

// Behind a server socket the terminal shows what its clients send: each
// block arrives as a transaction (the bytes and the connection they came
// from), which it ignored, showing nothing.
TEST(Terminal, BehindAServerSocketItShowsWhatItsClientsSend) {
  SocketTest::THeldPort held;
  ASSERT_GT(held.Port, 0);
  std::unique_ptr<TMZTerminal, TFree> terminal{TMZTerminal::Create(nullptr)}; // outlives the server
  std::unique_ptr<TMZServerSocket, TFree> server{TMZServerSocket::Create(nullptr)};
  server->SetBindAddress("127.0.0.1");
  server->SetPort(held.Port);
  ASSERT_TRUE(server->OutputPin()->Connect(terminal->InputPin()));
  server->SetEnabled(true);
  const auto peer = SocketTest::BlockSender(held.Port, {"b\"hello\\n\"", "b\"wor\"", "b\"ld\\n\""});
  ASSERT_TRUE(peer->Started()) << "the client connected";
  const String expected = "hello\nworld\n";
  EXPECT_TRUE(KVWaitUntil([&] { return terminal->ViewText().size() >= expected.size(); }, [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }));
  EXPECT_EQ(terminal->ViewText(), expected);
  peer->Close();
  server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

// A worker feeds whole lines while the main thread switches Hold, Mode and
// AutoScroll, clears and refreshes: every shown line is one that arrived,
// the newest last (run under TSan for the sharing between the two).
TEST(Terminal, HoldModeAndClearSwitchedWhileAWorkerFeeds) {
  TRig rig;
  rig.Terminal->SetMaxLines(300);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 3000; ++i) rig.Feed("line " + std::to_string(i) + "\n");
    done = true;
  });
  for (int step = 0; !done; ++step) {
    rig.Terminal->SetHold(step % 3 == 0);
    rig.Terminal->SetMode(step % 4 < 2 ? tmText : tmHex);
    rig.Terminal->SetAutoScroll(step % 5 != 0);
    if (step % 17 == 0) rig.Terminal->Clear();
    ProcessMainThreadExecuteQueueAll();
    rig.Terminal->TimerTick();
  }
  worker.join();
  // (Fed once the switching stopped: a Clear may have followed the worker's last line.)
  rig.Feed(String("last"));
  ProcessMainThreadExecuteQueueAll();
  rig.Terminal->SetHold(false);
  rig.Terminal->SetMode(tmText);
  rig.Terminal->Refresh();
  const std::vector<String> shown = rig.Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "last");
  EXPECT_LE(shown.size(), 301u) << "at most MaxLines line breaks are kept";
  int previous = -1;
  for (size_t i = 0; i + 1 < shown.size(); ++i) {
    ASSERT_EQ(shown[i].rfind("line ", 0), 0u) << shown[i];
    const int n = std::stoi(shown[i].substr(5));
    EXPECT_EQ(shown[i], "line " + std::to_string(n)) << "a whole line";
    EXPECT_GT(n, previous) << "in the order they arrived";
    previous = n;
  }
}

// The terminal freed while a worker still feeds it: the worker's chunks are
// waited for or refused, none reaches the freed control (run under ASan and
// TSan).
TEST(Terminal, FreedWhileAWorkerFeeds) {
  for (int round = 0; round < 20; ++round) {
    TRig rig;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread worker([&] {
      while (!stop) rig.Feed("chunk " + std::to_string(sent++) + "\n");
    });
    while (sent < 50 + round * 10) std::this_thread::yield();
    ProcessMainThreadExecuteQueueAll();
    rig.Terminal.reset();
    const int after = sent;
    while (sent < after + 50) std::this_thread::yield();
    stop = true;
    worker.join();
    ProcessMainThreadExecuteQueueAll();
  }
}

// Mended: every chunk queued a job for the main thread, so a flood while
// the main thread was busy grew its queue by a job a chunk (a million for a
// megabyte sent byte by byte). One waits at a time, and it still arms the
// timer for what came after it was queued.
TEST(Terminal, AFloodQueuesOneMainThreadJob) {
  // Time stands still: the timer does not tick by itself meanwhile.
  SetDefaultTimeSource(Ref<ITimeSource>(TManualTimeSource::Create()));
  struct TRestore {
    ~TRestore() {
      ProcessMainThreadExecuteQueueAll();
      SetDefaultTimeSource(nullptr);
    }
  } restore;
  TRig rig;
  ProcessMainThreadExecuteQueueAll();
  const size_t before = MainThreadExecutePending();
  std::thread worker([&] {
    for (int i = 0; i < 5000; ++i) rig.Feed(TBytes{uint8_t('a' + i % 26)});
  });
  worker.join();
  EXPECT_EQ(MainThreadExecutePending() - before, 1u);
  EXPECT_EQ(rig.Terminal->ViewText().size(), 5000u);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(rig.Terminal->TimerArmed());
  rig.Terminal->TimerTick();
  EXPECT_FALSE(rig.Terminal->TimerArmed());
  std::thread again([&] { rig.Feed(String("z")); });
  again.join();
  EXPECT_EQ(MainThreadExecutePending() - before, 1u) << "the next chunk asks again";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(rig.Terminal->TimerArmed());
  rig.Terminal->TimerTick();
}

// On hand-driven time: the first chunk arms the 100 ms timer, later chunks
// do not push its deadline back, and the view changes only on the tick.
TEST(Terminal, ABurstRefreshesOncePerIntervalOnAManualClock) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  SetDefaultTimeSource(Ref<ITimeSource>(time));
  struct TRestore {
    ~TRestore() {
      ProcessMainThreadExecuteQueueAll();
      SetDefaultTimeSource(nullptr);
    }
  } restore;
  TRig rig;
  auto step = [&](int32_t AMs) {
    for (int32_t i = 0; i < AMs; ++i) {
      time->AdvanceMs(1);
      ProcessMainThreadExecuteQueueAll();
    }
  };
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) rig.Feed(String("line\n"));
  });
  worker.join();
  ProcessMainThreadExecuteQueueAll();
  ASSERT_TRUE(rig.Terminal->TimerArmed());
  step(60);
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 0) << "no refresh before the interval";
  std::thread more([&] {
    for (int i = 0; i < 50; ++i) rig.Feed(String("more\n"));
  });
  more.join();
  ProcessMainThreadExecuteQueueAll();
  step(39);
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 0) << "a later chunk does not refresh";
  step(1);
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 100) << "one refresh 100 ms after the first chunk shows both bursts";
  EXPECT_FALSE(rig.Terminal->TimerArmed());
  step(200);
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 100);
  rig.Feed(String("last\n"));
  ProcessMainThreadExecuteQueueAll();
  step(99);
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 100);
  step(1);
  EXPECT_EQ(rig.Terminal->Lines()->Count(), 101) << "the next chunk arms it again";
}

TEST(Terminal, TheHexViewMatchesItsGolden) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 700, 90);
  TRig rig;
  TMZTerminal* terminal = rig.Terminal.get();
  terminal->Font()->SetName("DejaVu Sans Mono");
  terminal->Font()->SetHeight(-11);
  terminal->SetBounds(4, 4, 692, 82);
  terminal->SetParent(form);
  terminal->SetMode(tmHex);
  TBytes bytes(72);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 0x30);
  rig.Feed(bytes);
  terminal->Refresh();
  form->Show();
  ASSERT_TRUE(VCLTest::PumpUntil(
      [&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const QImage shot = form->Widget()->grab().toImage();
  terminal->SetParent(nullptr);
  form->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "terminal-hex.png"));
}

} // namespace
} // namespace Korvane
