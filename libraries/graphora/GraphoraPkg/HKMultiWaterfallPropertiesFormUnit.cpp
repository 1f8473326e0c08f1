/*
 * Assembles the dialog's pages for one plot and opens the requested one. Pages are added in the
 * order of TWYMultiWaterfallPropertiesStartPage, because the start page's enum value is used as
 * its page index; a new page needs the same place in both.
 */
#include "HKMultiWaterfallPropertiesFormUnit.h"

#include "HKMultiWaterfall.h"
#include "HKMultiWaterfallChannelFormUnit.h"

namespace Korvane {

KV_CLASS_IMPL(THKMultiWaterfallPropertiesForm)

THKMultiWaterfallPropertiesForm::THKMultiWaterfallPropertiesForm(THKMultiWaterfall* AOwner,
                                                                 TWYMultiWaterfallPropertiesStartPage AStartPage,
                                                                 int32_t AItemIndex)
    : THKCommonPropertiesForm(AOwner) {
  SetClientWidth(80);
  SetClientHeight(80);
  SetPosition(poDesigned);
  const bool markers = AOwner->MarkerGroups()->Count() > 0;
  // Only the start page receives AItemIndex; the other pages get item 0.
  auto item = [&](TWYMultiWaterfallPropertiesStartPage APage) { return APage == AStartPage ? AItemIndex : 0; };
  AddPage(THKMultiWaterfallChannelForm::CreateEx(this, AOwner, item(mwpspChannels)));
  if (markers) AddPage(TWYWaterfallMarkerGroupsForm::Create(this, AOwner, item(mwpspMarkerGroups)));
  AddPage(TWYDisplayCursorsForm::Create(this, AOwner->Cursors(), item(mwpspCursors)));
  AddPage(TWYScopeCursorLinksForm::Create(this, 0, AOwner->CursorLinks(), AOwner->Cursors(), item(mwpspCursorLinks)));
  AddPage(TWYWaterfallZonesForm::Create(this, AOwner, item(mwpspZoneGroups)));
  AddPage(TWYWaterfallEllipsesForm::Create(this, AOwner, item(mwpspEllipseGroups)));
  AddPage(TWYDisplayLabelsForm::Create(this, AOwner->Labels(), item(mwpspLabels)));
  AddPage(TWYWaterfallAxesForm::Create(this, AOwner, item(mwpspAxis)));
  int32_t page = int32_t(AStartPage);
  // Without the marker page, mwpspCursors (2) becomes page 1. mwpspMarkerGroups itself is not
  // shifted, so it stays 1 and opens the cursors page.
  if (!markers && AStartPage > mwpspMarkerGroups) page -= 1;
  ShowPage(page);
}

} // namespace Korvane
