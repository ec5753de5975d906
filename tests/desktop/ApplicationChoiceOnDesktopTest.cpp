// Choosing a profile's application in each of the three ways a user can (the application
// menu's well-known entries, the running applications, the installed-applications browser)
// gives a rule that the profile matcher follows when that application's window is in front.

#include "DesktopFixture.h"

#include "pipeline/ProfileMatcher.h"
#include "platform/DesktopApplication.h"
#include "platform/InstalledApplications.h"
#include "platform/RunningApplication.h"
#include "platform/UpdaterController.h"
#include "platform/Workspace.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/AppGroupCard.h"
#include "ui/ai-profiles/AppRuleGroup.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using quillorna::DetectionRule;
using quillorna::Profile;
using testing_support::DesktopTest;

class ApplicationChoiceOnDesktopTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        ASSERT_TRUE(applications.isValid());
        Profile chosen;
        chosen.id = QUuid::createUuid();
        chosen.name = QStringLiteral("Chosen");
        chosen.detectionRules = {DetectionRule {QUuid::createUuid(), QString(), QString()}};
        Profile fallback;
        fallback.id = QUuid::createUuid();
        fallback.name = QStringLiteral("Default");
        settings.setProfiles({fallback, chosen});
        profileId = chosen.id;
    }

    void writeDesktopEntry(const QString& fileName, const QByteArray& body)
    {
        QFile file(applications.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + body);
    }

    // The card of the chosen profile's one application, as the Profiles page shows it; its
    // folder button lists the entries of this test's folder.
    std::unique_ptr<quillorna::AppGroupCard> makeCard()
    {
        const Profile& chosen = settings.profiles().at(1);
        auto card
            = std::make_unique<quillorna::AppGroupCard>(settings, profileId, quillorna::groupRulesByApp(chosen).first(),
                platform::Workspace::shared(), [this](QWidget*) -> std::optional<QString> {
                    offered = platform::installedApplications({applications.path()});
                    for (const platform::InstalledApplication& application : offered) {
                        if (application.name == browsedName) {
                            return application.identifier;
                        }
                    }
                    return std::nullopt;
                });
        card->resize(560, card->sizeHint().height());
        card->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        return card;
    }

    // Opens the application menu afresh and picks the row of that name; how many rows stand
    // for that application (by name, or by an identifier that names the same application).
    int chooseFromMenu(quillorna::AppGroupCard& card, const QString& name, const QString& identifier)
    {
        QComboBox* menu = card.applicationMenu();
        menu->showPopup();
        menu->hidePopup();
        int rows = 0;
        int row = -1;
        for (int index = 0; index < menu->count(); ++index) {
            const bool named = menu->itemText(index) == name;
            if (named || platform::isSameApplication(menu->itemData(index).toString(), identifier)) {
                ++rows;
                if (row < 0 || named) {
                    row = index;
                }
            }
        }
        if (row >= 0) {
            menu->setCurrentIndex(row);
            emit menu->activated(row);
        }
        return rows;
    }

    QString storedRule() const { return settings.profiles().at(1).detectionRules.first().appBundleIdentifier; }

    // Brings the window to the front; whether the matcher then chose the profile.
    bool chosenWhenInFront(const testing_support::TargetWindow& target)
    {
        quillorna::ProfileMatcher matcher(settings, platform::Workspace::shared());
        EXPECT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(target.windowId())}));
        const bool chosen = waitFor([&] {
            const auto front = platform::Workspace::shared().frontmostApplication();
            matcher.matchActiveProfile();
            const auto active = matcher.activeProfile();
            return front && front->windowHandle == target.windowId() && active && active->name == u"Chosen";
        });
        const auto active = matcher.activeProfile();
        EXPECT_TRUE(chosen) << "chosen: " << (active ? active->name.toStdString() : "none");
        return chosen;
    }

    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    QUuid profileId;
    QTemporaryDir applications;
    QString browsedName;
    QList<platform::InstalledApplication> offered;
};

TEST_F(ApplicationChoiceOnDesktopTest, AWellKnownApplicationOfTheMenuIsItsLinuxWindowClassAndShownOnce)
{
    // Chrome's windows are of class "Google-chrome"; one is running, so the menu knows it twice.
    auto chrome = startTarget(QStringLiteral("Google-chrome"), QStringLiteral("New Tab - Google Chrome"));
    ASSERT_TRUE(chrome);
    auto card = makeCard();
    EXPECT_EQ(chooseFromMenu(*card, QStringLiteral("Chrome"), QStringLiteral("Google-chrome")), 1);
    EXPECT_EQ(storedRule(), QStringLiteral("Google-chrome"));
    for (const char* absent : {"iMessage", "Safari", "Notes", "Mail", "Outlook", "Microsoft Teams", "WhatsApp"}) {
        EXPECT_EQ(card->applicationMenu()->findText(QString::fromUtf8(absent)), -1) << absent;
    }
    EXPECT_TRUE(chosenWhenInFront(*chrome));
}

TEST_F(ApplicationChoiceOnDesktopTest, ARunningApplicationOfTheMenuIsChosenByItsWindowClass)
{
    auto notes = startTarget(QStringLiteral("QuillornaNotes"), QStringLiteral("Shopping list"));
    ASSERT_TRUE(notes);
    auto card = makeCard();
    EXPECT_EQ(chooseFromMenu(*card, QStringLiteral("QuillornaNotes"), QStringLiteral("QuillornaNotes")), 1);
    EXPECT_EQ(storedRule(), QStringLiteral("QuillornaNotes"));
    EXPECT_TRUE(chosenWhenInFront(*notes));
}

TEST_F(ApplicationChoiceOnDesktopTest, AnApplicationOfTheBrowserMatchesItsWindowsWhateverTheCase)
{
    // No StartupWMClass: the desktop-file id is the identifier, and the program's windows
    // spell their class with a capital.
    writeDesktopEntry(QStringLiteral("display-im6.q16.desktop"), "Name=ImageMagick (display)\n");
    writeDesktopEntry(QStringLiteral("htop.desktop"), "Name=Htop\nTerminal=true\n");
    auto display = startTarget(QStringLiteral("Display-im6.q16"), QStringLiteral("ImageMagick: rose.png"));
    ASSERT_TRUE(display);
    ASSERT_EQ(
        platform::Workspace::shared().frontmostApplication()->bundleIdentifier, QStringLiteral("Display-im6.q16"));

    auto card = makeCard();
    browsedName = QStringLiteral("ImageMagick (display)");
    QTest::mouseClick(card->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !storedRule().isEmpty(); }));
    EXPECT_EQ(storedRule(), QStringLiteral("display-im6.q16")) << "the rule keeps the identifier as chosen";
    EXPECT_EQ(offered.size(), 1) << "a terminal program has no windows of its own to match";
    EXPECT_TRUE(chosenWhenInFront(*display));
    // The page hands the card its new grouping; its menu shows the rule's application once,
    // though its window spells it otherwise.
    card->setGroup(quillorna::groupRulesByApp(settings.profiles().at(1)).first());
    EXPECT_EQ(chooseFromMenu(*card, QStringLiteral("display-im6.q16"), QStringLiteral("display-im6.q16")), 1);
    EXPECT_EQ(storedRule(), QStringLiteral("display-im6.q16"));
}

}  // namespace
