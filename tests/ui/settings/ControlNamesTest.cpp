// A control's accessible name says what it acts on: a page with two keys, or a list of
// eleven models, reads as so many different things, not as one name many times.

#include "ui/settings/KeyEntryParts.h"
#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/ModelDownloadRow.h"

#include "support/QtPrinters.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(ControlNamesTest, AModelIsNamedByItsFamilyAndLabelWithoutItsSize)
{
    struct Case {
        QString family;
        QString label;
        QString subject;
    };
    const Case cases[] = {
        {QStringLiteral("Whisper"), QStringLiteral("Small (466MB)"), QStringLiteral("Whisper Small")},
        {QStringLiteral("Whisper"), QStringLiteral("Large V3 Turbo (1.6GB)"), QStringLiteral("Whisper Large V3 Turbo")},
        {QString(), QStringLiteral("Parakeet TDT v2 (~1.2GB)"), QStringLiteral("Parakeet TDT v2")},
        {QStringLiteral("Parakeet Live"), QStringLiteral("160ms (fastest, ~8-9% WER)"),
            QStringLiteral("Parakeet Live 160ms")},
        // A label that names its family already is not named twice.
        {QStringLiteral("Parakeet"), QStringLiteral("Parakeet TDT v3 (~1.2GB)"), QStringLiteral("Parakeet TDT v3")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quillorna::modelSubject(c.family, c.label), c.subject) << c.label.toStdString();
    }
}

TEST(ControlNamesTest, ADownloadRowsButtonsNameTheirModel)
{
    quillorna::ModelDownloadRow row(QStringLiteral("Small (466MB)"), QStringLiteral("Balanced"));
    row.setSubject(QStringLiteral("Whisper Small"));
    EXPECT_EQ(row.parts().download->accessibleName(), "Download Whisper Small");
    EXPECT_EQ(row.parts().deleteButton->accessibleName(), "Delete Whisper Small");
    EXPECT_EQ(row.parts().cancel->accessibleName(), "Cancel download of Whisper Small");
}

// Every part of a key entry is named for the service, also Show once it reads Hide.
TEST(ControlNamesTest, AKeyEntrysPartsNameTheServiceTheKeyIsFor)
{
    quillorna::KeyEntryWidget entry(
        {.saveText = QStringLiteral("Save Key"), .testText = QStringLiteral("Test key"), .remove = true});
    entry.setSubject(QStringLiteral("DeepL"));
    EXPECT_EQ(entry.field()->accessibleName(), "DeepL API key");
    EXPECT_EQ(entry.revealButton()->accessibleName(), "Show DeepL key");
    EXPECT_EQ(entry.saveButton()->accessibleName(), "Save DeepL key");
    EXPECT_EQ(entry.testButton()->accessibleName(), "Test DeepL key");
    EXPECT_EQ(entry.removeButton()->accessibleName(), "Remove DeepL key");
    entry.setState({.revealed = true});
    EXPECT_EQ(entry.revealButton()->accessibleName(), "Hide DeepL key");
    // Another provider chosen on the page: the names follow.
    entry.setSubject(QStringLiteral("Groq"));
    EXPECT_EQ(entry.saveButton()->accessibleName(), "Save Groq key");
}

}  // namespace
