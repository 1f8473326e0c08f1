// The waterfall plot's properties dialog: the channel page, then the
// engine's pages (marker groups only while the plot has one, cursors, cursor
// links, zones, ellipses, labels, axes), opened on a start page with an item
// selected. Without marker groups a later start page moves one index down.
#pragma once

#include "WYPropertyPages.h"

namespace Korvane {

class THKMultiWaterfall;

enum TWYMultiWaterfallPropertiesStartPage : uint8_t {
  mwpspChannels, mwpspMarkerGroups, mwpspCursors, mwpspCursorLinks, mwpspZoneGroups, mwpspEllipseGroups, mwpspLabels,
  mwpspAxis
};

class THKMultiWaterfallPropertiesForm : public THKCommonPropertiesForm {
  KV_CLASS(THKMultiWaterfallPropertiesForm, THKCommonPropertiesForm)
public:
  THKMultiWaterfallPropertiesForm(THKMultiWaterfall* AOwner, TWYMultiWaterfallPropertiesStartPage AStartPage,
                                  int32_t AItemIndex);
  static THKMultiWaterfallPropertiesForm* CreateEx(THKMultiWaterfall* AOwner,
                                                   TWYMultiWaterfallPropertiesStartPage AStartPage, int32_t AItemIndex) {
    return Create(AOwner, AStartPage, AItemIndex);
  }
};

} // namespace Korvane
