/*
 * Checks the dialogs that report the outcome of an update check: a newer version, none, or a
 * failure. Each test calls one of UpdateWindow's show methods, then finds the widgets of
 * currentDialog() by object name or button text and acts on them. Links end in a recording opener,
 * so a test compares lists of URLs and no browser starts. The callback handed to a show method
 * tells when that dialog is closed, by its button or by the next dialog.
 */
#include "DesktopFixture.h"

#include "platform/UrlOpener.h"
#include "platform/linux/UpdateWindow.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

namespace {

using testing_support::DesktopTest;

class UpdateWindowOnDesktopTest : public DesktopTest
{
protected:
    static QStringList buttonTexts(QDialog& dialog)
    {
        QStringList texts;
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            texts << button->text();
        }
        // Sorted, so that the comparison doesn't depend on the order in which the dialog created
        // its buttons.
        texts.sort();
        return texts;
    }

    // Matches the whole text and gives nullptr when no button has it, so callers check before use.
    static QPushButton* buttonNamed(QDialog& dialog, const QString& text)
    {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }

    // Declared before the window, which is given its address: members are built in this order and
    // destroyed in reverse, so the opener outlives the window.
    platform::RecordingUrlOpener opener;
    platform::UpdateWindow window {&opener};
};

TEST_F(UpdateWindowOnDesktopTest, AnAvailableUpdateShowsItsNotesAndClosingItSaysSo)
{
    const platform::AppcastItem update {.title = "Quillorna 3.2.0",
        .version = "3.2.0",
        .releaseNotesLink = QUrl("https://example.test/notes/3.2.0"),
        .downloadLink = QUrl("https://example.test/download/3.2.0"),
        .description = "<p>What's new:</p><ul><li>Dictation starts faster after waking from sleep.</li>"
                       "<li>The overlay follows the screen with the mouse.</li>"
                       "<li>Profiles match windows whose titles change while you type.</li></ul>"};
    // A count rather than a flag, so that a callback run twice fails as well as one never run.
    int closes = 0;
    window.showUpdateAvailable(update, "3.1.4", [&] { ++closes; });
    QDialog* dialog = window.currentDialog();
    ASSERT_NE(dialog, nullptr);
    const QImage shot = shoot(*dialog);
    EXPECT_TRUE(shot.save(screenshotPath("update-available.png")));

    EXPECT_EQ(dialog->findChild<QLabel*>("heading")->text(), "Version 3.2.0 is available");
    EXPECT_TRUE(dialog->findChild<QTextBrowser*>("releaseNotes")->toPlainText().contains("starts faster"));
    EXPECT_TRUE(dialog->findChild<QLabel*>("releaseNotesLink")->text().contains("https://example.test/notes/3.2.0"));
    EXPECT_EQ(buttonTexts(*dialog), (QStringList {"Later", "Open Download Page"}));

    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == "Later") {
            button->click();
        }
    }
    EXPECT_EQ(closes, 1);
    // The callback has run by the time click() returns, but the dialog goes later, through the
    // event loop, so this has to be waited for.
    EXPECT_TRUE(waitFor([&] { return window.currentDialog() == nullptr; })) << "the dialog is deleted once closed";
}

TEST_F(UpdateWindowOnDesktopTest, OnlyLinksTheFeedMayNameAreShownAndOpened)
{
    struct Case {
        QString link;
        QUrl feed;
        bool opens;
    };
    const QUrl httpsFeed("https://quillorna.app/updates/appcast.xml");
    const QUrl loopbackFeed("http://127.0.0.1:8123/appcast.xml");
    // What opens depends on the link and the feed together. Plain http opens when link and feed
    // share the loopback address, yet is refused under the https feed; files, bare paths, scripts,
    // shares and an empty link are refused as well.
    const Case cases[] = {
        {"https://quillorna.app/download/3.2.0", httpsFeed, true},
        {"http://127.0.0.1:8123/download/3.2.0", loopbackFeed, true},
        {"http://quillorna.app/download/3.2.0", httpsFeed, false},
        {"file:///usr/bin/xterm", httpsFeed, false},
        {"/usr/bin/xterm", httpsFeed, false},
        {"javascript:alert(1)", httpsFeed, false},
        {"smb://server/share/setup.exe", httpsFeed, false},
        {"", httpsFeed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // The opener serves all the cases: uncleared, the three URLs of the first would be counted
        // again in the second.
        opener.opened.clear();
        const QUrl link(c.link);
        // The same link is put in three places: the notes link, the download button and an anchor
        // within the notes. It is escaped there so that it can't end the href early.
        const platform::AppcastItem update {.title = "Quillorna 3.2.0",
            .version = "3.2.0",
            .releaseNotesLink = link,
            .downloadLink = link,
            .description = "<p>See <a href=\"" + c.link.toHtmlEscaped() + "\">the notes</a>.</p>",
            .feedUrl = c.feed};
        window.showUpdateAvailable(update, "3.1.4", nullptr);
        QDialog* dialog = window.currentDialog();
        ASSERT_NE(dialog, nullptr);

        auto* notesLink = dialog->findChild<QLabel*>("releaseNotesLink");
        // For a refused link the label isn't created at all, hence the null check before its
        // signal is sent.
        EXPECT_EQ(notesLink != nullptr, c.opens) << "a refused link is not shown";
        if (notesLink) {
            emit notesLink->linkActivated(link.toString(QUrl::FullyEncoded));
        }
        auto* notes = dialog->findChild<QTextBrowser*>("releaseNotes");
        ASSERT_NE(notes, nullptr);
        // With both off, QTextBrowser follows no link by itself and just reports the click, which
        // leaves the decision to the window.
        EXPECT_FALSE(notes->openExternalLinks());
        EXPECT_FALSE(notes->openLinks());
        emit notes->anchorClicked(link);

        QPushButton* download = buttonNamed(*dialog, "Open Download Page");
        ASSERT_NE(download, nullptr);
        EXPECT_EQ(download->isEnabled(), c.opens);
        // Even a press that reached a disabled button opens nothing refused.
        emit download->clicked();
        // An accepted link is opened once from each place, so three times. A refused one still
        // gets two signals, from the notes and the button, and must leave the list empty.
        const QList<QUrl> expected = c.opens ? QList<QUrl> {link, link, link} : QList<QUrl> {};
        EXPECT_EQ(opener.opened, expected);
    }
}

TEST_F(UpdateWindowOnDesktopTest, UpToDateAndFailureEachReplaceTheWindowShownBefore)
{
    QStringList closed;
    window.showUpToDate("3.2.0", [&] { closed << "up to date"; });
    const QImage upToDate = shoot(*window.currentDialog());
    EXPECT_TRUE(upToDate.save(screenshotPath("update-up-to-date.png")));
    EXPECT_EQ(window.currentDialog()->findChild<QLabel*>("heading")->text(), "You're up to date");

    window.showCheckFailed("The update server could not be reached: Connection refused.", [&] { closed << "failed"; });
    // Showing the failure closes the first dialog and runs its callback before returning. The
    // second callback hasn't run, as its dialog is still open.
    EXPECT_EQ(closed, QStringList {"up to date"});
    const QImage failed = shoot(*window.currentDialog());
    EXPECT_TRUE(failed.save(screenshotPath("update-failed.png")));
    EXPECT_EQ(window.currentDialog()->findChild<QLabel*>("message")->text(),
        "The update server could not be reached: Connection refused.");
    EXPECT_EQ(buttonTexts(*window.currentDialog()), QStringList {"OK"});
}

}  // namespace
