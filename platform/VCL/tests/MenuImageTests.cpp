// Menu items show their images from the menu's image list.
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ActnList.h"
#include "Vcl.Menus.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// The caller owns the returned bitmap and must free it.
TBitmap* Solid(TColor AColor) {
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  b->SetSize(16, 16);
  b->Canvas()->Brush()->SetColor(AColor);
  b->Canvas()->FillRect({0, 0, 16, 16});
  return b;
}

// Samples the centre of the 16 by 16 icon and masks off alpha, so results compare as 0xRRGGBB. An
// entry without an icon has no pixel to read, so the test checks those with isNull instead.
QRgb IconPixel(QAction* AAction) {
  return AAction->icon().pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF;
}

TEST_F(FormTest, MenuItemsShowTheirImagesAndAnActionsImage) {
  auto* images = TImageList::Create(Form);
  // The order sets the image indexes used below: 0 red, 1 lime, 2 blue.
  for (TColor c : {clRed, clLime, clBlue}) {
    TBitmap* b = Solid(c);
    images->Add(b, nullptr);
    b->Free();
  }
  auto* menu = TPopupMenu::Create(Form);
  menu->SetImages(images);
  auto* plain = TMenuItem::Create(menu);
  plain->SetCaption("Plain");
  auto* red = TMenuItem::Create(menu);
  red->SetCaption("Red");
  red->SetImageIndex(0);
  auto* sub = TMenuItem::Create(menu);
  sub->SetCaption("Sub");
  sub->SetImageIndex(1);
  auto* inner = TMenuItem::Create(menu);
  inner->SetCaption("Inner");
  inner->SetImageIndex(2);
  sub->Add(inner);
  auto* list = TActionList::Create(Form);
  auto* action = TAction::Create(Form);
  action->SetActionList(list);
  action->SetCaption("Act");
  // The linked item sets no index of its own, so blue on its entry can only come from the action.
  action->SetImageIndex(2);
  auto* linked = TMenuItem::Create(menu);
  linked->SetAction(action);
  auto* bad = TMenuItem::Create(menu);
  bad->SetCaption("Out of range");
  // The list holds indexes 0 to 2, so 7 must give an empty icon.
  bad->SetImageIndex(7);
  // This order gives the popup's entries 0 to 4; inner hangs under sub and is not counted among
  // the five.
  for (TMenuItem* i : {plain, red, sub, linked, bad}) menu->Items()->Add(i);

  menu->Popup(50, 50);
  auto* q = static_cast<QMenu*>(menu->PopupWidget());
  ASSERT_TRUE(q);
  const QList<QAction*> actions = q->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_TRUE(actions[0]->icon().isNull());
  EXPECT_EQ(IconPixel(actions[1]), 0xFF0000u);
  EXPECT_EQ(IconPixel(actions[2]), 0x00FF00u) << "a sub-menu's own image";
  ASSERT_TRUE(actions[2]->menu());
  EXPECT_EQ(IconPixel(actions[2]->menu()->actions()[0]), 0x0000FFu);
  EXPECT_EQ(IconPixel(actions[3]), 0x0000FFu) << "the action's image";
  EXPECT_TRUE(actions[4]->icon().isNull());
  q->close();
  Application->DrainMessages();

  // The list freed first: the menu builds without images.
  images->Free();
  // The menu must drop its pointer when the list is freed, or the next popup would read a dead
  // list.
  EXPECT_EQ(menu->Images(), nullptr);
  menu->Popup(50, 50);
  q = static_cast<QMenu*>(menu->PopupWidget());
  ASSERT_TRUE(q);
  // Entry 1 still has image index 0 and showed red before.
  EXPECT_TRUE(q->actions()[1]->icon().isNull());
  q->close();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane
