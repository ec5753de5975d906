// The engine page when the colour scheme switches while it is open: what it coloured from
// the palette once follows the new scheme at once.

#include "EngineSettingsPageFixture.h"
#include "ui/ThemeSwitch.h"

#include "settings/EngineChoices.h"

#include <QLabel>

namespace {

class EngineThemeSwitchTest : public ui_test::EngineSettingsPageFixture
{
};

TEST_F(EngineThemeSwitchTest, TheBadgesAndTheComparisonSymbolsFollowASchemeSwitch)
{
    settings->setSelectedEngine(quillorna::STTEngineType::appleSpeech);
    const auto page = makePage();
    const ui_test::DarkSchemeWhileAlive dark;
    QCoreApplication::processEvents();

    const QColor dimmed = QApplication::palette().color(QPalette::PlaceholderText);
    int inactive = 0;
    for (const quillorna::STTEngineType engine : quillorna::allCases<quillorna::STTEngineType>()) {
        QLabel* badge = page->badge(engine);
        if (badge == nullptr || badge->text() != QStringLiteral("Profile-override only")) {
            continue;
        }
        ++inactive;
        EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("color: ") + dimmed.name()))
            << badge->styleSheet().toStdString();
    }
    EXPECT_GT(inactive, 0);

    // The first engine's symbol is drawn in the text colour.
    const QColor text = QApplication::palette().color(QPalette::Text);
    bool found = false;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull() && ui_test::nearlyEqual(testing_support::symbolColour(label->pixmap()), text)) {
            found = true;
        }
    }
    EXPECT_TRUE(found) << "no symbol in the new text colour";
}

}  // namespace
