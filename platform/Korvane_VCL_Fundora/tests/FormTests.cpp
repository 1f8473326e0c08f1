// The forms and bitmaps of the visual runtime: the delayed-create notify,
// the hidden message form, the application-handle scope, the topmost look-up
// the buffer bitmap, the device list and folder picker through the dialog
// service, and the glow window's placement (offscreen; real windows in
// GlowInputTests.cpp).
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "KVForms.h"
#include "KVGlowWindow.h"
#include "Vcl.Dialogs.h"
#include "Korvane.Controls.h"
#include "VCLTestSupport.h"

namespace Korvane::Testing {
namespace {

using VCLTest::PumpUntil;

TEST(DelayCreateNotify, FiresOnceWhenItsHiddenWindowShowsAndMayBeFreedInside) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 120, 90);
  TKVCustomControl* child = TKVCustomControl::Create(form);
  child->SetBounds(10, 10, 50, 40);
  child->SetParent(form);
  int calls = 0;
  TKVDelayCreateNotify* notify = nullptr;
  notify = TKVDelayCreateNotify::Create(child, [&] {
    ++calls;
    EXPECT_TRUE(child->HandleAllocated() && child->Showing());
    FreeAndNil(notify); // freed inside its own call
  });
  Application->DrainMessages();
  EXPECT_EQ(calls, 0) << "the parent is hidden";
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  form->Hide();
  form->Show();
  child->Repaint();
  Application->DrainMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(notify, nullptr);

  // Shown already: told after the message it is posted; freed before: never.
  int shown = 0;
  TKVDelayCreateNotify* second = TKVDelayCreateNotify::Create(child, [&] { ++shown; });
  TKVDelayCreateNotify* cancelled = TKVDelayCreateNotify::Create(child, [&] { ADD_FAILURE() << "cancelled"; });
  cancelled->Free();
  ASSERT_TRUE(PumpUntil([&] { return shown > 0; }));
  EXPECT_TRUE(second->Fired());
  second->Free();
  form->Free();
  Application->DrainMessages();
}

TEST(DelayCreateNotify, SeveralOnOneWindowEachFireOnceWhicheverGoesFirst) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 120, 90);
  TKVCustomControl* panel = TKVCustomControl::Create(form);
  panel->SetBounds(0, 0, 100, 80);
  panel->SetParent(form);
  const TWndMethod own = panel->WindowProc();
  int a = 0, b = 0, c = 0;
  // Three notifies on the one hidden window (three LEDs on a panel); the first made goes first.
  TKVDelayCreateNotify* first = TKVDelayCreateNotify::Create(panel, [&] { ++a; });
  TKVDelayCreateNotify* second = TKVDelayCreateNotify::Create(panel, [&] { ++b; });
  TKVDelayCreateNotify* third = nullptr;
  third = TKVDelayCreateNotify::Create(panel, [&] {
    ++c;
    FreeAndNil(third);
  });
  first->Free();
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return b > 0 && c > 0; }));
  second->Free();
  // The window's own procedure is back, and no notify is called again.
  panel->Repaint();
  form->Hide();
  form->Show();
  Application->DrainMessages();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(third, nullptr);
  EXPECT_TRUE(panel->WindowProc() == own);
  // A notify made now, on the shown window, is told too; held by its interface,
  // dropping the reference inside the call frees it.
  int d = 0;
  Ref<IKVDelayCreateNotify> fourth(TKVDelayCreateNotify::Create(panel->Handle(), [&] {
    ++d;
    fourth = nullptr;
  }));
  ASSERT_TRUE(PumpUntil([&] { return d > 0; }));
  EXPECT_FALSE(fourth);
  // Dropped before the window shows, it is never told.
  form->Hide();
  Ref<IKVDelayCreateNotify> dropped(TKVDelayCreateNotify::Create(panel, [&] { ADD_FAILURE() << "dropped"; }));
  EXPECT_FALSE(dropped->GetFired());
  dropped = nullptr;
  form->Show();
  panel->Repaint();
  Application->DrainMessages();
  form->Free();
  Application->DrainMessages();
}

