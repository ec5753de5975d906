// The walking check as a screen reader and a user on another desktop meet the windows: every
// text reads in Light, Dark and System, System over a light and over a dark desktop palette,
// the tray menu among them; a choice of one among several reads as one, with the chosen one
// checked; no two controls a window offers share a name; every block of text is reached.

#include "ColourFaults.h"
#include "DesktopFixture.h"
#include "FocusVisibility.h"
#include "KeyboardWalk.h"
#include "PagesBuilt.h"
#include "SetupStepWalk.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingStep1Engine.h"
#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "app/StatusMenu.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "settings/Palette.h"
#include "support/Contrast.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/ModelDownloadRow.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/SidebarButton.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/StatusBadge.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

// A desktop's own palette, as a desktop theme gives it: the dimmed text at half the opacity
// of the text, as many desktops (and Qt's own default) make it.
QPalette desktopPalette(bool dark)
{
    const QColor window = dark ? QColor(0x31, 0x36, 0x3b) : QColor(0xef, 0xef, 0xef);
    const QColor text = dark ? QColor(0xfc, 0xfc, 0xfc) : QColor(0x00, 0x00, 0x00);
    QPalette palette(dark ? QColor(0x3b, 0x40, 0x45) : QColor(0xef, 0xef, 0xef), window);
    palette.setColor(QPalette::Base, dark ? QColor(0x23, 0x26, 0x29) : QColor(Qt::white));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    QColor dimmed = text;
    dimmed.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

struct SchemeCase {
    const char* name;
    std::optional<platform::ColorScheme> scheme;
    // For System: the desktop's palette it follows.
    std::optional<bool> darkDesktop;
};

constexpr SchemeCase everyScheme[] = {
    {"light", platform::ColorScheme::Light, std::nullopt},
    {"dark", platform::ColorScheme::Dark, std::nullopt},
    {"system-on-light-desktop", std::nullopt, false},
    {"system-on-dark-desktop", std::nullopt, true},
};

class SchemesAndScreenReaderWalkOnDesktopTest : public testing_support::DesktopTest,
                                                protected testing_support::WindowServices,
                                                protected testing_support::WalkNotes
{
protected:
    void TearDown() override
    {
        QApplication::setPalette(m_desktopBefore);
        platform::DesktopApplication::shared().setAppearance(std::nullopt);
    }

    // The desktop's palette set first, as a desktop theme would, then the appearance.
    static void applyScheme(const SchemeCase& scheme)
    {
        if (scheme.darkDesktop) {
            QApplication::setPalette(desktopPalette(*scheme.darkDesktop));
        }
        platform::DesktopApplication::shared().setAppearance(scheme.scheme);
        QTest::qWait(100);
    }

    // The setup window on private services; `held` says whether another program holds the
    // shortcut the setup chose.
    std::unique_ptr<quillorna::OnboardingWindow> openSetup(bool* held = nullptr)
    {
        auto setup = std::make_unique<quillorna::OnboardingWindow>(
            quillorna::OnboardingWindow::Services {settings, services, notifications,
                platform::KeyboardCapture::shared(),
                {[held] {
                     return held != nullptr && *held
                         ? std::optional(QStringLiteral("Another program already uses this key combination."))
                         : std::nullopt;
                 },
                    {}}},
            [] {});
        setup->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(setup.get()));
        return setup;
    }

    // The names of the controls Tab reaches in `window`, as a screen reader reads them.
    static QStringList reachableNames(QWidget& window)
    {
        QStringList names;
        QWidget* widget = &window;
        for (int guard = 0; guard < 1000; ++guard) {
            widget = widget->nextInFocusChain();
            if (widget == &window) {
                break;
            }
            if ((widget->focusPolicy() & Qt::TabFocus) == 0 || !widget->isVisibleTo(&window) || !widget->isEnabled()
                || widget->focusProxy() != nullptr) {
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            if (accessible != nullptr) {
                names << accessible->text(QAccessible::Name).simplified();
            }
        }
        return names;
    }

    // Two controls of one window named alike: a reader cannot tell what each acts on. Alike
    // only where they act on the same thing: the speech engines' and the post-processing's
    // OpenAI rows hold the one OpenAI key.
    static QStringList sharedNames(QWidget& window)
    {
        static const QStringList sameThing {
            QStringLiteral("Add OpenAI key"), QStringLiteral("Test OpenAI key"), QStringLiteral("Remove OpenAI key")};
        QStringList faults;
        const QStringList names = reachableNames(window);
        for (const QString& name : names) {
            if (!name.isEmpty() && names.count(name) > 1 && !sameThing.contains(name)) {
                faults << QStringLiteral("%1 controls are named \"%2\"").arg(names.count(name)).arg(name);
            }
        }
        faults.removeDuplicates();
        return faults;
    }

    // What the menu draws in `area`: the colour most of it has, and the colour that stands out
    // most from it (the text's own, where the text is drawn whole).
    static double drawnTextContrast(const QImage& picture, const QRect& area)
    {
        const QColor background = testing_support::mostCommonColourIn(picture, area);
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                best = std::max(best, testing_support::contrastRatio(QColor::fromRgb(picture.pixel(x, y)), background));
            }
        }
        return best;
    }

    const QPalette m_desktopBefore = QApplication::palette();
};

