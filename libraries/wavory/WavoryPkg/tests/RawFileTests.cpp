// The raw logger and player on real wires: files compared with cmp against
// the files make_transform_fixtures.py writes with numpy, the ceiling, the
// three end modes, recorded sizes, seeking, the error path, and files that
// are not regular (a symbolic link, a FIFO) refused and left untouched.
#include "TransformTestSupport.h"

#include "Korvane.Attributes.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "ReportTestSupport.h"
#include "WaitTestSupport.h"
#include "WYLogger.h"
#include "WYFilterTaps.h"
#include "WYPlayer.h"
#include "WYClockGen.h"
#include "WYSignalGen.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <limits>
#include <thread>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvane::WavoryTest {
namespace {

namespace fs = std::filesystem;

const fs::path kRaw = fs::path(KV_FUNDORA_FIXTURES) / "raw";

// A fresh folder of this test's own.
struct TTempDir {
  TTempDir() {
    char name[] = "/tmp/wavory-raw-XXXXXX";
    Path = ::mkdtemp(name);
  }
  ~TTempDir() { fs::remove_all(Path); }
  fs::path operator/(const char* AName) const { return Path / AName; }
  fs::path Path;
};

bool SameFile(const fs::path& A, const fs::path& B) {
  const std::string command = "cmp -s '" + A.string() + "' '" + B.string() + "'";
  return std::system(command.c_str()) == 0;
}

std::string Contents(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TErrors {
  std::vector<std::pair<String, int32_t>> Seen;
  bool Handle = true;
  void On(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Seen.emplace_back(AText, ACode);
    AHandled = Handle;
  }
};

// The process's file-size limit lowered to ABytes for the scope (the limit
// and the SIGXFSZ disposition put back after): a write past it fails.
struct TFileSizeLimit {
  rlimit Old{};
  void (*OldHandler)(int) = std::signal(SIGXFSZ, SIG_DFL);
  explicit TFileSizeLimit(rlim_t ABytes) {
    ::getrlimit(RLIMIT_FSIZE, &Old);
    rlimit small = Old;
    small.rlim_cur = ABytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
  }
};

// ---------------------------------------------------------------------------
// Logger

TEST(Logger, FilesAreTheBuffersBytesWithOrWithoutCountsAndTheCeilingCuts) {
  struct TCase {
    const char* Expected;
    bool Sizes;
    int64_t Ceiling;
    int64_t Logged;
  };
  TTempDir dir;
  for (const TCase& c : {TCase{"three_blocks.bin", false, 0, 24576}, TCase{"three_blocks_sizes.bin", true, 0, 24576},
                         TCase{"ceiling_10000.bin", false, 10000, 10000}}) {
    SCOPED_TRACE(c.Expected);
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
    const fs::path out = dir / "out.bin";
    logger->SetFileName(out.string());
    logger->SetSaveBufferSizes(c.Sizes);
    logger->SetCeiling(c.Ceiling);
    int closes = 0;
    struct TClose {
      int* Count;
      void On(TObject*) { ++*Count; }
    } onClose{&closes};
    logger->SetOnFileClose(TNotifyEvent(&onClose, &TClose::On));
    Feed(source->Out.Get(), Tx("raw_blocks"), 1024, 1000, false);
    EXPECT_EQ(logger->Logged(), c.Logged);
    EXPECT_EQ(logger->IsOpen(), c.Ceiling == 0) << "the ceiling closes the file";
    source->Out->Notify(TRZStopOperation::Create());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(SameFile(out, kRaw / c.Expected));
  }
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  logger->SetCeiling(-5);
  EXPECT_EQ(logger->Ceiling(), 0);
}

// With a ceiling the progress pin counts buffers: Logged div L in 0 ..
// Ceiling div L. A count past 32 bits (a large ceiling in small buffers) was
// cut to its low 32 bits, so the pin showed a range of 0 .. 4 (or a negative
// one) with the value beyond it; it now counts in steps that fit.
TEST(Logger, ProgressWithALargeCeilingStaysWithinItsRange) {
  struct TCase {
    int64_t Ceiling;
    size_t Blocks;
    int32_t Value, Max;
  };
  const int64_t fits = std::numeric_limits<int32_t>::max();
  for (const TCase& c : {TCase{80, 3, 3, 10}, TCase{fits * 8, 3, 3, int32_t(fits)},
                         TCase{(int64_t(1) << 32) * 8 + 40, 6, 2, int32_t(((int64_t(1) << 32) + 5) / 3)},
                         TCase{int64_t(1) << 60, 1, 0, int32_t((int64_t(1) << 57) / ((int64_t(1) << 57) / fits + 1))}}) {
    SCOPED_TRACE(c.Ceiling);
    TTempDir dir;
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
    int32_t value = -1, lo = -1, hi = -1;
    Ref<TRZIntAndRangedStatePin> progress = TRZIntAndRangedStatePin::Create(
        nullptr, nullptr, [&](TRZBasicPin*, int32_t AValue, int32_t AMin, int32_t AMax, bool, bool) {
          value = AValue, lo = AMin, hi = AMax;
        });
    ASSERT_TRUE(logger->ProgressPin()->Connect(progress.Get()));
    logger->SetFileName((dir / "out.bin").string());
    logger->SetCeiling(c.Ceiling);
    Feed(source->Out.Get(), std::vector<double>(c.Blocks, 1.5), 1, 1000);
    EXPECT_EQ(logger->Logged(), int64_t(c.Blocks) * 8);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, c.Max);
    EXPECT_EQ(value, c.Value);
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(Logger, ANewFileNameTakesEffectAtTheNextBufferAndTheFileIsCreatedEmpty) {
  TTempDir dir;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
  {
    std::ofstream old(dir / "b.bin");
    old << "old content that must go";
  }
  logger->SetFileName((dir / "a.bin").string());
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData({1, 2}));
  logger->SetFileName((dir / "b.bin").string());
  source->Out->SubmitBuffer(RealData({3}));
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(fs::file_size(dir / "a.bin"), 16u);
  EXPECT_EQ(fs::file_size(dir / "b.bin"), 8u);
}

// An OnFileClose handler frees its own logger: when a new name closes the
// file at the next buffer, or when Enabled is switched off. The logger went on
// in the freed component: it opened the new name and logged the buffer there,
// or wrote its state into the freed memory (heap use after free under
// AddressSanitizer). Now the handler's event is the last the logger does.
TEST(Logger, AnOnFileCloseHandlerMayFreeItsOwnLogger) {
  struct TFree {
    TWYLogger* Owned = nullptr;
    int Calls = 0;
    void On(TObject*) {
      ++Calls;
      if (Owned) std::exchange(Owned, nullptr)->Free();
    }
  };
  for (bool byName : {true, false}) {
    SCOPED_TRACE(byName ? "a new name" : "Enabled off");
    TTempDir dir;
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TWYLogger* logger = TWYLogger::Create(nullptr);
    ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
    TFree handler{logger};
    logger->SetOnFileClose(TNotifyEvent(&handler, &TFree::On));
    logger->SetFileName((dir / "a.bin").string());
    source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
    source->Out->SubmitBuffer(RealData({1, 2}));
    if (byName) {
      logger->SetFileName((dir / "b.bin").string());
      source->Out->SubmitBuffer(RealData({3}));
    } else
      logger->SetEnabled(false);
    EXPECT_EQ(handler.Owned, nullptr) << "freed by its handler";
    EXPECT_EQ(handler.Calls, 1);
    EXPECT_EQ(fs::file_size(dir / "a.bin"), 16u);
    EXPECT_FALSE(fs::exists(dir / "b.bin")) << "no file opened after the free";
    EXPECT_FALSE(source->Out->IsConnected());
    source->Out->Notify(TRZStopOperation::Create());
  }
}

// A write fails (the file-size limit) and the stop that closes the file calls
// an OnFileClose that frees the logger. The failure was then still reported,
// to OnError with the freed logger as its sender. Now the free ends the
// buffer's handling: no report follows it.
TEST(Logger, AnOnFileCloseHandlerThatFreesTheLoggerAfterAFailedWriteEndsIt) {
  struct THandlers {
    TWYLogger* Owned = nullptr;
    int Closes = 0;
    int Errors = 0;
    void Close(TObject*) {
      ++Closes;
      if (Owned) std::exchange(Owned, nullptr)->Free();
    }
    void Error(TObject*, const String&, int32_t, bool& AHandled) {
      ++Errors;
      AHandled = true;
    }
  };
  TTempDir dir;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TWYLogger* logger = TWYLogger::Create(nullptr);
  ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
  THandlers handlers{logger};
  logger->SetOnFileClose(TNotifyEvent(&handlers, &THandlers::Close));
  logger->SetOnError(TWYErrorEvent(&handlers, &THandlers::Error));
  const fs::path out = dir / "limited.bin";
  logger->SetFileName(out.string());
  {
    TFileSizeLimit limit(1000); // one record of 100 doubles fits, the second does not
    Feed(source->Out.Get(), std::vector<double>(300, 0.5), 100, 1000, false);
  }
  EXPECT_EQ(handlers.Owned, nullptr) << "freed by its OnFileClose";
  EXPECT_EQ(handlers.Closes, 1);
  EXPECT_EQ(handlers.Errors, 0) << "nothing reported by the freed logger";
  EXPECT_EQ(fs::file_size(out), 800u) << "the whole record before the failed one";
  EXPECT_FALSE(source->Out->IsConnected());
  source->Out->Notify(TRZStopOperation::Create());
}

// A name that does not open, then the old name again: the buffers after it
// go to that file (made anew), they are not dropped without a word.
TEST(Logger, AfterANameThatDoesNotOpenTheNextNameIsLoggedTo) {
  TTempDir dir;
  TErrors errors;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
  logger->SetOnError(TWYErrorEvent(&errors, &TErrors::On));
  logger->SetFileName((dir / "a.bin").string());
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData({1, 2}));
  logger->SetFileName((dir / "missing" / "x.bin").string());
  source->Out->SubmitBuffer(RealData({3}));
  EXPECT_EQ(errors.Seen.size(), 1u);
  logger->SetFileName((dir / "a.bin").string());
  source->Out->SubmitBuffer(RealData({4, 5}));
  EXPECT_TRUE(logger->IsOpen());
  source->Out->SubmitBuffer(RealData({6}));
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(errors.Seen.size(), 1u);
  const double expected[] = {4, 5, 6};
  EXPECT_EQ(Contents(dir / "a.bin"), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// A name that does not open is reported once per attempt a user makes: the
// start that fails, not again by each buffer after it (the first buffer
// tried it again and reported it a second time, raising on the main thread
// twice for one bad name). A new start and a new name try again.
TEST(Logger, ANameThatDoesNotOpenIsReportedOncePerStartNotAgainByTheBuffers) {
  TTempDir dir;
  const String bad = (dir / "missing" / "x.bin").string();
  const String expected =
      "Can't open file : " + bad + " . " + std::strerror(ENOENT) + " (errno " + std::to_string(ENOENT) + ")";
  TErrors errors;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
  logger->SetOnError(TWYErrorEvent(&errors, &TErrors::On));
  logger->SetFileName(bad);
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  for (int32_t i = 0; i < 3; ++i) source->Out->SubmitBuffer(RealData({1, 2}));
  ASSERT_EQ(errors.Seen.size(), 1u) << "the start, not the buffers";
  EXPECT_EQ(errors.Seen[0].first, expected);
  source->Out->Notify(TRZStopOperation::Create());
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData({3}));
  source->Out->SubmitBuffer(RealData({4}));
  EXPECT_EQ(errors.Seen.size(), 2u) << "a new start tries again, once";
  fs::create_directory(dir / "missing");
  logger->SetFileName((dir / "a.bin").string());
  source->Out->SubmitBuffer(RealData({5, 6}));
  EXPECT_TRUE(logger->IsOpen()) << "a new name tries again";
  source->Out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(errors.Seen.size(), 2u);
  const double logged[] = {5, 6};
  EXPECT_EQ(Contents(dir / "a.bin"), std::string(reinterpret_cast<const char*>(logged), sizeof logged));
}

// IsOpen asked while another thread stops the logger (a buffer's delivery
// still holds the lock, so the stop waits) answers false without reading
// the handle the stop closes: a data race under TSan. The file is closed
// once the stop is through.
TEST(Logger, IsOpenWhileAnotherThreadStopsTheLoggerDoesNotReadTheHandle) {
  TTempDir dir;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
  logger->SetFileName((dir / "a.bin").string());
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData({1, 2}));
  ASSERT_TRUE(logger->IsOpen());
  std::atomic<bool> held{false}, release{false}, stopped{false};
  std::thread delivery([&] {
    TWriteHold hold(logger->Lock().Get());
    held = true;
    while (!release) std::this_thread::yield();
  });
  ASSERT_TRUE(KVWaitUntil([&] { return held.load(); }));
  std::thread stopper([&] {
    logger->Stop();
    stopped = true;
  });
  ASSERT_TRUE(KVWaitUntil([&] { return logger->Lock()->GetAccess()->IsStopPending(); }));
  for (int32_t i = 0; i < 20; ++i) EXPECT_FALSE(logger->IsOpen()) << "refused while the stop waits";
  release = true;
  while (!stopped) EXPECT_FALSE(logger->IsOpen());
  delivery.join();
  stopper.join();
  EXPECT_FALSE(logger->IsOpen());
  EXPECT_EQ(fs::file_size(dir / "a.bin"), 16u);
}

// A stop on a stream's thread waits for the lock while the main thread
// destroys the logger (it closes the lock, which refuses the waiting stop).
// The refused stop went on without the lock: it closed the file and called
// OnFileClose on its thread, racing the destruction's own stop over the
// handle (closing it twice, perhaps a number reused meanwhile). Now a
// refused stop leaves the logger alone and answers that it is going; the
// destruction closes the file once.
TEST(Logger, AStopRefusedByTheClosedLockLeavesTheFileToTheDestruction) {
  struct TCloses {
    std::atomic<int> Count{0};
    std::atomic<bool> OffMain{false};
    void On(TObject*) {
      ++Count;
      if (!IsMainThread()) OffMain = true;
    }
  };
  TTempDir dir;
  TCloses closes;
  TOwned<TComboSource> source(TComboSource::Create(nullptr));
  TWYLogger* logger = TWYLogger::Create(nullptr);
  ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
  logger->SetOnFileClose(TNotifyEvent(&closes, &TCloses::On));
  logger->SetFileName((dir / "a.bin").string());
  source->Out->Notify(TRZStartSampleRateOperation::Create(1000));
  source->Out->SubmitBuffer(RealData({1, 2}));
  ASSERT_TRUE(logger->IsOpen());
  std::atomic<bool> stopped{false}, answer{true};
  std::thread stream;
  {
    TWriteHold hold(logger->Lock().Get());
    stream = std::thread([&] {
      answer = logger->Stop();
      stopped = true;
    });
    EXPECT_TRUE(KVWaitUntil([&] { return logger->Lock()->GetAccess()->IsStopPending() || stopped.load(); }));
    logger->Lock()->GetAccess()->Close(); // as the destruction does
    EXPECT_TRUE(KVWaitUntil([&] { return stopped.load(); }, [] { ProcessMainThreadExecuteQueueAll(); }));
    EXPECT_FALSE(answer.load()) << "the logger is going: its caller does nothing more with it";
    EXPECT_EQ(closes.Count.load(), 0) << "the refused stop closed the file";
    EXPECT_TRUE(logger->IsOpen()) << "the file is the destruction's to close";
  }
  stream.join();
  logger->Free();
  EXPECT_EQ(closes.Count.load(), 1);
  EXPECT_FALSE(closes.OffMain.load());
  EXPECT_EQ(fs::file_size(dir / "a.bin"), 16u);
  source->Out->Notify(TRZStopOperation::Create());
}

// Non-regular targets are refused with the open error, naming the system's
// reason, and left as they were; unhandled, the error raises with the code.
TEST(Logger, ASymbolicLinkAFifoAndAFolderAreRefusedWithTheSystemsReasonAndLeftUntouched) {
  TTempDir dir;
  {
    std::ofstream target(dir / "target.bin");
    target << "keep me";
  }
  fs::create_symlink(dir / "target.bin", dir / "link.bin");
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.bin");
  struct TCase {
    const char* Name;
    int Errno;
  };
  for (const TCase& c : {TCase{"link.bin", ELOOP}, TCase{"fifo.bin", ENXIO}, TCase{"folder.bin", EISDIR},
                         TCase{"missing/x.bin", ENOENT}}) {
    SCOPED_TRACE(c.Name);
    TErrors errors;
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
    logger->SetOnError(TWYErrorEvent(&errors, &TErrors::On));
    logger->SetFileName((dir / c.Name).string());
    Feed(source->Out.Get(), {1, 2, 3}, 3, 1000); // the start tries, the buffer after it does not
    ASSERT_EQ(errors.Seen.size(), 1u);
    const String expected = "Can't open file : " + (dir / c.Name).string() + " . " + std::strerror(c.Errno) +
                            " (errno " + std::to_string(c.Errno) + ")";
    for (const auto& e : errors.Seen) {
      EXPECT_EQ(e.first, expected);
      EXPECT_EQ(e.second, -1);
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(Contents(dir / "target.bin"), "keep me");
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.bin"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.bin"));
}

TEST(Logger, AnUnhandledOpenErrorRaisesWithTheReasonAndTheCodeInDecimalAndHex) {
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  logger->SetFileName("/nonexistent-folder/x.bin");
  try {
    logger->Start();
    FAIL() << "no exception";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), "Can't open file : /nonexistent-folder/x.bin . " + String(std::strerror(ENOENT)) +
                                       " (errno " + std::to_string(ENOENT) + ") - 4294967295 - FFFFFFFF");
  }
}

