// The System scheme as the desktop's platform theme gives it. qt6ct, with a dark and with a
// light colour scheme and a 12 pt font of its own, is chosen when a program starts, so each
// runs in a program of its own: the settings window and the setup take the scheme's colours
// whole (window, text, fields, selection), every text on them reads, and no text is drawn
// much smaller than the desktop's font.

#include "ColourFaults.h"
#include "DesktopFixture.h"
#include "PagesBuilt.h"
#include "SettingsTabWalk.h"
#include "SetupStepWalk.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>

#include <optional>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

// Set for a run under qt6ct: the colour scheme file it was given, which the test expects.
constexpr char schemeVariable[] = "QUILLORNA_TEST_DESKTOP_SCHEME";

// A qt6ct colour scheme file lists the colours of each group in the order of the palette's roles.
std::optional<QPalette> paletteOfSchemeFile(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    const QStringList active = file.value(QStringLiteral("ColorScheme/active_colors")).toStringList();
    if (active.size() != QPalette::NColorRoles) {
        return std::nullopt;
    }
    QPalette palette;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        palette.setColor(QPalette::Active, QPalette::ColorRole(role), QColor(active.at(role)));
    }
    return palette;
}

// The colours a user tells a scheme by, as the window has them.
QStringList paletteFaults(const QWidget& window, const QPalette& desktop)
{
    QStringList faults;
    for (const auto& [role, name] : {std::pair {QPalette::Window, "window"}, std::pair {QPalette::WindowText, "text"},
             std::pair {QPalette::Base, "field"}, std::pair {QPalette::Button, "button"},
             std::pair {QPalette::Highlight, "selection"}}) {
        const QColor shown = window.palette().color(QPalette::Active, role);
        const QColor wanted = desktop.color(QPalette::Active, role);
        if (shown.rgb() != wanted.rgb()) {
            faults << QStringLiteral("the %1 colour is %2, the desktop's %3").arg(name, shown.name(), wanted.name());
        }
    }
    return faults;
}

// A text drawn much smaller than the desktop's font: the designs' smallest caption is 10 of a
// body text of 13.
QStringList smallTextFaults(QWidget& window)
{
    const int desktopPixels = QFontInfo(QApplication::font()).pixelSize();
    QStringList faults;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        const int pixels = QFontInfo(label->font()).pixelSize();
        if (label->isVisibleTo(&window) && !label->text().isEmpty() && pixels * 4 < desktopPixels * 3) {
            faults << QStringLiteral("\"%1\" is %2 px beside the desktop's %3 px")
                          .arg(label->text().left(40))
                          .arg(pixels)
                          .arg(desktopPixels);
        }
    }
    return faults;
}

// The windows as the program shows them under whichever platform theme is in force.
class SystemSchemeUnderTheDesktopThemeOnDesktopTest : public testing_support::DesktopTest,
                                                      protected testing_support::WindowServices,
                                                      protected testing_support::WalkNotes
{
protected:
    // As the program does: the appearance is applied at start-up, before the event loop has
    // turned once (a platform theme finishes setting itself up on that first turn).
    static void SetUpTestSuite()
    {
        s_desktop = QApplication::palette();
        platform::DesktopApplication::shared().setAppearance(std::nullopt);
    }

    static QPalette desktopPalette()
    {
        const QString scheme = qEnvironmentVariable(schemeVariable);
        return scheme.isEmpty() ? s_desktop : paletteOfSchemeFile(scheme).value_or(QPalette());
    }

    static inline QPalette s_desktop;
};