// The checks find what they are for: a red or orange text too light for its background, a
// badge whose label does not read on its tint, a filled button whose focus is a faint line.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, TheChecksFindColouredTextsAndFaintFocusOnFilledButtons)
{
    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* red = new QLabel(QStringLiteral("Could not register the shortcut"), &window);
    red->setStyleSheet(QStringLiteral("QLabel { color: #ff3b30; }"));
    auto* orange = new QLabel(QStringLiteral("Downloads are not used in this build"), &window);
    QPalette orangeText = orange->palette();
    orangeText.setColor(QPalette::WindowText, QColor(0xf0, 0x8a, 0x00));
    orange->setPalette(orangeText);
    auto* readable = new QLabel(QStringLiteral("Readable red"), &window);
    quillorna::setTextColor(readable, quillorna::standardColors::red());
    auto* faint = new QPushButton(QStringLiteral("Continue"), &window);
    faint->setStyleSheet(
        QStringLiteral("QPushButton { background: #7c4dff; color: white; border: 2px solid "
                       "transparent; padding: 4px 12px; } QPushButton:focus { border-color: #b194ff; }"));
    auto* ringed = new QPushButton(QStringLiteral("Done"), &window);
    ringed->setStyleSheet(QStringLiteral("QPushButton { background: #7c4dff; color: white; border: none; padding: "
                                         "4px 12px; }")
        + quillorna::filledButtonFocusRule(QStringLiteral("QPushButton"), QStringLiteral("2px 10px")));
    for (QWidget* widget : {static_cast<QWidget*>(red), static_cast<QWidget*>(orange), static_cast<QWidget*>(readable),
             static_cast<QWidget*>(faint), static_cast<QWidget*>(ringed)}) {
        column->addWidget(widget);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QString colours = testing_support::colourFaults(window).join('\n');
    EXPECT_TRUE(colours.contains(QStringLiteral("\"Could not register the shortcut\" in #ff3b30")))
        << colours.toStdString();
    EXPECT_TRUE(colours.contains(QStringLiteral("\"Downloads are not used in this build\" in #f08a00")))
        << colours.toStdString();
    EXPECT_FALSE(colours.contains(QStringLiteral("Readable red"))) << colours.toStdString();

    const QString keyboard = testing_support::keyboardWalkFaults(window, *faint).join('\n');
    EXPECT_TRUE(keyboard.contains(QStringLiteral("QPushButton \"Continue\" shows the focus on its filled face")))
        << keyboard.toStdString();
    EXPECT_FALSE(keyboard.contains(QStringLiteral("\"Done\""))) << keyboard.toStdString();
}

// The pieces every page shares, in the states that colour them (an error caption, a warning,
// the recording prompt, a badge of each kind, a key entry with Remove and a refusal, a
// download that failed), read in every scheme; and Remove keeps its red when the scheme
// switches in the open window.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, TheSharedPiecesReadInEverySchemeOverEitherDesktop)
{
    for (const SchemeCase& scheme : everyScheme) {
        applyScheme(scheme);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        QLabel* error = quillorna::settingsErrorCaption();
        error->setText(QStringLiteral("The shortcut could not be registered."));
        column->addWidget(error);
        for (const QColor& colour : {quillorna::standardColors::orange(), quillorna::standardColors::green(),
                 quillorna::standardColors::blue(), quillorna::Palette::statusWarning()}) {
            auto* label = new QLabel(QStringLiteral("A caption in %1").arg(colour.name()), &window);
            quillorna::setTextColor(label, colour);
            column->addWidget(label);
        }
        auto* shortcut = new quillorna::ShortcutRow(&window);
        column->addWidget(shortcut);
        shortcut->showShortcut(QString(), true);
        for (const auto status : {quillorna::StatusBadge::Status::configured, quillorna::StatusBadge::Status::unknown,
                 quillorna::StatusBadge::Status::error, quillorna::StatusBadge::Status::missing}) {
            column->addWidget(new quillorna::StatusBadge(status, QStringLiteral("Invalid key (HTTP 401)"), &window));
        }
        auto* entry = new quillorna::KeyEntryWidget({.remove = true}, &window);
        entry->setSubject(QStringLiteral("OpenAI"));
        entry->setState({.text = QStringLiteral("sk-typed"),
            .canSave = true,
            .stored = true,
            .removable = true,
            .failure = QStringLiteral("The keyring refused the key.")});
        column->addWidget(entry);
        auto* download = new quillorna::ModelDownloadRow(QStringLiteral("Small (466MB)"), QStringLiteral("Balanced"));
        download->setLook({.error = QStringLiteral("The model hub answered the download with HTTP 500.")});
        column->addWidget(download);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        const QString place = QStringLiteral("pieces-") + QString::fromLatin1(scheme.name);
        shoot(window).save(screenshotPath(QStringLiteral("%1.png").arg(place)));
        note(place, testing_support::colourFaults(window));

        // Switched in the open window to the other scheme: Remove is still red, and reads.
        const bool wasDark = window.palette().color(QPalette::Window).lightness() < 128;
        platform::DesktopApplication::shared().setAppearance(
            wasDark ? platform::ColorScheme::Light : platform::ColorScheme::Dark);
        QTest::qWait(200);
        const QColor removeText = entry->removeButton()->palette().color(QPalette::ButtonText);
        const bool red = removeText.hsvSaturation() > 50 && (removeText.hsvHue() < 15 || removeText.hsvHue() > 345);
        EXPECT_TRUE(red) << place.toStdString() << ": Remove in " << removeText.name().toStdString();
        note(place + QStringLiteral("-switched"), testing_support::colourFaults(window));
    }
    expectNoFaults();
}

// Every settings tab and every setup step in the System scheme, over a light and over a dark
// desktop palette, each page read to its end.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, EveryTabAndStepReadsInTheSystemSchemeOverEitherDesktop)
{
    for (const SchemeCase& scheme : everyScheme) {
        if (scheme.scheme) {
            continue;
        }
        applyScheme(scheme);
        const QString name = QString::fromLatin1(scheme.name);
        {
            const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
            window->show();
            window->resize(window->minimumSize());
            auto* view = window->findChild<quillorna::SettingsView*>();
            ASSERT_NE(view, nullptr);
            for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
                view->selectTab(tab);
                ASSERT_TRUE(testing_support::pagesBuilt(*window));
                const QString place = name + u'-' + testing_support::tabPlace(tab);
                shoot(*window).save(screenshotPath(QStringLiteral("walk-%1.png").arg(place)));
                testing_support::forEachScreenOf(
                    view->currentPage(), [&] { note(place, testing_support::colourFaults(*window)); });
            }
        }
        const auto setup = openSetup();
        setup->viewModel().selectedEngine.assign(quillorna::STTEngineType::deepgram);
        for (const Step step : quillorna::OnboardingViewModel::allSteps) {
            ASSERT_TRUE(testing_support::showSetupStep(*setup, step));
            const QString place = name + QStringLiteral("-setup-%1").arg(int(step) + 1);
            shoot(*setup).save(screenshotPath(QStringLiteral("walk-%1.png").arg(place)));
            note(place, testing_support::colourFaults(*setup));
        }
    }
    expectNoFaults();
}

