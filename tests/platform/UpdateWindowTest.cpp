/*
 * Checks that texts from an update feed come out as plain text and that showing them opens nothing
 * and stalls nothing. One test pins the conversion of release notes from markup to text on its
 * own; the other passes hostile versions and notes through an update window, lets the event loop
 * turn, then inspects the widgets. The window test takes its expected notes from the same
 * converter, so the exact wording is judged by the first test alone. A named pipe records whether
 * an image source was followed.
 */
#include "platform/linux/UpdateWindow.h"
#include "platform/UrlOpener.h"
#include "platform/updates/ReleaseNotesText.h"

#include "support/EventLoopWait.h"
#include "support/MainThreadWatchdog.h"
#include "support/QtPrinters.h"
#include "support/WatchedFifo.h"

#include <QDialog>
#include <QLabel>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ReleaseNotesText, TheFeedsMarkupBecomesParagraphsOfPlainText)
{
    struct Case {
        const char* why;
        QString notes;
        QString text;
    };
    // Paragraphs and headings end in a blank line, list items and line breaks in a single one.
    // White space between tags vanishes, and a plain space next to &nbsp; counts as one space. An
    // entity that is not known and a bare ampersand stay as typed. The '<p>' inside the script
    // must not start a paragraph, hence "Beforeafter" in one piece.
    const Case cases[] = {
        {"paragraphs and a list",
            "<p>What's new:</p><ul><li>Faster start.</li>\n  <li>The overlay <b>follows</b> the mouse.</li></ul>"
            "<p>Thanks!</p>",
            "What's new:\n\n• Faster start.\n• The overlay follows the mouse.\n\nThanks!"},
        {"heading, line break and link", "<h2>3.2.0</h2>Fixed<br>the <a href=\"https://x.test\">key test</a>.",
            "3.2.0\n\nFixed\nthe key test."},
        {"entities", "<p>A &amp; B &lt;tag&gt; &#39;q&#x2019; &nbsp;&bogus; &</p>", "A & B <tag> 'q’ &bogus; &"},
        {"images, scripts and comments leave nothing",
            "<p>Before<img src=\"/dev/zero\"><!-- <p>hidden</p> --><script>alert('<p>')</script>after</p>",
            "Beforeafter"},
        {"nested tables are only their text", QString("<table><tr><td>").repeated(26) + "deep", "deep"},
        {"notes without markup keep their lines", "  Fixed A.\nFixed B: 1 < 2 && 3 > 2.\n",
            "Fixed A.\nFixed B: 1 < 2 && 3 > 2."},
        {"a tag that never closes is text", "<p>Open <b unclosed", "Open <b unclosed"},
        {"an unclosed comment hides the rest", "Seen<!-- never closed <p>x</p>", "Seen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(platform::releaseNotesText(c.notes), c.text);
    }
}

class UpdateWindowTest : public ::testing::Test
{
protected:
    // The window holds the address of the opener, so the opener is declared first: it is built
    // before the window and destroyed after it.
    platform::RecordingUrlOpener opener;
    platform::UpdateWindow window {&opener};
};

// Markup a feed may send that, laid out as rich text, opens what it names or makes the
// layout run for minutes.
TEST_F(UpdateWindowTest, HostileFeedTextsAreShownAsPlainTextWithoutOpeningAnything)
{
    testing_support::WatchedFifo fifo;
    ASSERT_TRUE(fifo.isMade());
    const QString image = "<img src=\"" + fifo.path() + "\">";
    // No cell is closed, so each table lies inside the one before it, 26 deep, with one letter at
    // the bottom.
    const QString tables = QString("<table><tr><td>").repeated(26) + "x";
    struct Case {
        const char* why;
        QString version;
        QString description;
    };
    // Both texts are tried in both places, because the version goes to a label and the notes to a
    // text browser.
    const Case cases[] = {
        {"an image of a named pipe in the notes", "3.2.0", "<p>New" + image + "</p>"},
        {"an image of a named pipe in the version", "3.2" + image, "Notes"},
        {"26 nested tables in the notes", "3.2.0", tables},
        {"26 nested tables in the version", "3" + tables, "Notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A layout that does not return keeps this thread from reaching the 5 s limit further
        // down, so the time is also watched separately for each case.
        const testing_support::MainThreadWatchdog watchdog(10s, c.why);
        const platform::AppcastItem update {.version = c.version,
            .downloadLink = QUrl("https://example.test/download"),
            .description = c.description,
            .feedUrl = QUrl("https://example.test/appcast.xml")};
        window.showUpdateAvailable(update, "3.1.0", nullptr);
        QDialog* dialog = window.currentDialog();
        ASSERT_NE(dialog, nullptr);
        // The window is laid out and the main thread takes its next event.
        dialog->adjustSize();
        bool answered = false;
        // A queued call runs only once the event loop takes it, so the answer proves that the main
        // thread came back from showing the dialog.
        QMetaObject::invokeMethod(
            dialog, [&] { answered = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return answered; }, 5s));
        EXPECT_TRUE(dialog->isVisible());

        auto* heading = dialog->findChild<QLabel*>("heading");
        ASSERT_NE(heading, nullptr);
        // A QLabel left at its default format guesses from the text whether it is rich, and these
        // versions would pass for markup.
        EXPECT_EQ(heading->textFormat(), Qt::PlainText);
        EXPECT_EQ(heading->text(), "Version " + c.version + " is available") << "the markup shows as it is";
        auto* notes = dialog->findChild<QTextBrowser*>("releaseNotes");
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->toPlainText(), platform::releaseNotesText(c.description));
        // Qt keeps a table as a child frame of the document's root frame, so no child frames means
        // no tables.
        EXPECT_TRUE(notes->document()->rootFrame()->childFrames().isEmpty()) << "no table is laid out";
        // In the exported HTML a real image is written as an img tag, while text that merely
        // spells one has its bracket escaped.
        EXPECT_FALSE(notes->toHtml().contains("<img")) << "no image is laid out";
        EXPECT_FALSE(fifo.wasOpened()) << "the file the feed named was opened";
    }
}

}  // namespace
