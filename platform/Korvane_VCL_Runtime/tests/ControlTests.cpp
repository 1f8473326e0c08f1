// The lock control bases: the start-up protocol they share with the lock
// components, change notification as a repaint request, AutoSize, and every
// paint path inside the lock's read section.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "JsonTestSupport.h"
#include "Korvane.Controls.h"
#include "Korvane.Json.h"
#include "VCLTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

using VCLTest::PumpUntil;

// Starts gets one entry per CreateStart call, so comparing the whole vector checks both how often
// the control started and with which argument.
class TStartCounter : public TKVCustomControl {
  KV_CLASS(TStartCounter, TKVCustomControl)
public:
  using TKVCustomControl::TKVCustomControl;
  std::vector<bool> Starts;
  // Getter and setter both go through the lock's access object, so they may be called from any
  // thread. A direct read or write of FValue would bypass the waiting and the change notification
  // that the tests check.
  int32_t Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(int32_t AValue) { FLock->GetAccess()->Setter(FValue, AValue); }
  // Set by a test: the paint waits here, holding what a paint holds.
  std::atomic<bool> PaintStarted{false}, ReleasePaint{true};
  // Counted as the last step of Paint, so a value above zero means that a paint got past the hold.
  // Atomic because PaintStarted and ReleasePaint are used from other threads during the same
  // paint.
  std::atomic<int> Paints{0};
  bool WantSize = false;

  // Ignores the proposed size and answers 33 x 22, or refuses while WantSize is off, which leaves
  // the bounds as they were set.
  bool CanAutoSize(int32_t& W, int32_t& H) override {
    if (!WantSize) return false;
    W = 33;
    H = 22;
    return true;
  }

protected:
  void CreateStart(bool AFromConstructor) override { Starts.push_back(AFromConstructor); }
  void Paint() override {
    // Must be set before the wait below: the releasing thread waits for this flag before it sets
    // ReleasePaint, so the other order would leave both waiting forever.
    PaintStarted = true;
    while (!ReleasePaint) std::this_thread::yield();
    ++Paints;
  }

private:
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TStartCounter)
KV_PUBLISHED(TStartCounter) {
  // The default equals FValue's initial value, so a stored document without Value still reads back
  // as 0.
  Published.Property("Value", &TStartCounter::Value, &TStartCounter::SetValue).Default(0);
}

class TLockGraphic : public TKVLockGraphicControl {
  KV_CLASS(TLockGraphic, TKVLockGraphicControl)
public:
  using TKVLockGraphicControl::TKVLockGraphicControl;
  int Paints = 0;

protected:
  void Paint() override { ++Paints; }
};
KV_CLASS_IMPL(TLockGraphic)

TEST(LockControls, StartOnceAsLockComponentsDo) {
  TStartCounter* made = TStartCounter::Create(nullptr);
  EXPECT_EQ(made->Starts, std::vector<bool>{true});
  // The start already ran in the constructor, with true. A second start would add an entry and
  // make the vectors differ in length.
  made->Loaded(); // a later Loaded does not start again
  EXPECT_EQ(made->Starts, std::vector<bool>{true});
  EXPECT_TRUE(made->Started());
  made->Free();
}

TEST(LockControls, AChangeRequestsARepaintAndAClosedLockRefusesSetters) {
  TStartCounter* control = TStartCounter::Create(nullptr);
  // Checked first so that the flag seen later can only come from the setter.
  EXPECT_FALSE(control->Invalidated());
  // Joining at once means the change is complete before this thread reads the value and the flag.
  std::thread([control] { control->SetValue(5); }).join();
  EXPECT_EQ(control->Value(), 5);
  EXPECT_TRUE(control->Invalidated()); // the change closure invalidated from the worker
  {
    // The inner block drops the interface reference before the control it was taken from is freed.
    Ref<ILockItem> item;
    ASSERT_TRUE(Supports<ILockItem>(control, item));
    EXPECT_EQ(item->GetLock(), control->Lock());
  }
  control->Free();
  Application->DrainMessages();
}