TEST_F(SystemSchemeUnderTheDesktopThemeOnDesktopTest, SettingsAndSetupTakeTheDesktopPaletteWholeAndRead)
{
    const QString scheme = qEnvironmentVariable(schemeVariable);
    if (!scheme.isEmpty()) {
        ASSERT_TRUE(paletteOfSchemeFile(scheme)) << "unreadable scheme " << scheme.toStdString();
        // The program's control style lies over the desktop's own.
        const QStyle* style = QApplication::style();
        if (const auto* layered = qobject_cast<const QProxyStyle*>(style)) {
            style = layered->baseStyle();
        }
        ASSERT_EQ(style->name(), QStringLiteral("qt6ct-style")) << "qt6ct is not in force";
    }
    // The appearance is applied once more on a later turn, as the theme service does.
    QTest::qWait(50);
    platform::DesktopApplication::shared().setAppearance(std::nullopt);
    QTest::qWait(50);
    const QPalette desktop = desktopPalette();
    const QString run = QFileInfo(scheme).completeBaseName();
    {
        const testing_support::SettingsTabWalk walk(settings);
        QWidget* const window = &walk.window();
        ASSERT_NE(walk.view(), nullptr);
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            ASSERT_TRUE(walk.show(tab));
            const QString place = QStringLiteral("system-%1-%2").arg(run, testing_support::tabPlace(tab));
            shoot(*window).save(screenshotPath(place + QStringLiteral(".png")));
            note(place, paletteFaults(*window, desktop));
            note(place, testing_support::colourFaults(*window));
            note(place, smallTextFaults(*window));
        }
        // Measured in the pixels: the page stands on the desktop's window colour.
        const QImage picture = window->grab().toImage();
        const QColor page = testing_support::mostCommonColourIn(picture, picture.rect());
        EXPECT_EQ(page.name(), desktop.color(QPalette::Window).name());
    }
    quillorna::OnboardingWindow setup(
        {settings, services, notifications, platform::KeyboardCapture::shared(), {}}, [] {});
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    setup.viewModel().selectedEngine.assign(quillorna::STTEngineType::deepgram);
    for (const Step step : quillorna::OnboardingViewModel::allSteps) {
        ASSERT_TRUE(testing_support::showSetupStep(setup, step));
        const QString place = QStringLiteral("system-%1-setup-%2").arg(run).arg(int(step));
        shoot(setup).save(screenshotPath(place + QStringLiteral(".png")));
        note(place, paletteFaults(setup, desktop));
        note(place, testing_support::colourFaults(setup));
        note(place, smallTextFaults(setup));
    }
    expectNoFaults();
}

// The runs under qt6ct: its configuration and the colour scheme in a private configuration
// folder, the program on a desktop of its own.
class DesktopThemeOnDesktopTest : public testing_support::DesktopTest
{
protected:
    // The test above, run under qt6ct with its colour scheme `name`; its faults when it failed.
    void expectReadsUnderQt6ct(const QString& name)
    {
        const QString plugin
            = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so");
        const QString shipped = QStringLiteral("/usr/share/qt6ct/colors/%1.conf").arg(name);
        if (!QFile::exists(plugin) || !QFile::exists(shipped)) {
            GTEST_SKIP() << "qt6ct is not installed";
        }
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        const QString folder = config.filePath(QStringLiteral("qt6ct"));
        const QString scheme = folder + QStringLiteral("/colors/") + name + QStringLiteral(".conf");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/colors")));
        ASSERT_TRUE(QFile::copy(shipped, scheme));
        {
            QSettings qt6ct(folder + QStringLiteral("/qt6ct.conf"), QSettings::IniFormat);
            qt6ct.setValue(QStringLiteral("Appearance/style"), QStringLiteral("Fusion"));
            qt6ct.setValue(QStringLiteral("Appearance/custom_palette"), true);
            qt6ct.setValue(QStringLiteral("Appearance/color_scheme_path"), scheme);
            qt6ct.setValue(QStringLiteral("Fonts/general"), QFont(QStringLiteral("DejaVu Sans"), 12));
            qt6ct.sync();
            ASSERT_EQ(qt6ct.status(), QSettings::NoError);
        }

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
        environment.insert(QString::fromLatin1(schemeVariable), scheme);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=SystemSchemeUnderTheDesktopThemeOnDesktopTest.*")});
        ASSERT_TRUE(run.waitForStarted());
        const bool finished = run.waitForFinished(90'000);
        const QString output = QString::fromLocal8Bit(run.readAll());
        if (!finished) {
            run.kill();
            run.waitForFinished();
        }
        ASSERT_TRUE(finished) << "the run under qt6ct did not end:\n" << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
};

TEST_F(DesktopThemeOnDesktopTest, SystemFollowsQt6ctsDarkScheme)
{
    expectReadsUnderQt6ct(QStringLiteral("darker"));
}

TEST_F(DesktopThemeOnDesktopTest, SystemFollowsQt6ctsLightScheme)
{
    expectReadsUnderQt6ct(QStringLiteral("airy"));
}

}  // namespace