// The tray menu's status line is information, not a control that cannot be used now: it reads
// 4.5:1 in every scheme, as every item that can be chosen does.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, TheTrayMenuReadsInEveryScheme)
{
    for (const SchemeCase& scheme : everyScheme) {
        applyScheme(scheme);
        quillorna::StatusMenu menu;
        menu.popup(QPoint(80, 80));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QTest::qWait(50);
        const QImage picture = menu.grab().toImage();
        const qreal scale = picture.devicePixelRatio();
        const QString place = QStringLiteral("tray-") + QString::fromLatin1(scheme.name);
        picture.save(screenshotPath(QStringLiteral("%1.png").arg(place)));
        const QList<QAction*> items = menu.actions();
        for (int index = 0; index < items.size(); ++index) {
            QAction* item = items.at(index);
            if (item->isSeparator() || (index > 0 && !item->isEnabled())) {
                continue;
            }
            const QRect area = menu.actionGeometry(item);
            const double ratio = drawnTextContrast(picture, QRect(area.topLeft() * scale, area.size() * scale));
            if (ratio < 4.5) {
                note(place, {QStringLiteral("\"%1\" reads %2:1").arg(item->text()).arg(ratio, 0, 'f', 1)});
            }
        }
        menu.close();
    }
    expectNoFaults();
}

