#include "platform/ColourContrast.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::contrastRatio;
using platform::readableOn;

TEST(ColourContrast, TheRatioIsTheGuidelinesOne)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0xef, 0xef, 0xef)), 3.9, 0.05);
    EXPECT_NEAR(contrastRatio(QColor(0xff, 0x3b, 0x30), QColor(0xef, 0xef, 0xef)), 3.1, 0.05);
}

// A status colour too light for a light window is darkened, too dark for a dark one is
// lightened, each only as far as it must and keeping its hue; one that reads stays itself.
TEST(ColourContrast, AColourIsMadeReadableOnItsBackgroundsKeepingItsHue)
{
    struct Case {
        const char* what;
        QColor colour;
        QColor background;
        double ratio;
    };
    const Case cases[] = {
        {"red on light grey", QColor(0xff, 0x3b, 0x30), QColor(0xef, 0xef, 0xef), 4.5},
        {"orange on white", QColor(0xf0, 0x8a, 0x00), QColor(Qt::white), 4.5},
        {"red on dark grey", QColor(0xe5, 0x48, 0x4d), QColor(0x3a, 0x3a, 0x3e), 4.5},
        {"violet on near black", QColor(0x7c, 0x4d, 0xff), QColor(0x2b, 0x2b, 0x2e), 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(contrastRatio(c.colour, c.background), c.ratio);
        const QColor readable = readableOn(c.colour, {c.background}, c.ratio);
        EXPECT_GE(contrastRatio(readable, c.background), c.ratio);
        EXPECT_LT(contrastRatio(readable, c.background), c.ratio + 0.6) << "no further than it must";
        EXPECT_NEAR(readable.hsvHue(), c.colour.hsvHue(), 4);
    }
    const QColor dark(0x1d, 0x1d, 0x1f);
    EXPECT_EQ(readableOn(dark, {QColor(Qt::white)}), dark);
    // Against the worst of several.
    const QColor both = readableOn(QColor(0xff, 0x3b, 0x30), {QColor(Qt::white), QColor(0xdc, 0xdc, 0xdf)});
    EXPECT_GE(contrastRatio(both, QColor(0xdc, 0xdc, 0xdf)), 4.5);
}

}  // namespace