// A file-size limit stands for a full disk: the buffer that does not fit is
// taken back whole (the file ends with the last whole record), the file is
// closed and the write failure reported; the program goes on (SIGXFSZ, whose
// default ends it, never reaches it) and later buffers are not logged.
TEST(Logger, AWriteThatFailsIsReportedAndTheFileKeepsTheWholeBuffersBeforeIt) {
  std::vector<double> signal(500);
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = double(i) * 0.25 - 3.0;
  TTempDir dir;
  for (const bool sizes : {false, true}) {
    SCOPED_TRACE(sizes);
    TErrors errors;
    TOwned<TComboSource> source(TComboSource::Create(nullptr));
    TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
    ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
    const fs::path out = dir / "limited.bin";
    logger->SetFileName(out.string());
    logger->SetSaveBufferSizes(sizes);
    logger->SetOnError(TWYErrorEvent(&errors, &TErrors::On));
    int closes = 0;
    struct TClose {
      int* Count;
      void On(TObject*) { ++*Count; }
    } onClose{&closes};
    logger->SetOnFileClose(TNotifyEvent(&onClose, &TClose::On));
    {
      TFileSizeLimit limit(2000); // two records of 100 doubles fit, the third does not
      Feed(source->Out.Get(), signal, 100, 1000, false);
    }
    ASSERT_EQ(errors.Seen.size(), 1u) << "one report, later buffers are not tried";
    EXPECT_EQ(errors.Seen[0].first, "Can't write file : " + out.string() + " . " + std::strerror(EFBIG) +
                                        " (errno " + std::to_string(EFBIG) + ")");
    EXPECT_EQ(errors.Seen[0].second, -1);
    EXPECT_FALSE(logger->IsOpen());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(logger->Logged(), 1600) << "only the bytes in the file";
    std::string expected;
    for (size_t b = 0; b < 2; ++b) {
      if (sizes) {
        const uint32_t count = 800;
        expected.append(reinterpret_cast<const char*>(&count), sizeof count);
      }
      expected.append(reinterpret_cast<const char*>(signal.data() + b * 100), 800);
    }
    EXPECT_EQ(Contents(out), expected);
    source->Out->Notify(TRZStopOperation::Create());
  }
}

