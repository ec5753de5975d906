// The tray's symbols are drawn from the program's installed icon, so the two never differ,
// and the dictating symbol still carries its microphone.

#include "app/TraySymbols.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

const QString installedIcon = QStringLiteral(QUILLORNA_DATA_DIR "/quillorna.svg");

QImage drawn(const QIcon& icon, int side)
{
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// How many pixels of `area` (in fractions of the image's side) are painted at all.
int paintedPixels(const QImage& image, const QRectF& area)
{
    int painted = 0;
    for (int y = int(area.top() * image.height()); y < int(area.bottom() * image.height()); ++y) {
        for (int x = int(area.left() * image.width()); x < int(area.right() * image.width()); ++x) {
            painted += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
        }
    }
    return painted;
}

class TraySymbolSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(TraySymbolSizes, TheIdleSymbolIsTheInstalledIcon)
{
    const int side = GetParam();
    const QIcon installed(installedIcon);
    ASSERT_FALSE(installed.isNull());
    const QImage expected = drawn(installed, side);
    ASSERT_GT(paintedPixels(expected, QRectF(0, 0, 1, 1)), 0) << "the installed icon draws nothing";

    EXPECT_EQ(drawn(quillorna::traySymbolIcon(QStringLiteral("waveform")), side), expected);
}

TEST_P(TraySymbolSizes, TheDictatingSymbolAddsAMicrophoneInTheLowerRightCorner)
{
    const int side = GetParam();
    const QImage idle = drawn(quillorna::traySymbolIcon(QStringLiteral("waveform")), side);
    const QImage dictating = drawn(quillorna::traySymbolIcon(QStringLiteral("waveform.badge.mic")), side);
    ASSERT_FALSE(dictating.isNull());

    // The microphone's foot lies below the waveform, where the idle symbol has nothing.
    const QRectF foot(0.6, 0.88, 0.3, 0.12);
    EXPECT_EQ(paintedPixels(idle, foot), 0);
    EXPECT_GT(paintedPixels(dictating, foot), 0);
    // The waveform, made smaller, still stands in the upper left.
    EXPECT_GT(paintedPixels(dictating, QRectF(0, 0.1, 0.5, 0.4)), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TraySymbolSizes, ::testing::Values(16, 22, 48));

TEST(TraySymbols, OtherNamesHaveNoSymbol)
{
    EXPECT_TRUE(quillorna::traySymbolIcon(QStringLiteral("mic")).isNull());
}

}  // namespace