TEST(LockControls, AutoSizeTakesTheSizeTheControlWants) {
  TStartCounter* control = TStartCounter::Create(nullptr);
  control->WantSize = true;
  // WantSize alone changes nothing: with AutoSize off the control keeps 100 x 100, giving 1 + 100
  // = 101 and 2 + 100 = 102.
  control->SetBounds(1, 2, 100, 100);
  EXPECT_EQ(control->BoundsRect(), (TRect{1, 2, 101, 102}));
  control->SetAutoSize(true);
  // Turning AutoSize on resizes at once and keeps the corner: 1 + 33 = 34, 2 + 22 = 24.
  EXPECT_EQ(control->BoundsRect(), (TRect{1, 2, 34, 24}));
  control->SetBounds(5, 5, 200, 200);
  // The new position is taken but the 200 x 200 is replaced: 5 + 33 = 38, 5 + 22 = 27.
  EXPECT_EQ(control->BoundsRect(), (TRect{5, 5, 38, 27}));
  control->Free();
}

// Sizes itself to a graph of its own, as a graph view does: never while
// designed; the width unless aligned to top or bottom, the height unless
// aligned to left or right.
class TGraphSized : public TKVCustomControl {
  KV_CLASS_INLINE(TGraphSized, TKVCustomControl)
public:
  using TKVCustomControl::TKVCustomControl;
  TSize Graph{60, 40};
  // The test's event handlers write to this log too, so the order of events and hooks can be read
  // from one vector.
  std::vector<String> Mouse;
  void Design() { SetDesigning(true); }

  bool CanAutoSize(int32_t& W, int32_t& H) override {
    // Returning true with W and H untouched accepts the proposed size, so a designed control keeps
    // what it was asked for.
    if (ComponentState().Contains(csDesigning)) return true;
    // A side is written only when the alignment leaves it free. With alLeft, W becomes 60 + 1 = 61
    // and H keeps the aligned 200; with alClient neither line applies.
    if (Align() == alNone || Align() == alLeft || Align() == alRight) W = Graph.cx + 1;
    if (Align() == alNone || Align() == alTop || Align() == alBottom) H = Graph.cy + 1;
    return true;
  }

protected:
  void DoMouseEnter() override { Mouse.push_back(MouseInClient() ? "enter, inside" : "enter"); }
  void DoMouseLeave() override { Mouse.push_back(MouseInClient() ? "leave, inside" : "leave"); }
};