// Each choice of one among several is exposed as one: the engines of the setup, the theme and
// the sidebar's tabs, each with the chosen one checked (selected, for a tab); no checkable push
// button reads as a check box.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, AChoiceOfOneReadsAsOneWithTheChosenChecked)
{
    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
    const auto expectChoice = [this](QWidget* widget, QAccessible::Role role, bool chosen, const QString& place,
                                  const QString& choiceName = QString()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        const QString what = place + QStringLiteral(" \"") + accessible->text(QAccessible::Name) + u'"';
        if (accessible->role() != role) {
            note(what, {QStringLiteral("reads as role %1, not %2").arg(accessible->role()).arg(role)});
        }
        // What the choice is about: the name of the group its options stand in.
        if (!choiceName.isEmpty()) {
            QAccessibleInterface* group = accessible->parent();
            while (group != nullptr && group->text(QAccessible::Name).isEmpty()) {
                group = group->parent();
            }
            const QString groupName = group != nullptr ? group->text(QAccessible::Name) : QString();
            if (groupName != choiceName) {
                note(
                    what, {QStringLiteral("stands in \"%1\", not in a group named \"%2\"").arg(groupName, choiceName)});
            }
        }
        const QAccessible::State state = accessible->state();
        if (!state.checkable || state.checked != chosen || (role == QAccessible::PageTab && state.selected != chosen)) {
            note(what, {QStringLiteral("reads as %1chosen").arg(state.checked ? QString() : QStringLiteral("not "))});
        }
    };

    settings.setAppearance(quillorna::AppearanceMode::dark);
    {
        const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
        window->show();
        auto* view = window->findChild<quillorna::SettingsView*>();
        ASSERT_NE(view, nullptr);
        view->selectTab(SettingsTab::dictation);
        ASSERT_TRUE(testing_support::pagesBuilt(*window));
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            expectChoice(view->sidebarButton(tab), QAccessible::PageTab, tab == SettingsTab::dictation, "sidebar");
        }
        int themes = 0;
        for (QPushButton* button : view->currentPage()->findChildren<QPushButton*>()) {
            if (button->text() == u"System" || button->text() == u"Light" || button->text() == u"Dark") {
                ++themes;
                expectChoice(button, QAccessible::RadioButton, button->text() == u"Dark", "theme", "Theme");
            }
        }
        EXPECT_EQ(themes, 3);
        // Any other checkable push button on a page: a check box to a reader only if it is one.
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            view->selectTab(tab);
            ASSERT_TRUE(testing_support::pagesBuilt(*window));
            for (QPushButton* button : view->currentPage()->findChildren<QPushButton*>()) {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
                if (button->isCheckable() && accessible != nullptr && accessible->role() == QAccessible::CheckBox) {
                    note(testing_support::tabPlace(tab),
                        {QStringLiteral("the push button \"%1\" reads as a check box").arg(button->text())});
                }
            }
        }
    }

    const auto setup = openSetup();
    setup->viewModel().selectedEngine.assign(quillorna::STTEngineType::deepgram);
    ASSERT_TRUE(testing_support::showSetupStep(*setup, Step::engine));
    auto* engines = qobject_cast<quillorna::OnboardingStep1Engine*>(setup->stepView());
    ASSERT_NE(engines, nullptr);
    for (quillorna::EngineOptionRow* row : engines->rows()) {
        expectChoice(row, QAccessible::RadioButton, row->engine() == quillorna::STTEngineType::deepgram, "engine",
            "Transcription engine");
    }
    expectNoFaults();
}

