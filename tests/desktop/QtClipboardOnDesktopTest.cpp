#include "DesktopFixture.h"

#include "platform/linux/QtClipboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QBuffer>
#include <QImageReader>

#include <future>

namespace {

// The size of the picture PNG bytes hold; invalid when they do not decode.
QSize pngSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return QImageReader(&buffer, "png").read().size();
}

using testing_support::DesktopTest;

class QtClipboardOnDesktopTest : public DesktopTest
{
};

TEST_F(QtClipboardOnDesktopTest, AnotherProgramTakingOurTextCountsAsAHandOverAndOurOwnReadsDoNot)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("dictated"));
    const quint64 before = clipboard.handOverCount();

    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    EXPECT_FALSE(clipboard.contents().isEmpty());
    EXPECT_EQ(clipboard.handOverCount(), before);

    // A real paste: the key press gives the target's request a time after our write (a
    // request older than the write is turned down).
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("dictated")));
    EXPECT_GT(clipboard.handOverCount(), before);
}

// Another program's formats come from a worker thread over a connection of its own: this
// thread only waits, without turning its event loop, and gets every one of them whole,
// including an image too large for one property (sent in pieces).
TEST_F(QtClipboardOnDesktopTest, AnotherProgramsFormatsAreReadWholeWithoutThisThreadsEventLoop)
{
    struct Case {
        const char* name;
        QString copy;
        QString format;
        QSize imageSize;
        QByteArray text;
    };
    const Case cases[] = {
        {"text", QStringLiteral("copy-text what the user had copied"), QStringLiteral("text/plain"), {},
            "what the user had copied"},
        {"small image", QStringLiteral("copy-image"), QStringLiteral("image/png"), {4, 3}, {}},
        {"image sent in pieces", QStringLiteral("copy-image 700 700"), QStringLiteral("image/png"), {700, 700}, {}},
    };
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 changes = clipboard.changeCount();
        ASSERT_TRUE(target->request(c.copy, QStringLiteral("COPIED"), std::chrono::seconds(30)));
        ASSERT_TRUE(waitFor([&] { return clipboard.changeCount() != changes; }));

        const auto reading = clipboard.startReadingContents();
        const std::optional<platform::ClipboardContents> read = reading->waitForContents(std::chrono::seconds(20));
        ASSERT_TRUE(read);
        const std::optional<QByteArray> data = read->data(c.format);
        ASSERT_TRUE(data) << read->formats.size();
        if (c.imageSize.isValid()) {
            EXPECT_EQ(pngSize(*data), c.imageSize);
            EXPECT_FALSE(read->data(QStringLiteral("image/bmp")).value_or(QByteArray()).isEmpty());
        } else {
            EXPECT_EQ(*data, c.text);
        }
        for (const auto& [format, bytes] : read->formats) {
            EXPECT_TRUE(format.contains(u'/')) << format.toStdString() << " is no data format";
        }
    }
}

// The owner of an image sends each of its formats as another encoding of it, which takes
// long for a large one. A reading told to stop asking before this program takes the
// clipboard over still gets the format it asked for first, whole, and asks for no other
// (a question after the take-over would come to this program).
TEST_F(QtClipboardOnDesktopTest, AReadingToldToStopAskingGetsItsFirstFormatWholeAfterTheTakeOver)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    const quint64 changes = clipboard.changeCount();
    ASSERT_TRUE(
        target->request(QStringLiteral("copy-image 1500 1500"), QStringLiteral("COPIED"), std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return clipboard.changeCount() != changes; }));

    const auto reading = clipboard.startReadingContents();
    reading->stopAsking(std::chrono::seconds(5));
    clipboard.setText(QStringLiteral("dictated"));
    std::optional<platform::ClipboardContents> read;
    EXPECT_TRUE(waitFor([&] { return (read = reading->waitForContents(std::chrono::milliseconds(0))).has_value(); },
        std::chrono::seconds(30)));

    ASSERT_TRUE(read);
    ASSERT_EQ(read->formats.size(), 1);
    EXPECT_EQ(read->formats.first().first, QStringLiteral("image/png"));
    EXPECT_EQ(pngSize(read->formats.first().second), QSize(1500, 1500));
}

// A reading keeps to its byte budget: a format that would pass it is left out, and what
// does come is whole, though the reader takes a large format from the server in slices.
TEST_F(QtClipboardOnDesktopTest, AReadingLeavesOutFormatsOverItsBudgetAndGetsTheOthersWhole)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    const quint64 changes = clipboard.changeCount();
    // Noise: each encoding of it (PNG first, then BMP) takes about 1.5 MB.
    ASSERT_TRUE(
        target->request(QStringLiteral("copy-image 700 700"), QStringLiteral("COPIED"), std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return clipboard.changeCount() != changes; }));

    platform::x11::SelectionReadControl control;
    platform::x11::SelectionReadLimits limits;
    limits.maximumBytes = 2'000'000;
    const platform::ClipboardContents read
        = platform::x11::readClipboardSelection(session->display().toLocal8Bit(), control, limits);

    qint64 total = 0;
    for (const auto& [format, bytes] : read.formats) {
        total += bytes.size();
    }
    EXPECT_LE(total, limits.maximumBytes);
    const std::optional<QByteArray> png = read.data(QStringLiteral("image/png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(pngSize(*png), QSize(700, 700));
    EXPECT_FALSE(read.data(QStringLiteral("image/bmp")));
}

// An image larger than one property is sent in pieces, each once the last is taken. A
// reading held back still asks for its first format, then takes no piece, so the owner
// sends none and the X server stays free for this program's paste; resumed, it gets the
// image whole.
TEST_F(QtClipboardOnDesktopTest, AHeldBackReadingTakesNoPieceUntilResumedAndThenGetsTheImageWhole)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    const quint64 changes = clipboard.changeCount();
    // Noise of about 19 MB as PNG: more than the owner puts in one property.
    ASSERT_TRUE(
        target->request(QStringLiteral("copy-image 2500 2500"), QStringLiteral("COPIED"), std::chrono::seconds(60)));
    ASSERT_TRUE(waitFor([&] { return clipboard.changeCount() != changes; }));

    platform::x11::SelectionReadControl control;
    control.stopAsking = true;
    control.holdBack();
    platform::x11::SelectionReadLimits limits;
    // Long enough to see it wait, short of the owner giving up.
    limits.longestHold = std::chrono::milliseconds(3000);
    std::promise<void> asked;
    auto reading = std::async(std::launch::async, [&] {
        return platform::x11::readClipboardSelection(
            session->display().toLocal8Bit(), control, limits, [&] { asked.set_value(); });
    });

    ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the first format is asked for while held back";
    EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    control.resume();
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(30)), std::future_status::ready);

    const platform::ClipboardContents read = reading.get();
    ASSERT_EQ(read.formats.size(), 1);
    EXPECT_EQ(read.formats.first().first, QStringLiteral("image/png"));
    EXPECT_EQ(pngSize(read.formats.first().second), QSize(2500, 2500));
}

// What this program put there can only be answered by this thread, which is waiting: it
// is read at once instead.
TEST_F(QtClipboardOnDesktopTest, OurOwnDataIsReadWithoutAskingTheServer)
{
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("ours"));

    const auto read = clipboard.startReadingContents()->waitForContents(std::chrono::milliseconds(0));

    ASSERT_TRUE(read);
    EXPECT_EQ(read->data(QStringLiteral("text/plain")), QByteArray("ours"));
}

}  // namespace
