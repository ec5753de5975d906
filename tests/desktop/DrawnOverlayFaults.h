#pragma once

#include <QStringList>

namespace platform {
class OverlayPanelWidget;
}

namespace testing_support {

// What a user would find wrong on the drawn dictation card as it stands, one sentence per
// fault:
// - a text of the card (header, profile, output language, live text) not drawn whole: cut
//   short, elided with "…", or wider than the place it is drawn in;
// - a text reaching out of the card, or the card out of its panel;
// - a text under 4.5:1 against the card as drawn over a black or a white window behind it
//   (what a compositing manager shows through a translucent card).
QStringList drawnOverlayFaults(const platform::OverlayPanelWidget& card);

}  // namespace testing_support