// A signal generator on its own clock thread feeds the logger, whose name is
// changed during the run to one that cannot be opened: the error is reported
// once, to OnError on the clock's thread and, unhandled, raised on the main
// thread (where the application's error display gets it), not swallowed by
// the generator nor tried again at every block. The run stops and starts
// again, logging to a good name.
TEST(Logger, AnOpenErrorOnTheGeneratorsClockThreadIsReportedOnceAndTheRunRestarts) {
  struct TCase {
    const char* Name;
    bool Handler;
  };
  for (const TCase c : {TCase{"no OnError handler", false}, TCase{"a handler that handles it", true}}) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TReportScope reports;
    // Called on the clock's thread.
    struct TCount {
      std::atomic<int> Calls{0};
      void On(TObject*, const String&, int32_t, bool& AHandled) {
        ++Calls;
        AHandled = true;
      }
    } count;
    Ref<TManualTimeSource> time = TManualTimeSource::Create();
    TSMediaMasterClock::SetTimeSource(time);
    {
      TOwned<TWYSignalGen> gen(TWYSignalGen::Create(nullptr));
      TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
      // A second logger on a good file counts the blocks that went out.
      TOwned<TWYLogger> witness(TWYLogger::Create(nullptr));
      witness->SetFileName((dir / "w.bin").string());
      ASSERT_TRUE(gen->OutputPin()->Connect(logger->InputPin()));
      ASSERT_TRUE(gen->OutputPin()->Connect(witness->InputPin()));
      if (c.Handler) logger->SetOnError(TWYErrorEvent(&count, &TCount::On));
      const int64_t block = 1024 * int64_t(sizeof(double));
      const auto run = [&](TWYLogger* ALogger, int64_t ABytes) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ALogger->Logged() < ABytes && std::chrono::steady_clock::now() < guard) {
          time->AdvanceMs(1);
          std::this_thread::yield();
        }
        return ALogger->Logged() >= ABytes;
      };
      logger->SetFileName((dir / "a.bin").string());
      gen->Start();
      ASSERT_TRUE(run(logger.get(), 2 * block));
      const String bad = (dir / "missing" / "x.bin").string();
      logger->SetFileName(bad);
      // Twenty blocks more on the bad name.
      ASSERT_TRUE(run(witness.get(), witness->Logged() + 20 * block));
      EXPECT_FALSE(logger->IsOpen());
      gen->Stop();
      ProcessMainThreadExecuteQueueAll();
      const String expected = "Can't open file : " + bad + " . " + String(std::strerror(ENOENT)) + " (errno " +
                              std::to_string(ENOENT) + ")";
      if (c.Handler) {
        EXPECT_EQ(count.Calls.load(), 1) << "once, not at every block";
        EXPECT_TRUE(reports.Messages().empty());
      } else {
        const std::vector<std::string> seen = reports.Messages();
        ASSERT_EQ(seen.size(), 1u) << "reported once on the main thread";
        EXPECT_EQ(String(seen[0]), expected + " - 4294967295 - FFFFFFFF");
      }
      EXPECT_FALSE(gen->IsRunning());
      // Started again with a good name: the run logs.
      logger->SetFileName((dir / "b.bin").string());
      gen->Start();
      EXPECT_TRUE(run(logger.get(), 2 * block)) << "the run restarted";
      gen->Stop();
      EXPECT_GE(fs::file_size(dir / "b.bin"), uint64_t(2 * block));
      ProcessMainThreadExecuteQueueAll();
      EXPECT_EQ(reports.Messages().size(), c.Handler ? 0u : 1u) << "nothing more reported";
    }
    ProcessMainThreadExecuteQueueAll();
    TSMediaMasterClock::SetTimeSource(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Player

struct TPlay {
  explicit TPlay(const fs::path& AFile, TWYPlayerMode AMode = pmStop, bool ASizes = false) {
    EXPECT_TRUE(Player->OutputPin()->Connect(Sink->In.Get()));
    EXPECT_TRUE(Player->OutputPin()->Connect(Pump->In.Get()));
    Player->SetFileName(AFile.string());
    Player->SetMode(AMode);
    Player->SetSavedBufferSizes(ASizes);
    Player->SetBufferSize(1024);
  }
  TOwned<TRealRecord> Sink{TRealRecord::Create(nullptr)};
  TOwned<TPumpSink> Pump{TPumpSink::Create(nullptr)};
  TOwned<TWYPlayer> Player{TWYPlayer::Create(nullptr)};
};

// The (count, position) pairs OnProgress reported.
struct TProgressSeen {
  std::vector<std::pair<int64_t, int64_t>> Seen;
  void On(TObject*, int64_t ACount, int64_t ACurrent) { Seen.emplace_back(ACount, ACurrent); }
};

// The progress pin at APosition in 0 .. ACount, and the last OnProgress
// (the main thread's queue run first) reporting the same.
void ExpectProgress(const TPlay& APlay, const TProgressSeen& AProgress, int64_t APosition, int64_t ACount) {
  EXPECT_EQ(APlay.Player->ProgressPin()->GetValue(), APosition);
  EXPECT_EQ(APlay.Player->ProgressPin()->GetMax(), ACount);
  ProcessMainThreadExecuteQueueAll();
  ASSERT_FALSE(AProgress.Seen.empty());
  EXPECT_EQ(AProgress.Seen.back(), std::make_pair(ACount, APosition));
}

std::vector<double> PlayFile() {
  std::vector<double> v(2500);
  for (size_t i = 0; i < v.size(); ++i) v[i] = double(i) * 0.5 - 7.0;
  return v;
}

TEST(Player, StopModeSendsTheLastShortBlockThenAnEndStop) {
  TPlay p(kRaw / "play_2500.bin");
  p.Player->Start();
  EXPECT_EQ(p.Player->SamplesCount(), 2500);
  p.Pump->Pump(5);
  std::vector<String> buffers;
  for (const String& line : p.Sink->Log)
    if (line.rfind("bytes", 0) == 0 || line == "TRZEndStopOperation") buffers.push_back(line);
  EXPECT_EQ(buffers, (std::vector<String>{"bytes 8192", "bytes 8192", "bytes 3616", "TRZEndStopOperation"}));
  const std::vector<double> all = PlayFile();
  EXPECT_EQ(p.Sink->Block<double>(2), std::vector<double>(all.begin() + 2048, all.end()));
  EXPECT_EQ(p.Player->CurrentSample(), 2500) << "the position counts samples";
  EXPECT_TRUE(p.Player->IsOpen());
  ProcessMainThreadExecuteQueueAll(); // the stream stop runs on the main thread
  EXPECT_FALSE(p.Player->IsOpen());
}

// The end's stream stop waits for the main thread; a stop and a new start
// before it runs (a program restarting the player at the end) keep playing.
TEST(Player, AStopAndStartBeforeTheEndsStopRunsPlaysTheFileAgain) {
  TPlay p(kRaw / "play_2500.bin");
  p.Player->Start();
  p.Pump->Pump(4);
  ASSERT_EQ(p.Sink->Count(), 3u);
  p.Player->Stop();
  p.Player->Start();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(p.Player->IsRunning());
  EXPECT_TRUE(p.Player->IsOpen());
  p.Pump->Pump(1);
  ASSERT_EQ(p.Sink->Count(), 4u);
  const std::vector<double> all = PlayFile();
  EXPECT_EQ(p.Sink->Block<double>(3), std::vector<double>(all.begin(), all.begin() + 1024)) << "from the start";
  p.Player->Stop();
}

TEST(Player, RepeatModeWrapsInsideABlockAndZeroModeGoesQuiet) {
  const std::vector<double> all = PlayFile();
  {
    TPlay p(kRaw / "play_2500.bin", pmRepeat);
    p.Player->Start();
    p.Pump->Pump(3);
    ASSERT_EQ(p.Sink->Count(), 3u);
    std::vector<double> expected(all.begin() + 2048, all.end());
    expected.insert(expected.end(), all.begin(), all.begin() + 572);
    EXPECT_EQ(p.Sink->Block<double>(2), expected);
    EXPECT_EQ(p.Player->CurrentSample(), 572);
    p.Player->Stop();
  }
  {
    TPlay p(kRaw / "play_2500.bin", pmZero);
    p.Player->Start();
    p.Pump->Pump(6);
    ASSERT_EQ(p.Sink->Count(), 3u);
    EXPECT_EQ(p.Sink->Block<double>(2).size(), 452u);
    EXPECT_TRUE(p.Player->IsOpen()) << "keeps running";
    p.Player->Stop();
  }
}

// A file of another sample size ends in a part of a sample: repeating leaves
// the part out, so the samples after the wrap are the file's first ones (not
// shifted by the part's bytes), and a file holding only a part never loops.
TEST(Player, RepeatingAFileEndingInAPartOfASampleKeepsTheSamplesInPlace) {
  TTempDir dir;
  {
    const double samples[] = {1.5, -2.25, 3.0};
    std::ofstream out(dir / "part.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples), sizeof samples);
    out << "abc";
    std::ofstream(dir / "only.bin", std::ios::binary) << "abc";
  }
  TPlay p(dir / "part.bin", pmRepeat);
  p.Player->SetBufferSize(8);
  p.Player->Start();
  EXPECT_EQ(p.Player->SamplesCount(), 3);
  p.Pump->Pump(2);
  ASSERT_EQ(p.Sink->Count(), 2u);
  EXPECT_EQ(p.Sink->Block<double>(0), (std::vector<double>{1.5, -2.25, 3.0, 1.5, -2.25, 3.0, 1.5, -2.25}));
  EXPECT_EQ(p.Sink->Block<double>(1), (std::vector<double>{3.0, 1.5, -2.25, 3.0, 1.5, -2.25, 3.0, 1.5}));
  EXPECT_EQ(p.Player->CurrentSample(), 1);
  p.Player->Stop();

  TPlay only(dir / "only.bin", pmRepeat);
  only.Player->Start();
  only.Pump->Pump(2);
  EXPECT_EQ(only.Sink->Count(), 0u);
  only.Player->Stop();
}

TEST(Player, RecordedSizesComeBackWhateverTheBufferSize) {
  TPlay p(kRaw / "recorded.bin", pmStop, true);
  p.Player->Start();
  p.Pump->Pump(4);
  ASSERT_EQ(p.Sink->Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const size_t count = std::vector<size_t>{100, 37, 500}[i];
    std::vector<double> expected(count);
    for (size_t j = 0; j < count; ++j) expected[j] = double(j + count);
    EXPECT_EQ(p.Sink->Block<double>(i), expected);
  }
  ProcessMainThreadExecuteQueueAll();
}

// A count beyond the rest of the file (the last record cut, or a file that
// holds no counts) sends what is there as the last block: no allocation of
// the count's size, no count word read as samples when repeating.
TEST(Player, ACountBeyondTheFilesEndSendsTheRestAsTheLastBlock) {
  TTempDir dir;
  const std::string recorded = Contents(kRaw / "recorded.bin");
  {
    std::ofstream(dir / "cut.bin", std::ios::binary) << recorded.substr(0, recorded.size() - 1000);
    std::ofstream(dir / "nocounts.bin", std::ios::binary) << std::string("\xff\xff\xff\xff", 4) << recorded.substr(4, 16);
  }
  const auto record = [](size_t ACount, size_t AKeep) {
    std::vector<double> v(AKeep);
    for (size_t j = 0; j < AKeep; ++j) v[j] = double(j + ACount);
    return v;
  };
  struct TCase {
    const char* File;
    TWYPlayerMode Mode;
    std::vector<std::vector<double>> Blocks;
    bool EndStop;
  };
  const std::vector<double> firstBytes = [&] {
    std::vector<double> v(2);
    std::memcpy(v.data(), recorded.data() + 4, 16);
    return v;
  }();
  for (const TCase& c : {TCase{"cut.bin", pmStop, {record(100, 100), record(37, 37), record(500, 375)}, true},
                         TCase{"cut.bin", pmRepeat,
                               {record(100, 100), record(37, 37), record(500, 375), record(100, 100), record(37, 37)},
                               false},
                         TCase{"nocounts.bin", pmStop, {firstBytes}, true}}) {
    SCOPED_TRACE(std::string(c.File) + (c.Mode == pmRepeat ? " repeat" : " stop"));
    TPlay p(dir / c.File, c.Mode, true);
    p.Player->Start();
    p.Pump->Pump(c.Mode == pmRepeat ? 5 : 6);
    ASSERT_EQ(p.Sink->Count(), c.Blocks.size());
    for (size_t i = 0; i < c.Blocks.size(); ++i) EXPECT_EQ(p.Sink->Block<double>(i), c.Blocks[i]) << i;
    EXPECT_EQ(p.Sink->Log.back() == "TRZEndStopOperation", c.EndStop);
    ProcessMainThreadExecuteQueueAll();
    p.Player->Stop();
  }
}

// A file of records whose end cuts a count word (the logger stopped by a
// crash, or a file copied in part): repeating goes back to the first record.
// The count's bytes before the end were joined with the first record's count,
// and the block of that count (past the file's size, so the whole file from
// its third byte) went out as garbage.
TEST(Player, RepeatingRecordsPastACutCountGoesBackToTheFirstRecord) {
  TTempDir dir;
  const std::string recorded = Contents(kRaw / "recorded.bin");
  for (const size_t cut : {size_t(1), size_t(2), size_t(3)}) {
    SCOPED_TRACE(cut);
    std::ofstream(dir / "cut.bin", std::ios::binary) << recorded << std::string("\x20\x03\x00", cut);
    TPlay p(dir / "cut.bin", pmRepeat, true);
    p.Player->Start();
    p.Pump->Pump(6);
    ASSERT_EQ(p.Sink->Count(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      const size_t count = std::vector<size_t>{100, 37, 500}[i % 3];
      std::vector<double> expected(count);
      for (size_t j = 0; j < count; ++j) expected[j] = double(j + count);
      EXPECT_EQ(p.Sink->Block<double>(i), expected) << i;
    }
    p.Player->Stop();
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST(Player, SeekingMovesToASamplePositionAndProgressIs64Bit) {
  TPlay p(kRaw / "play_2500.bin");
  TProgressSeen progress;
  p.Player->SetOnProgress(TWYSignalProgressEvent(&progress, &TProgressSeen::On));
  p.Player->Start();
  p.Player->SetCurrentSample(2000);
  p.Pump->Pump(1);
  ASSERT_EQ(p.Sink->Count(), 1u);
  const std::vector<double> all = PlayFile();
  EXPECT_EQ(p.Sink->Block<double>(0), std::vector<double>(all.begin() + 2000, all.end()));
  ExpectProgress(p, progress, 2500, 2500);
}

// The play position moved from another thread, through CurrentSample and
// through a value written into the progress pin, while the pump reads: each
// block is still a run of the file's samples in order (wrapping at its end).
TEST(Player, SeekingFromAnotherThreadWhilePlayingKeepsEachBlockARunOfTheFile) {
  TPlay p(kRaw / "play_2500.bin", pmRepeat);
  p.Player->SetBufferSize(256);
  Ref<TRZInt64TimeRangedStatePin> mover = TRZInt64TimeRangedStatePin::Create(nullptr);
  ASSERT_TRUE(mover->Connect(p.Player->ProgressPin()));
  p.Player->Start();
  std::atomic<bool> done{false};
  std::thread seeker([&] {
    for (int64_t k = 0; !done; ++k) {
      const int64_t to = (k * 797) % 2500;
      if (k % 2) p.Player->SetCurrentSample(to);
      else mover->SubmitValueRange(to, 0, 2500, 0, 0);
      (void)p.Player->CurrentSample();
    }
  });
  p.Pump->Pump(400);
  done = true;
  seeker.join();
  p.Player->Stop();
  ASSERT_EQ(p.Sink->Count(), 400u);
  for (size_t i = 0; i < 400; ++i) {
    const std::vector<double> block = p.Sink->Block<double>(i);
    ASSERT_EQ(block.size(), 256u);
    const int64_t first = std::llround((block[0] + 7.0) * 2.0);
    for (size_t j = 0; j < block.size(); ++j)
      ASSERT_EQ(block[j], double((first + int64_t(j)) % 2500) * 0.5 - 7.0) << "block " << i << " sample " << j;
  }
}

// A position past the end, however far (beyond what the file system can
// seek to, or whose byte offset passes the 64-bit range), meets the end: no
// more samples, the end-stop.
TEST(Player, SeekingFarPastTheEndMeetsTheEnd) {
  for (const int64_t to : {int64_t(3000), int64_t(1000000000000000), std::numeric_limits<int64_t>::max() / 4,
                           std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(to);
    TPlay p(kRaw / "play_2500.bin");
    p.Player->Start();
    p.Pump->Pump(1);
    p.Player->SetCurrentSample(to);
    p.Pump->Pump(2);
    ASSERT_EQ(p.Sink->Count(), 1u) << "nothing after the seek";
    EXPECT_EQ(p.Sink->Log.back(), "TRZEndStopOperation");
    EXPECT_GE(p.Player->CurrentSample(), 2500);
    EXPECT_LE(p.Player->CurrentSample(), to);
    ProcessMainThreadExecuteQueueAll();
  }
}

// A seek past the end (3000 in a file of 2500 samples) meets the end there;
// the position stayed where the seek put it, so the progress pin showed 3000
// in its range 0 .. 2500 and OnProgress 3000 of 2500 samples played. The
// position is now the end's.
TEST(Player, ASeekPastTheEndShowsTheEndAsThePosition) {
  for (const TWYPlayerMode mode : {pmStop, pmZero})
    for (const int64_t to : {int64_t(3000), int64_t(1) << 40}) {
      SCOPED_TRACE(std::to_string(int(mode)) + " " + std::to_string(to));
      TPlay p(kRaw / "play_2500.bin", mode);
      TProgressSeen progress;
      p.Player->SetOnProgress(TWYSignalProgressEvent(&progress, &TProgressSeen::On));
      p.Player->Start();
      p.Pump->Pump(1);
      p.Player->SetCurrentSample(to);
      p.Pump->Pump(1);
      EXPECT_EQ(p.Sink->Count(), 1u) << "nothing after the seek";
      EXPECT_EQ(p.Player->CurrentSample(), 2500);
      ExpectProgress(p, progress, 2500, 2500);
      p.Player->Stop();
    }
}

TEST(Player, AMissingFileWithAHandledErrorStopsQuietlyAndNonRegularFilesAreRefused) {
  TTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  fs::create_symlink(kRaw / "play_2500.bin", dir / "link.bin");
  const auto system = [](int AErrno) { return String(std::strerror(AErrno)) + " (errno " + std::to_string(AErrno) + ")"; };
  const std::pair<const char*, String> cases[] = {
      {"missing.bin", system(ENOENT)}, {"fifo.bin", "It is not a regular file"}, {"link.bin", system(ELOOP)}};
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    TErrors errors;
    TPlay p(dir / name);
    p.Player->SetOnError(TWYErrorEvent(&errors, &TErrors::On));
    p.Player->Start();
    p.Pump->Pump(2);
    ASSERT_EQ(errors.Seen.size(), 1u);
    EXPECT_EQ(errors.Seen[0].first, "Can't open file : " + (dir / name).string() + " . " + reason);
    EXPECT_EQ(errors.Seen[0].second, -1);
    EXPECT_EQ(p.Sink->Count(), 0u);
    EXPECT_FALSE(p.Player->IsRunning());
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.bin"));
}

// A file whose reads the system refuses (/proc/self/mem at offset 0: an I/O
// error, as a file on a device that went away): in every mode the failure is
// reported once, with the system's reason, an end-stop goes out and the run
// stops on the main thread. It was taken as the end of the file (pmStop: a
// clean end; pmRepeat: a run that went on sending nothing, for good).
// Unhandled on the main thread, the error raises there. The player then
// plays a good file.
TEST(Player, AReadTheSystemRefusesIsReportedOnceAndStopsTheRun) {
  const String mem = "/proc/self/mem";
  const String expected = "Can't read file : " + mem + " . " + String(std::strerror(EIO)) + " (errno " +
                          std::to_string(EIO) + ")";
  for (const TWYPlayerMode mode : {pmStop, pmRepeat, pmZero}) {
    SCOPED_TRACE(int(mode));
    TErrors errors;
    TPlay p(mem.c_str(), mode);
    p.Player->SetOnError(TWYErrorEvent(&errors, &TErrors::On));
    p.Player->Start();
    ASSERT_TRUE(p.Player->IsOpen());
    p.Pump->Pump(3);
    ASSERT_EQ(errors.Seen.size(), 1u);
    EXPECT_EQ(errors.Seen[0].first, expected);
    EXPECT_EQ(errors.Seen[0].second, -1);
    EXPECT_EQ(std::count(p.Sink->Log.begin(), p.Sink->Log.end(), String("TRZEndStopOperation")), 1);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_FALSE(p.Player->IsRunning());
    EXPECT_FALSE(p.Player->IsOpen());
  }
  TPlay p(mem.c_str(), pmRepeat);
  p.Player->Start();
  try {
    p.Pump->Pump();
    FAIL() << "no exception";
  } catch (const EWYException& e) {
    EXPECT_EQ(String(e.Message()), expected + " - 4294967295 - FFFFFFFF");
  }
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FALSE(p.Player->IsRunning());
  p.Player->SetFileName((kRaw / "play_2500.bin").string());
  p.Player->SetMode(pmStop);
  p.Player->Start();
  p.Pump->Pump(5);
  EXPECT_EQ(p.Sink->Block<double>(0).size(), 1024u) << "a good file plays";
  ProcessMainThreadExecuteQueueAll();
}

// A file written while it plays (a logger appending to it): the player reads
// on into what was added, and SamplesCount and the progress range follow the
// file. Both stayed at the size the file had at the start, so the progress
// ran past its range (2048 of 1024) and OnProgress reported more samples
// played than the file held.
TEST(Player, AFileGrowingWhileItPlaysCountsItsNewSamples) {
  TTempDir dir;
  const std::string all = Contents(kRaw / "play_2500.bin");
  std::ofstream(dir / "growing.bin", std::ios::binary) << all.substr(0, 8 * 1024);
  TPlay p(dir / "growing.bin");
  TProgressSeen progress;
  p.Player->SetOnProgress(TWYSignalProgressEvent(&progress, &TProgressSeen::On));
  p.Player->Start();
  EXPECT_EQ(p.Player->SamplesCount(), 1024);
  p.Pump->Pump(1);
  std::ofstream(dir / "growing.bin", std::ios::binary | std::ios::app) << all.substr(8 * 1024, 8 * 1024 + 4);
  p.Pump->Pump(3);
  ASSERT_EQ(p.Sink->Count(), 3u);
  const std::vector<double> samples = PlayFile();
  EXPECT_EQ(p.Sink->Block<double>(1), std::vector<double>(samples.begin() + 1024, samples.begin() + 2048));
  EXPECT_EQ(p.Sink->Blocks[2].size(), 4u) << "the bytes written so far of the next sample";
  EXPECT_EQ(p.Player->SamplesCount(), 2048);
  ExpectProgress(p, progress, 2048, 2048);
}

// Player → logger on real wires: the file comes back byte for byte.
TEST(Player, PlayerIntoLoggerCopiesTheFileByteForByte) {
  TTempDir dir;
  TOwned<TWYPlayer> player(TWYPlayer::Create(nullptr));
  TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
  TOwned<TPumpSink> pump(TPumpSink::Create(nullptr));
  ASSERT_TRUE(player->OutputPin()->Connect(logger->InputPin()));
  ASSERT_TRUE(player->OutputPin()->Connect(pump->In.Get()));
  player->SetFileName((kRaw / "three_blocks.bin").string());
  logger->SetFileName((dir / "copy.bin").string());
  player->Start();
  pump->Pump(10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FALSE(logger->IsOpen()) << "the player's stop reached the logger";
  EXPECT_TRUE(SameFile(dir / "copy.bin", kRaw / "three_blocks.bin"));
}

// ---------------------------------------------------------------------------
// Logged and played back, every kind

// One stream kind: its source pin, the byte image of a block of N samples
// (made from the sample index, so every sample differs and the extremes of
// the kind appear), the buffer of those bytes, and how the file's reader
// reads it.
struct TKind {
  const char* Name;
  const char* Reader; // raw_records.py's KIND
  uint32_t SampleBytes;
  std::function<Ref<IWYData>(const std::vector<uint8_t>&)> Make;
};

std::vector<uint8_t> KindBytes(const TKind& AKind, size_t ACount, uint32_t ASeed) {
  std::vector<uint8_t> bytes(ACount * AKind.SampleBytes);
  const double specials[] = {-0.0, 5e-324, std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 1.0 / 3.0};
  const int32_t ints[] = {std::numeric_limits<int32_t>::min(), -1, 0, std::numeric_limits<int32_t>::max()};
  for (size_t i = 0; i < bytes.size() / (AKind.Reader[0] == 'd' ? 8 : AKind.Reader[0] == 'i' ? 4 : 1); ++i) {
    const uint32_t k = uint32_t(i) + ASeed;
    if (AKind.Reader[0] == 'd') {
      const double v = k % 7 < 6 ? specials[k % 7] : double(k) * 0.25 - 1000.0;
      std::memcpy(&bytes[i * 8], &v, 8);
    } else if (AKind.Reader[0] == 'i') {
      const int32_t v = k % 5 < 4 ? ints[k % 5] : int32_t(k * 2654435761u);
      std::memcpy(&bytes[i * 4], &v, 4);
    } else
      bytes[i] = uint8_t(k * 37u);
  }
  return bytes;
}

template <class V, class T> Ref<IWYData> FromBytes(const std::vector<uint8_t>& ABytes, T* (*ACreate)(const V*, uint32_t)) {
  std::vector<V> v(ABytes.size() / sizeof(V));
  if (!v.empty()) std::memcpy(static_cast<void*>(v.data()), ABytes.data(), ABytes.size());
  return ACreate(v.data(), uint32_t(v.size()))->GetDataIntf();
}

// The standard output of a shell command.
std::string CommandOutput(const std::string& ACommand) {
  std::string out;
  if (FILE* pipe = ::popen(ACommand.c_str(), "r")) {
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    ::pclose(pipe);
  }
  return out;
}

// What raw_records.py prints for records of these byte images.
std::vector<std::string> ReaderLines(const TKind& AKind, const std::vector<std::vector<uint8_t>>& ARecords) {
  std::vector<std::string> lines;
  for (const std::vector<uint8_t>& r : ARecords) {
    std::string line = std::to_string(r.size());
    const uint32_t width = AKind.Reader[0] == 'd' ? 8 : AKind.Reader[0] == 'i' ? 4 : 1;
    for (size_t at = 0; at < r.size(); at += width) {
      if (width == 8) {
        double v;
        std::memcpy(&v, &r[at], 8);
        char text[64];
        if (std::isnan(v)) std::snprintf(text, sizeof text, "nan");
        else if (std::isinf(v)) std::snprintf(text, sizeof text, v < 0 ? "-inf" : "inf");
        else std::snprintf(text, sizeof text, "%a", v);
        line += std::string(" ") + text;
      } else if (width == 4) {
        int32_t v;
        std::memcpy(&v, &r[at], 4);
        line += " " + std::to_string(v);
      } else
        line += " " + std::to_string(r[at]);
    }
    lines.push_back(line);
  }
  return lines;
}

// Python's float.hex and C's %a write the same value differently
// ("0x1.0p+0" against "0x1p+0"): each double is compared by its value.
bool SameReaderLine(const std::string& AActual, const std::string& AExpected) {
  std::istringstream a(AActual), e(AExpected);
  std::string x, y;
  while (true) {
    const bool more = bool(a >> x), expected = bool(e >> y);
    if (more != expected) return false;
    if (!more) return true;
    if (x == y) continue;
    if (x.find("0x") == std::string::npos || y.find("0x") == std::string::npos) return false;
    const double dx = std::strtod(x.c_str(), nullptr), dy = std::strtod(y.c_str(), nullptr);
    if (std::memcmp(&dx, &dy, 8) != 0) return false;
  }
}

std::vector<std::string> ReadRecords(const fs::path& AFile, const TKind& AKind, bool ASizes) {
  const std::string command = std::string("/usr/bin/python3 " KV_FUNDORA_FIXTURES "/raw_records.py '") +
                              AFile.string() + "' " + AKind.Reader + (ASizes ? " 1" : " 0");
  std::istringstream out(CommandOutput(command));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      {"real", "d", 8, [](const std::vector<uint8_t>& b) { return FromBytes<double>(b, &TWYRealBuffer::CreateData); }},
      {"complex", "d", 16,
       [](const std::vector<uint8_t>& b) { return FromBytes<TComplex>(b, &TWYComplexBuffer::CreateData); }},
      {"integer", "i", 4,
       [](const std::vector<uint8_t>& b) { return FromBytes<int32_t>(b, &TWYIntegerBuffer::CreateData); }},
      {"matrix", "d", 8,
       [](const std::vector<uint8_t>& b) {
         // Rows of three where the count allows, else one row.
         std::vector<double> v(b.size() / 8);
         if (!v.empty()) std::memcpy(static_cast<void*>(v.data()), b.data(), b.size());
         const uint32_t rows = v.size() % 3 == 0 && !v.empty() ? uint32_t(v.size() / 3) : 1;
         return Ref<IWYData>(TWYRealMatrixBuffer::CreateData(v.data(), rows, uint32_t(v.size()) / rows)->GetDataIntf());
       }},
      {"binary", "b", 1,
       [](const std::vector<uint8_t>& b) { return Ref<IWYData>(TWYBlockBuffer::CreateData(b.data(), uint32_t(b.size()))->GetDataIntf()); }},
  };
  return kinds;
}

// Each kind (real, complex, integer, real matrix, binary) logged in blocks of
// 1, an odd count, none, and a huge count, with and without counts, in two
// runs (the second start truncates the file):
// raw_records.py reads the second run's blocks back, sample for sample, and
// the player with SavedBufferSizes sends the same blocks, byte for byte.
TEST(RawFiles, EveryKindLoggedAndPlayedBackIsTheSameStreamBlockForBlock) {
  TTempDir dir;
  const std::vector<size_t> sizes = {1, 7, 0, 3, 1 << 17, 1};
  for (const TKind& kind : Kinds()) {
    for (const bool withSizes : {false, true}) {
      SCOPED_TRACE(std::string(kind.Name) + (withSizes ? " with sizes" : " without sizes"));
      const fs::path file = dir / "stream.bin";
      TOwned<TTestSource<TWYRZIntegerRealComplexBinarySourcePin>> source(
          TTestSource<TWYRZIntegerRealComplexBinarySourcePin>::Create(nullptr));
      TOwned<TWYLogger> logger(TWYLogger::Create(nullptr));
      ASSERT_TRUE(source->Out->Connect(logger->InputPin()));
      logger->SetFileName(file.string());
      logger->SetSaveBufferSizes(withSizes);
      std::vector<std::vector<uint8_t>> blocks;
      for (uint32_t run = 0; run < 2; ++run) {
        blocks.clear();
        source->Out->Notify(TRZStartSampleRateOperation::Create(48000));
        uint32_t seed = run * 1000;
        for (size_t n : sizes) {
          blocks.push_back(KindBytes(kind, n, seed));
          seed += uint32_t(n);
          source->Out->SubmitBuffer(kind.Make(blocks.back()));
        }
        source->Out->Notify(TRZStopOperation::Create());
        ASSERT_FALSE(logger->IsOpen());
      }
      std::vector<std::vector<uint8_t>> expected = blocks;
      if (!withSizes) {
        std::vector<uint8_t> all;
        for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
        expected = {all};
      }
      const std::vector<std::string> lines = ReadRecords(file, kind, withSizes);
      const std::vector<std::string> want = ReaderLines(kind, expected);
      ASSERT_EQ(lines.size(), want.size()) << "the reader ran (python3)";
      for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(SameReaderLine(lines[i], want[i])) << "record " << i << ": " << lines[i].substr(0, 200);
      if (!withSizes) continue;

      TOwned<TRecordSink<TWYRZBinarySinkPin>> sink(TRecordSink<TWYRZBinarySinkPin>::Create(nullptr));
      TOwned<TPumpSink> pump(TPumpSink::Create(nullptr));
      TOwned<TWYPlayer> player(TWYPlayer::Create(nullptr));
      ASSERT_TRUE(player->OutputPin()->Connect(sink->In.Get()));
      ASSERT_TRUE(player->OutputPin()->Connect(pump->In.Get()));
      player->SetFileName(file.string());
      player->SetSavedBufferSizes(true);
      player->Start();
      pump->Pump(int32_t(sizes.size()) + 2);
      EXPECT_EQ(sink->Blocks, blocks);
      EXPECT_EQ(sink->Log.back(), "TRZEndStopOperation");
      ProcessMainThreadExecuteQueueAll();
    }
  }
}

} // namespace
} // namespace Korvane::WavoryTest

namespace Korvane::WavoryTest {
namespace {

TEST(RawFiles, FileNamesCarryTheBinaryFilterExtensionAndEditorEntry) {
  for (TClass cls : {ClassOf<TWYLogger>(), ClassOf<TWYPlayer>()}) {
    SCOPED_TRACE(cls->ClassName());
    const TPublishedProperty* property = FindPublishedProperty(cls, "FileName");
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->PropType(), TAttributedFileNameAlias::Info());
    EXPECT_NE(GetClassAttribute(cls, ClassOf<ComponentEditorEntriesDesignAttribute>(), true), nullptr);
    EXPECT_EQ(GetFileNameFilterDefaultExt(property),
              (TFileNameFilterDefaultExt{"Binary files (*.bin)|*.bin|All Files (*.*)|*.*", "bin"}));
    auto* entry = property->GetAttribute<ComponentEditorEntryDesignAttribute>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Caption(), "Edit &File Name ...");
  }
}

} // namespace
} // namespace Korvane::WavoryTest