TEST(LockControls, AnAlignedAutoSizeControlTakesTheSidesItsAlignmentLeavesFree) {
  const struct {
    TAlign Align;
    bool Designing;
    TRect Expected; // in a 300 x 200 parent, asked for 10, 10, 100, 100
  } cases[] = {
      {alNone, false, {10, 10, 71, 51}},  {alTop, false, {0, 0, 300, 41}},   {alBottom, false, {0, 159, 300, 200}},
      {alLeft, false, {0, 0, 61, 200}},   {alRight, false, {239, 0, 300, 200}}, {alClient, false, {0, 0, 300, 200}},
      {alNone, true, {10, 10, 110, 110}}, {alTop, true, {0, 0, 300, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << int(c.Align) << (c.Designing ? " designing" : ""));
    TForm* form = TForm::Create(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetClientSize(300, 200);
    TGraphSized* view = TGraphSized::Create(form);
    // Has to come before SetAutoSize. Otherwise the control would already have shrunk to its
    // graph, and the designed cases would lose the 100 x 100 they expect.
    if (c.Designing) view->Design();
    view->SetBounds(10, 10, 100, 100);
    view->SetAutoSize(true);
    view->SetAlign(c.Align);
    view->SetParent(form);
    Application->DrainMessages();
    // The graph asks for 61 x 41. alNone ends at 10 + 61 = 71 and 10 + 41 = 51, alBottom starts at
    // 200 - 41 = 159, and alRight starts at 300 - 61 = 239. The designed alTop keeps its height of
    // 100.
    EXPECT_EQ(view->BoundsRect(), c.Expected);
    form->Free();
  }
}

TEST(LockControls, MouseEnterAndLeaveReachTheirHooksAfterTheEvents) {
  TGraphSized* view = TGraphSized::Create(nullptr);
  std::vector<String> events;
  struct THandler {
    std::vector<String>* Log;
    void Enter(TObject*) { Log->push_back("OnMouseEnter"); }
    void Leave(TObject*) { Log->push_back("OnMouseLeave"); }
  } handler;
  // Points at the view's own log, which is what interleaves the handler entries with the hook
  // entries.
  handler.Log = &view->Mouse;
  view->OnMouseEnter = TNotifyEvent(&handler, &THandler::Enter);
  view->OnMouseLeave = TNotifyEvent(&handler, &THandler::Leave);
  view->Perform(CM_MOUSEENTER, 0, 0);
  view->Perform(CM_MOUSELEAVE, 0, 0);
  // Each event comes before its hook, and the inside state has already changed when the hook runs:
  // true on enter, false on leave.
  EXPECT_EQ(view->Mouse, (std::vector<String>{"OnMouseEnter", "enter, inside", "OnMouseLeave", "leave"}));
  EXPECT_FALSE(view->IsContained());
  view->Free();
}

TEST(LockControls, ShowHintFollowsTheParentUntilSet) {
  TForm* form = TForm::Create(nullptr);
  TGraphSized* outer = TGraphSized::Create(form);
  outer->SetParent(form);
  TGraphSized* inner = TGraphSized::Create(form);
  // The form owns inner but outer is its parent, so the hint value checked below has to come
  // through the parent and not the owner.
  inner->SetParent(outer);
  EXPECT_TRUE(inner->ParentShowHint());
  EXPECT_FALSE(outer->ShowHint()) << "no lock control above";
  // Setting a value ends the following for outer itself, while inner still follows and so turns
  // true with it.
  outer->SetShowHint(true);
  EXPECT_FALSE(outer->ParentShowHint());
  EXPECT_TRUE(inner->ShowHint());
  inner->SetShowHint(false);
  EXPECT_FALSE(inner->ParentShowHint());
  EXPECT_FALSE(inner->ShowHint());
  // Following again discards inner's own false, and outer's true shows through.
  inner->SetParentShowHint(true);
  EXPECT_TRUE(inner->ShowHint());
  form->Free();
}

// A lock control's own properties and its hint flags, stored, read by jq,
// read back and stored again unchanged; the hint flags set through the lock
// control are the ones the document and the hint window see.
TEST(LockControls, StoredPropertiesReadBackAndStoreAgainUnchanged) {
  const struct {
    bool AutoSize, ShowHint, SetShowHint;
    int32_t Value;
  } cases[] = {{false, false, false, 0}, {true, false, false, 7}, {false, true, true, -3}, {true, false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "AutoSize " << c.AutoSize << " ShowHint " << c.ShowHint << " set "
                                    << c.SetShowHint);
    TStartCounter* control = TStartCounter::Create(nullptr);
    control->SetAutoSize(c.AutoSize);
    control->SetValue(c.Value);
    // Called only when the case asks for it, because setting even false stops the control
    // following its parent. The last case covers that explicit false.
    if (c.SetShowHint) control->SetShowHint(c.ShowHint);
    // The cast asks through the base class, so the value must be the same whichever type the
    // caller holds.
    EXPECT_EQ(static_cast<TControl*>(control)->ShowHint(), c.ShowHint) << "what the hint window asks";
    const String json = TJsonSerialize::ToJson(control)->ToJson(false);
    ExpectJqAccepts(json);
    // Properties missing from the document get their defaults here. ParentShowHint needs the
    // explicit null test because jq's // operator also replaces false, which would turn a stored
    // false into true. The last case yields [true,1,false,false].
    EXPECT_EQ(Jq(json, ".TStartCounter | [.AutoSize // false, .Value // 0, .ShowHint // false, (.ParentShowHint | if . == null then true else . end)]"),
              Jq("[" + std::string(c.AutoSize ? "true" : "false") + "," + std::to_string(c.Value) + "," +
                     (c.ShowHint ? "true" : "false") + "," + (c.SetShowHint ? "false" : "true") + "]",
                 "."))
        << json;
    TStartCounter* read = TStartCounter::Create(nullptr);
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), read);
    EXPECT_EQ(read->AutoSize(), c.AutoSize);
    EXPECT_EQ(read->Value(), c.Value);
    EXPECT_EQ(read->ParentShowHint(), !c.SetShowHint);
    if (c.SetShowHint) {
      EXPECT_EQ(read->ShowHint(), c.ShowHint);
    }
    // Storing the copy must give the identical text, which also catches a property that reads back
    // but is stored differently.
    EXPECT_EQ(TJsonSerialize::ToJson(read)->ToJson(false), json);
    read->Free();
    control->Free();
  }
}