// No two controls a window offers share a name: seven "Add key" and two "Test" cannot be told
// apart by a reader. Each settings tab and each setup step is looked at.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, NoTwoControlsOfAWindowShareAName)
{
    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
    {
        const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
        window->show();
        window->resize(900, 700);
        auto* view = window->findChild<quillorna::SettingsView*>();
        ASSERT_NE(view, nullptr);
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            view->selectTab(tab);
            ASSERT_TRUE(testing_support::pagesBuilt(*window));
            note(testing_support::tabPlace(tab), sharedNames(*window));
        }
    }
    const auto setup = openSetup();
    setup->viewModel().selectedEngine.assign(quillorna::STTEngineType::deepgram);
    for (const Step step : quillorna::OnboardingViewModel::allSteps) {
        ASSERT_TRUE(testing_support::showSetupStep(*setup, step));
        note(QStringLiteral("setup-%1").arg(int(step) + 1), sharedNames(*setup));
    }
    expectNoFaults();
}

// The About tab is read whole by keyboard, in its order: after "Receive beta updates" come the
// releases, then the statistics, and only then the privacy card.
TEST_F(SchemesAndScreenReaderWalkOnDesktopTest, ReleaseHistoryAndStatsAreReachedInReadingOrder)
{
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();
    window->resize(750, 520);
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);
    view->selectTab(SettingsTab::about);
    ASSERT_TRUE(testing_support::pagesBuilt(*window));
    const QStringList names = reachableNames(*window);
    const auto at = [&names](const QString& start) {
        for (qsizetype index = 0; index < names.size(); ++index) {
            if (names.at(index).startsWith(start)) {
                return index;
            }
        }
        return qsizetype(-1);
    };
    const qsizetype beta = at(QStringLiteral("Receive beta updates"));
    const qsizetype release = at(QStringLiteral("Version "));
    const qsizetype stats = at(QStringLiteral("Dictations: "));
    const qsizetype privacy = at(QStringLiteral("Keep last dictation"));
    ASSERT_GE(beta, 0) << names.join(u'|').toStdString();
    EXPECT_EQ(release, beta + 1) << names.join(u'|').toStdString();
    EXPECT_GT(stats, release) << names.join(u'|').toStdString();
    EXPECT_GT(privacy, stats) << names.join(u'|').toStdString();
}

}  // namespace