TEST(DelayCreateNotify, AWindowThatGoesFirstCancelsIt) {
  TForm* form = TForm::Create(nullptr);
  TKVDelayCreateNotify* notify = TKVDelayCreateNotify::Create(form, [] { ADD_FAILURE() << "the window went"; });
  form->Free();
  Application->DrainMessages();
  EXPECT_FALSE(notify->Fired());
  notify->Free();
}

TEST(HiddenForm, ItsMessagesGoToTheCallbackFirst) {
  std::vector<UINT> seen;
  TWYHiddenForm* hidden = TWYHiddenForm::Create(nullptr, [&](TMessage& M, bool& AHandled) {
    if (M.Msg == WM_APP + 7) {
      seen.push_back(M.Msg);
      M.Result = 42;
      AHandled = true;
    }
  });
  EXPECT_EQ(hidden->Perform(WM_APP + 7, 0, 0), 42);
  PostMessage(hidden->Handle(), WM_APP + 7, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
  EXPECT_FALSE(hidden->Visible());
  hidden->Free();
}

TEST(ApplicationHandle, ScopesNestAndGiveTheHandleBack) {
  EXPECT_EQ(KVApplicationHandle(), HWND(0));
  {
    TKVSetApplicationHandle outer(HWND(11));
    EXPECT_EQ(KVApplicationHandle(), HWND(11));
    {
      TKVSetApplicationHandle inner(HWND(22));
      EXPECT_EQ(KVApplicationHandle(), HWND(22));
    }
    EXPECT_EQ(KVApplicationHandle(), HWND(11));
  }
  EXPECT_EQ(KVApplicationHandle(), HWND(0));

  TForm* form = TForm::Create(nullptr);
  TKVCustomControl* inner = TKVCustomControl::Create(form);
  inner->SetParent(form);
  EXPECT_EQ(GKVFindTopmost(inner->Handle()), form->Handle());
  EXPECT_EQ(GKVFindTopmost(HWND(0)), HWND(0));
  form->Free();
}

TEST(BasicBitmap, BuffersRoundTripWithTheirRowStep) {
  TGZBasicBitmap* filled = TGZBasicBitmap::Create(3, 2, RGB(10, 20, 30), 200);
  EXPECT_EQ(filled->PixelFormat(), pf32bit);
  std::vector<uint8_t> rows(2 * 16, 0xEE); // a row step wider than the pixels
  filled->ToBuffer(rows.data(), 16);
  EXPECT_EQ((std::vector<uint8_t>(rows.begin(), rows.begin() + 4)), (std::vector<uint8_t>{30, 20, 10, 200}));
  EXPECT_EQ(rows[12], 0xEE) << "the padding is left alone";
  rows[16] = 1; // first pixel of the second row, blue
  TGZBasicBitmap* copy = TGZBasicBitmap::Create(static_cast<TBitmap*>(filled));
  copy->FromBuffer(rows.data(), 16);
  EXPECT_EQ(copy->ScanLine(1)[0], 1);
  EXPECT_EQ(copy->ScanLine(0)[3], 200);
  EXPECT_EQ(copy->Width(), 3);
  copy->Free();
  filled->Free();
}

// A bottom-up buffer (its rows at a negative step from the top one): each row
// lands in its own, none past the buffer (a row's copy took the step's
// unsigned size and ran off the heap).
TEST(BasicBitmap, ANegativeRowStepReadsAndWritesABottomUpBuffer) {
  TGZBasicBitmap* bitmap = TGZBasicBitmap::Create(2, 3, clBlack, 255);
  std::vector<uint8_t> rows(3 * 8);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i);
  uint8_t* top = rows.data() + 2 * 8; // the last row in memory is the top one
  bitmap->FromBuffer(top, -8);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(bitmap->ScanLine(y)[0], uint8_t((2 - y) * 8)) << y;
  std::vector<uint8_t> back(3 * 8, 0);
  bitmap->ToBuffer(back.data() + 2 * 8, -8);
  EXPECT_EQ(back, rows);
  bitmap->Free();
}

