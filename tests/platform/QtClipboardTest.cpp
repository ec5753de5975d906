/*
 * Writes to the process-wide Qt clipboard through platform::QtClipboard and reads it back,
 * checking saved contents, clearing and the change count. The tests share that one clipboard, so
 * each puts there what it needs first and takes counts relative to a starting value.
 */
#include "platform/linux/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QByteArray pngOfOneRedPixel()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST(QtClipboardTest, SavedContentsComeBackWithEveryFormat)
{
    platform::QtClipboard clipboard;
    const platform::ClipboardContents rich {{{QStringLiteral("text/html"), QByteArray("<b>bold</b>")},
        {QStringLiteral("text/plain"), QByteArray("bold")}, {QStringLiteral("image/png"), pngOfOneRedPixel()}}};
    clipboard.setContents(rich);
    const platform::ClipboardContents saved = clipboard.contents();

    // Overwrites the rich contents, so the checks below can pass only if setContents(saved) really
    // puts them back.
    clipboard.setText(QStringLiteral("dictation"));
    ASSERT_EQ(clipboard.text(), QStringLiteral("dictation"));
    clipboard.setContents(saved);

    // Walks the formats that were put in; a format the clipboard adds by itself does not fail the
    // test.
    for (const auto& [format, bytes] : rich.formats) {
        EXPECT_EQ(clipboard.contents().data(format), bytes) << format.toStdString();
    }
    EXPECT_EQ(clipboard.text(), QStringLiteral("bold"));
}

TEST(QtClipboardTest, EmptyContentsClearTheClipboard)
{
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("something"));

    clipboard.setContents({});

    EXPECT_EQ(clipboard.text(), std::nullopt);
    EXPECT_TRUE(clipboard.contents().isEmpty());
}

TEST(QtClipboardTest, CountsOwnWritesOnceAndWritesThatBypassIt)
{
    platform::QtClipboard clipboard;
    const quint64 start = clipboard.changeCount();

    clipboard.setText(QStringLiteral("one"));
    EXPECT_EQ(clipboard.changeCount(), start + 1);
    // Clearing counts as a write too.
    clipboard.setContents({});
    EXPECT_EQ(clipboard.changeCount(), start + 2);

    // Goes straight to Qt, past the wrapper, and must still be counted exactly once.
    QGuiApplication::clipboard()->setText(QStringLiteral("written elsewhere in this process"));
    EXPECT_EQ(clipboard.changeCount(), start + 3);
}

}  // namespace