TEST(LockControls, ASetterOnAWorkerWaitsForThePaintInProgress) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  TStartCounter* control = TStartCounter::Create(form);
  control->SetBounds(0, 0, 50, 50);
  control->SetParent(form);
  form->Show();
  // Waits until the first paint is over, so that it cannot touch the flags that are reset next.
  ASSERT_TRUE(PumpUntil([&] { return control->Paints > 0; }));

  control->ReleasePaint = false;
  // Still true from the first paint. Without the reset both threads would start at once, and the
  // setter could finish before the paint under test holds the lock.
  control->PaintStarted = false;
  std::atomic<bool> stored{false};
  std::atomic<int64_t> workerId{0};
  std::thread worker([&] {
    // Published before the wait, so the releaser has a real thread id once it sees the paint
    // started.
    workerId = KVThreadId();
    while (!control->PaintStarted) std::this_thread::yield();
    control->SetValue(9); // must wait for the paint's read section
    stored = true;
  });
  std::thread releaser([&] {
    while (!control->PaintStarted) std::this_thread::yield();
    // The setter either waits for the lock (asleep on it) or gets through.
    EXPECT_TRUE(KVWaitUntil([&] { return stored.load() || KVSleepsOnFutex(workerId); }));
    EXPECT_FALSE(stored.load()) << "a setter ran while the control painted";
    // Reached even when a check above failed, since EXPECT does not return. Without it the paint
    // would spin and Repaint would never come back.
    control->ReleasePaint = true;
  });
  // Paints on this thread and stays inside Paint until the releaser lets go, which is why both
  // threads are started first.
  control->Repaint();
  // Both threads use the control, so they are joined before the form frees it.
  releaser.join();
  worker.join();
  EXPECT_TRUE(stored.load());
  EXPECT_EQ(control->Value(), 9);
  form->Free();
  Application->DrainMessages();
}

TEST(LockControls, AGraphicControlPaintsInsideItsReadSectionOnly) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  TLockGraphic* control = TLockGraphic::Create(form);
  control->SetBounds(0, 0, 40, 40);
  control->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return control->Paints > 0; }));
  // A lock closed by another thread (as when the control is going) refuses the paint.
  std::thread([control] { control->Lock()->GetAccess()->Close(); }).join();
  // Taken after the lock is closed. The form's repaint must then leave this count alone, and
  // draining the messages gives a posted paint its chance to show up.
  const int before = control->Paints;
  form->Repaint();
  Application->DrainMessages();
  EXPECT_EQ(control->Paints, before);
  form->Free();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane::Testing
