#include "DesktopFixture.h"
#include "support/SelectionOwner.h"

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

// All formats of a reading together, as its byte budget counts them.
qint64 totalFormatBytes(const platform::ClipboardContents& read)
{
    qint64 total = 0;
    for (const auto& [format, bytes] : read.formats) {
        total += bytes.size();
    }
    return total;
}

using testing_support::DesktopTest;
using testing_support::SelectionOwner;

class QtClipboardOnDesktopTest : public DesktopTest
{
protected:
    // Qt claims the clipboard with the newest server time it has seen, and the server turns
    // down a claim older than the last one: after another client's claim, made while this
    // thread was blocked reading, Qt is shown the time of now (a change of a root window
    // property) for the next test's claim to hold.
    void TearDown() override
    {
        if (connection) {
            showQtTheTimeOfNow();
        }
    }

    void showQtTheTimeOfNow()
    {
        const platform::x11::Atom marker = connection->atom("_QUILLORNA_TEST_NOW");
        bool seen = false;
        const auto subscription = connection->addEventHandler([&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                seen = seen || (change->window == connection->rootWindow() && change->atom == marker);
            }
            return false;
        });
        xcb_change_property(connection->connection(), XCB_PROP_MODE_APPEND, connection->rootWindow(), marker,
            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection->connection());
        EXPECT_TRUE(waitFor([&] { return seen; }));
    }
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
    const platform::ClipboardContents read = platform::x11::readSelection(
        session->display().toLocal8Bit(), platform::x11::SelectionKind::clipboard, control, limits);

    EXPECT_LE(totalFormatBytes(read), limits.maximumBytes);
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
        return platform::x11::readSelection(session->display().toLocal8Bit(), platform::x11::SelectionKind::clipboard,
            control, limits, [&] { asked.set_value(); });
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

// An owner that keeps appending to the property while it is read cannot make a format
// larger than the budget: every slice counts, and a format that passes it is left out.
TEST_F(QtClipboardOnDesktopTest, AFormatThatKeepsGrowingWhileItIsReadIsHeldToTheBudget)
{
    SelectionOwner owner(session->display().toLocal8Bit(),
        SelectionOwner::Offer {.targets = {"TARGETS", "text/html", "UTF8_STRING"},
            .data = {{"text/html", QByteArray(2 * 1024 * 1024, 'h')}, {"UTF8_STRING", "the user's own text"}},
            .growingFormat = "text/html",
            .growingUpTo = 96 * 1024 * 1024});
    ASSERT_TRUE(owner.owns());

    platform::x11::SelectionReadControl control;
    platform::x11::SelectionReadLimits limits;
    limits.maximumBytes = 8 * 1024 * 1024;
    const platform::ClipboardContents read = platform::x11::readSelection(
        session->display().toLocal8Bit(), platform::x11::SelectionKind::clipboard, control, limits);

    EXPECT_LE(totalFormatBytes(read), limits.maximumBytes);
    EXPECT_EQ(read.data(QStringLiteral("text/plain")), QByteArray("the user's own text"));
}

// The TARGETS list is the owner's word: one that names the same formats over and over,
// millions of times, gets each distinct format asked for once, and the text first, so that
// a reading told to stop asking (this program is about to take the clipboard over) still
// brings the text back.
TEST_F(QtClipboardOnDesktopTest, AHostileTargetListIsCutAndEachFormatIsAskedForOnceTextFirst)
{
    struct Case {
        const char* name;
        int targetListRepeats;
        bool stopAsking;
        QByteArray asked;
        QStringList formats;
    };
    const QByteArray everyFormat = "TARGETS UTF8_STRING text/html image/png";
    const QStringList everyFormatRead {
        QStringLiteral("text/plain"), QStringLiteral("text/html"), QStringLiteral("image/png")};
    const Case cases[] = {
        {"listed once", 1, false, everyFormat, everyFormatRead},
        {"listed a thousand times", 1000, false, everyFormat, everyFormatRead},
        {"listed half a million times", 500'000, false, everyFormat, everyFormatRead},
        {"told to stop asking", 1, true, "TARGETS UTF8_STRING", {QStringLiteral("text/plain")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionOwner owner(session->display().toLocal8Bit(),
            SelectionOwner::Offer {.targets = {"TARGETS", "image/png", "text/html", "UTF8_STRING"},
                .targetListRepeats = c.targetListRepeats,
                .data = {{"image/png", "\x89PNG not really"}, {"text/html", "<b>text</b>"}, {"UTF8_STRING", "text"}}});
        ASSERT_TRUE(owner.owns());

        platform::x11::SelectionReadControl control;
        control.stopAsking = c.stopAsking;
        const platform::ClipboardContents read = platform::x11::readSelection(
            session->display().toLocal8Bit(), platform::x11::SelectionKind::clipboard, control);

        EXPECT_EQ(owner.asked().join(' '), c.asked);
        QStringList formats;
        for (const auto& [format, bytes] : read.formats) {
            formats.append(format);
        }
        EXPECT_EQ(formats, c.formats);
    }
}

// The primary selection, which xterm and its kin paste: another program selecting moves
// its change count, what it selected is read away from this thread, and put back it is
// what another program reads from this one.
TEST_F(QtClipboardOnDesktopTest, AnotherProgramsPrimarySelectionIsReadAndPutBackWhole)
{
    platform::QtClipboard clipboard;
    const quint64 changes = clipboard.selectionChangeCount();
    std::optional<platform::ClipboardContents> read;
    {
        SelectionOwner owner(session->display().toLocal8Bit(),
            SelectionOwner::Offer {.selection = "PRIMARY",
                .targets = {"TARGETS", "text/html", "UTF8_STRING"},
                .data = {{"text/html", "<i>selected</i>"}, {"UTF8_STRING", "selected"}}});
        ASSERT_TRUE(owner.owns());
        ASSERT_TRUE(waitFor([&] { return clipboard.selectionChangeCount() != changes; }));
        read = clipboard.startReadingSelection()->waitForContents(std::chrono::seconds(20));
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data(QStringLiteral("text/plain")), QByteArray("selected"));
    EXPECT_EQ(read->data(QStringLiteral("text/html")), QByteArray("<i>selected</i>"));

    showQtTheTimeOfNow();
    const quint64 beforeThePutBack = clipboard.selectionChangeCount();
    clipboard.setSelectionContents(*read);
    const quint64 afterThePutBack = clipboard.selectionChangeCount();
    EXPECT_NE(afterThePutBack, beforeThePutBack);
    platform::x11::SelectionReadControl control;
    auto readBack = std::async(std::launch::async, [&] {
        return platform::x11::readSelection(
            session->display().toLocal8Bit(), platform::x11::SelectionKind::primary, control);
    });
    // This thread answers for what it put there.
    ASSERT_TRUE(waitFor([&] { return readBack.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(readBack.get(), *read);
    EXPECT_EQ(clipboard.selectionChangeCount(), afterThePutBack) << "our own write counts once, its readers not";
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
