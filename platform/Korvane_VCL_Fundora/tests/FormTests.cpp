// The forms and bitmaps of the visual runtime: the delayed-create notify,
// the hidden message form, the application-handle scope, the topmost look-up
// and the buffer bitmap.
#include <gtest/gtest.h>

#include "KVForms.h"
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

} // namespace
} // namespace Korvane::Testing