TEST(DeviceListForm, ExecutePreselectsTheCurrentEntryAndTakesTheScriptedChoice) {
  TForm* owner = TForm::Create(nullptr);
  TKVDeviceListForm* dialog = TKVDeviceListForm::Create(owner);
  dialog->List()->Add("Auto Select");
  dialog->List()->Add("Line In");
  dialog->List()->Add("line in");
  dialog->List()->Add("Microphone");
  TScriptedDialogs script;
  const struct {
    const char* Caption;
    const char* Current;
    TDialogAnswer Answer;
    int32_t Preselected;
    bool Result;
    const char* Selection;
  } cases[] = {
      {"Select Audio Format", "Microphone", TDialogAnswer::ListChoice(1), 3, true, "Line In"},
      {"DMO Filters", "line in", TDialogAnswer::ListChoice(3), 2, true, "Microphone"}, // exact match first
      {"DMO Filters", "LINE IN", TDialogAnswer::Cancel(), 1, false, "Microphone"},     // else ignoring case
      {"Select Device", "Speakers", TDialogAnswer::ListChoice(0), -1, true, "Auto Select"},
      {"Select Device", "", TDialogAnswer::ListChoice(9), -1, false, "Auto Select"}, // out of the list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Current);
    script.Answer(dkListChoice, c.Answer);
    EXPECT_EQ(dialog->Execute(c.Caption, c.Current), c.Result);
    EXPECT_EQ(dialog->GetSelection(), c.Selection);
    const TDialogRequest r = script.Requests().back();
    EXPECT_EQ(r.Caption, c.Caption);
    EXPECT_EQ(r.ItemIndex, c.Preselected);
    EXPECT_EQ(r.Items, (std::vector<String>{"Auto Select", "Line In", "line in", "Microphone"}));
  }
  EXPECT_EQ(dialog->GetSelectionIndex(), 0);
  // The short forms: "Select Device".
  script.Answer(dkListChoice, TDialogAnswer::ListChoice(2));
  EXPECT_TRUE(dialog->Execute("Line In"));
  EXPECT_EQ(script.Requests().back().Caption, "Select Device");
  EXPECT_EQ(script.Requests().back().ItemIndex, 1);
  EXPECT_EQ(dialog->GetSelection(), "line in");
  EXPECT_EQ(script.Pending(), 0u);
  owner->Free(); // frees the dialog with it
}

TEST(BrowseForFolder, StartsAtTheFolderAndWritesBackOnlyAConfirmedChoice) {
  TScriptedDialogs script;
  String folder = "/home/user/data";
  script.Answer(dkFolder, TDialogAnswer::FolderChoice("/home/user/data/raw"));
  EXPECT_TRUE(KVBrowseForFolder("Directory of the files", folder));
  EXPECT_EQ(folder, "/home/user/data/raw");
  EXPECT_EQ(script.Requests().back().Folder, "/home/user/data");
  EXPECT_EQ(script.Requests().back().Caption, "Directory of the files");
  script.Answer(dkFolder, TDialogAnswer::Cancel());
  EXPECT_FALSE(KVBrowseForFolder("Directory of the files", folder));
  EXPECT_EQ(folder, "/home/user/data/raw");
  EXPECT_EQ(script.Requests().back().Folder, "/home/user/data/raw");
}

// A 4 x 3 picture: opaque red with a transparent first column.
TBitmap* GlowPicture(TPixelFormat AFormat) {
  TBitmap* b = TBitmap::Create(4, 3);
  b->SetPixelFormat(AFormat);
  const int step = AFormat == pf24bit ? 3 : 4;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* px = b->ScanLine(y) + x * step;
      px[0] = 0;
      px[1] = 0;
      px[2] = 255;
      if (step == 4) px[3] = x == 0 ? 0 : 255;
    }
  return b;
}

