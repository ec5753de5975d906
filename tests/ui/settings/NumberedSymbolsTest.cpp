#include "ui/settings/Symbols.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// No icon theme has numbered circles, so the steps of a list always get drawn ones.
TEST(NumberedSymbolsTest, EachNumberIsDrawnWithItsOwnDigit)
{
    const QColor tint(0x40, 0x80, 0xc0);
    QList<QImage> drawn;
    for (const QStringView name : {u"1.circle", u"2.circle", u"3.circle"}) {
        const QPixmap pixmap = quillorna::symbolPixmap(name, 16, tint);
        ASSERT_FALSE(pixmap.isNull()) << name.toString().toStdString();
        EXPECT_EQ(pixmap.toImage(), quillorna::drawnSymbolPixmap(name, 16, tint).toImage());
        drawn.append(pixmap.toImage());
    }
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
}

}  // namespace
