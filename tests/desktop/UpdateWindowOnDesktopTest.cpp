#include "DesktopFixture.h"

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
        texts.sort();
        return texts;
    }

    platform::UpdateWindow window;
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
    EXPECT_TRUE(waitFor([&] { return window.currentDialog() == nullptr; })) << "the dialog is deleted once closed";
}

TEST_F(UpdateWindowOnDesktopTest, UpToDateAndFailureEachReplaceTheWindowShownBefore)
{
    QStringList closed;
    window.showUpToDate("3.2.0", [&] { closed << "up to date"; });
    const QImage upToDate = shoot(*window.currentDialog());
    EXPECT_TRUE(upToDate.save(screenshotPath("update-up-to-date.png")));
    EXPECT_EQ(window.currentDialog()->findChild<QLabel*>("heading")->text(), "You're up to date");

    window.showCheckFailed("The update server could not be reached: Connection refused.", [&] { closed << "failed"; });
    EXPECT_EQ(closed, QStringList {"up to date"});
    const QImage failed = shoot(*window.currentDialog());
    EXPECT_TRUE(failed.save(screenshotPath("update-failed.png")));
    EXPECT_EQ(window.currentDialog()->findChild<QLabel*>("message")->text(),
        "The update server could not be reached: Connection refused.");
    EXPECT_EQ(buttonTexts(*window.currentDialog()), QStringList {"OK"});
}

}  // namespace