TEST(GlowWindow, ItSitsOnItsParentsClientAreaAndShowsOnlyWithItsForm) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 50, 200, 150);
  TKVCustomControl* host = TKVCustomControl::Create(form);
  host->SetBounds(20, 30, 120, 80);
  host->SetParent(form);
  int changes = 0;
  const HWND handle = host->Handle();
  Ref<IKVGlowWindow> glow(TKVGlowWindow::Create(handle, TPoint{5, 6}, TSize{30, 20}, [&](HWND AHandle) {
    EXPECT_EQ(AHandle, handle);
    ++changes;
  }));
  auto* impl = static_cast<TKVGlowWindow*>(glow.Get());
  EXPECT_EQ(glow->GetHandle(), host->Handle());
  glow->Show();
  EXPECT_TRUE(glow->GetVisible());
  EXPECT_FALSE(impl->Layer()->Visible()) << "the form is hidden";
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return impl->Layer()->Visible(); }));
  const TPoint origin = host->ClientToScreen({0, 0});
  EXPECT_EQ(impl->ScreenRect(), (TRect{origin.X + 5, origin.Y + 6, origin.X + 35, origin.Y + 26}));

  // The picture from its top-left: cut to the size, transparent beyond it.
  TBitmap* straight = GlowPicture(pf32bit);
  glow->SetBitmap(straight, {-10, -8}, {3, 5});
  TBitmap* opaque = GlowPicture(pf24bit);
  Application->DrainMessages();
  EXPECT_EQ(impl->ScreenRect(), (TRect{origin.X - 10, origin.Y - 8, origin.X - 7, origin.Y - 3}));
  auto pixel = [&](int X, int Y) {
    const QImage shot = impl->Layer()->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shot.size(), QSize(3, 5));
    return shot.pixel(X, Y);
  };
  EXPECT_EQ(qAlpha(pixel(0, 0)), 0);
  EXPECT_EQ(pixel(1, 1), qRgba(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(pixel(2, 4)), 0) << "below the picture";
  glow->SetBitmap(opaque, {-10, -8}, {3, 5});
  EXPECT_EQ(pixel(0, 0), qRgba(255, 0, 0, 255)) << "24-bit pictures are opaque";

  // Moving the host moves the glow with it and tells the owner once for the burst.
  changes = 0;
  host->SetBounds(40, 10, 120, 80);
  host->SetBounds(41, 11, 120, 80);
  Application->DrainMessages();
  PumpUntil([&] { return changes > 0; }, 2.0);
  const TPoint moved = host->ClientToScreen({0, 0});
  EXPECT_EQ(impl->ScreenRect().Left, moved.X - 10);
  EXPECT_EQ(impl->ScreenRect().Top, moved.Y - 8);
  EXPECT_EQ(changes, 1);

  glow->SetBounds(0, 0, 8, 8);
  EXPECT_EQ(impl->ScreenRect(), (TRect{moved.X, moved.Y, moved.X + 8, moved.Y + 8}));
  form->Hide();
  Application->DrainMessages();
  EXPECT_FALSE(impl->Layer()->Visible());
  EXPECT_TRUE(glow->GetVisible());
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return impl->Layer()->Visible(); }));
  glow->Hide();
  EXPECT_FALSE(impl->Layer()->Visible());
  glow->Show();

  // A parent that goes hides the glow for good and tells nothing more; the glow may outlive it.
  form->SetBounds(0, 0, 10, 10);
  form->Free();
  changes = 0;
  Application->DrainMessages();
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(impl->Layer()->Visible());
  glow->SetBounds(1, 1, 4, 4);
  glow->Show();
  EXPECT_FALSE(impl->Layer()->Visible());
  glow = nullptr;
  Application->DrainMessages();
  straight->Free();
  opaque->Free();
}

TEST(GlowWindow, TheOwnerMayReleaseItInsideTheCallback) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  form->Show();
  Ref<IKVGlowWindow> glow;
  int calls = 0;
  glow = Ref<IKVGlowWindow>(TKVGlowWindow::Create(form->Handle(), TPoint{0, 0}, TSize{10, 10}, [&](HWND) {
    ++calls;
    glow = nullptr;
  }));
  glow->Show();
  form->SetBounds(10, 10, 120, 100);
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  form->SetBounds(20, 20, 120, 100);
  Application->DrainMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(glow);
  form->Free();
}

} // namespace
} // namespace Korvane::Testing
