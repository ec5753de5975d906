#pragma once

#include "app/AppDelegate.h"
#include "app/StatusItem.h"
#include "app/StatusMenu.h"
#include "pipeline/DictationManager.h"
#include "pipeline/DictationStats.h"
#include "pipeline/LLMService.h"
#include "pipeline/LastDictationStore.h"
#include "pipeline/TranslationService.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/FakeClock.h"
#include "platform/scripted/InMemoryKeyStore.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedWorkspace.h"
#include "settings/AppSettings.h"
#include "settings/ThemeService.h"
#include "support/EventLoopWait.h"
#include "support/FakeDictationServices.h"
#include "support/FakeEngines.h"
#include "support/QtPrinters.h"
#include "support/ServiceReplies.h"
#include "ui/settings/KeychainProvider.h"

#include <QCoreApplication>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace app_test {

// Everything the delegate does to the outside world lands in one list, in order.
using EventList = QStringList;

class LoggingDesktopApplication : public platform::RecordingDesktopApplication
{
public:
    explicit LoggingDesktopApplication(EventList& events)
        : m_events(events)
    {
    }
    void setActivationPolicy(platform::ActivationPolicy policy) override
    {
        m_events << (policy == platform::ActivationPolicy::Regular ? "policy regular" : "policy accessory");
        RecordingDesktopApplication::setActivationPolicy(policy);
    }
    void setAppearance(std::optional<platform::ColorScheme> scheme) override
    {
        m_events << "theme applied";
        RecordingDesktopApplication::setAppearance(scheme);
    }

private:
    EventList& m_events;
};

class LoggingUpdater : public platform::RecordingUpdaterController
{
public:
    explicit LoggingUpdater(EventList& events)
        : m_events(events)
    {
    }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        m_events << QStringLiteral("automatic checks %1").arg(enabled ? "on" : "off");
        RecordingUpdaterController::setAutomaticallyChecksForUpdates(enabled);
    }
    void resetLastUpdateCheckDate() override
    {
        m_events << "last check date cleared";
        RecordingUpdaterController::resetLastUpdateCheckDate();
    }
    void checkForUpdatesInBackground() override
    {
        m_events << "background update check";
        RecordingUpdaterController::checkForUpdatesInBackground();
    }

private:
    EventList& m_events;
};

class LoggingClock : public platform::FakeClock
{
public:
    explicit LoggingClock(EventList& events)
        : m_events(events)
    {
    }
    platform::ScheduledWork schedule(
        platform::Milliseconds delay, QObject* receiver, std::function<void()> work) override
    {
        m_events << QStringLiteral("scheduled in %1 ms").arg(delay.count());
        return FakeClock::schedule(delay, receiver, std::move(work));
    }

private:
    EventList& m_events;
};

class FakeStatusItem : public quillorna::StatusItem
{
public:
    explicit FakeStatusItem(EventList& events)
        : m_events(events)
    {
    }
    bool isTrayAvailable() const override { return trayAvailable; }
    bool setSymbol(const QString& name) override
    {
        if (name != QLatin1String("waveform") && name != QLatin1String("waveform.badge.mic")) {
            return false;
        }
        if (name != symbol) {
            m_events << "icon " + name;
        }
        symbol = name;
        return true;
    }
    void showLetterFallback() override
    {
        m_events << "icon M";
        symbol = QStringLiteral("M");
    }
    void setMenu(QMenu* attached) override
    {
        m_events << "menu attached";
        menu = attached;
    }
    void show() override { m_events << "tray icon shown"; }

    bool trayAvailable = true;
    QString symbol;
    QMenu* menu = nullptr;

private:
    EventList& m_events;
};

// The onboarding decisions a test wants, with each call written down.
class TestAppDelegate : public quillorna::AppDelegate
{
public:
    TestAppDelegate(Services services, EventList& events)
        : AppDelegate(std::move(services))
        , m_events(events)
    {
    }

    bool existingUser = false;
    // The delegate's own existing-user test and setup window instead of the answers above.
    bool realOnboarding = false;

protected:
    bool isExistingUser() override
    {
        m_events << "existing-user test";
        return realOnboarding ? AppDelegate::isExistingUser() : existingUser;
    }
    void showOnboarding() override
    {
        m_events << "onboarding window";
        if (realOnboarding) {
            AppDelegate::showOnboarding();
        }
    }

private:
    EventList& m_events;
};

// An application delegate on fakes: in-memory settings, a fake clock, a recording tray
// item, and a dictation manager with a scripted built-in engine.
class AppDelegateFixture : public ::testing::Test
{
protected:
    AppDelegateFixture()
    {
        m_previousSink = platform::setLogSink([this](const QString& line) {
            logLines << line;
            events << line;
        });
    }
    ~AppDelegateFixture() override { platform::setLogSink(m_previousSink); }

    // Builds the delegate (after the test has set up the stored settings) and runs start-up.
    void launch()
    {
        settings = std::make_unique<quillorna::AppSettings>(defaults, updater, application);
        theme = std::make_unique<quillorna::ThemeService>(*settings, application);
        lastDictation = std::make_unique<quillorna::LastDictationStore>(
            defaults, clock, [] { return true; }, [this](const QString& text) { clipboard.append(text); });
        quillorna::AppDelegate::Services services {
            *settings,
            *theme,
            application,
            updater,
            *lastDictation,
            workspace,
            clock,
            [this] {
                events << "tray item made";
                auto item = std::make_unique<FakeStatusItem>(events);
                item->trayAvailable = trayAvailable;
                statusItem = item.get();
                return item;
            },
            [this] { return makeManager(); },
            [this](quillorna::ShortcutRegistration shortcut) {
                events << "settings window made";
                if (makeSettingsWindow) {
                    return makeSettingsWindow(std::move(shortcut));
                }
                auto window = std::make_unique<QWidget>();
                window->setWindowTitle(QStringLiteral("Quillorna Settings"));
                window->resize(750, 520);
                return window;
            },
            [this](const QString& text) {
                pasted << text;
                return pasteOutcome;
            },
            [this](std::function<void()> onDone) -> std::unique_ptr<QWidget> {
                if (!makeOnboardingWindow) {
                    return nullptr;
                }
                return makeOnboardingWindow(std::move(onDone));
            },
            keyServices,
            defaults,
            prepareSettingsWindow,
        };
        delegate = std::make_unique<TestAppDelegate>(std::move(services), events);
        delegate->existingUser = existingUser;
        delegate->realOnboarding = realOnboarding;
        events.clear();
        delegate->applicationDidFinishLaunching();
    }

    std::unique_ptr<quillorna::DictationManager> makeManager()
    {
        events << "dictation manager made";
        quillorna::DictationManager::Engines engines;
        auto engine = std::make_unique<testing_support::FakePlainEngine>(quillorna::STTEngineType::appleSpeech);
        appleSpeech = engine.get();
        engines.appleSpeech = std::move(engine);
        // The delegate and its manager keep one last dictation; the shortcut is the test's.
        return fakes.makeManager(
            *settings, std::move(engines), {.shortcut = managerShortcut, .lastDictation = lastDictation.get()});
    }

    // Runs every posted unit of work, including those that posted more.
    static void settle()
    {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // settle(), and also the work start-up left to pool threads (the keyring read) with
    // what it posts back.
    static void settleWithBackgroundWork()
    {
        settle();
        EXPECT_TRUE(testing_support::runEventLoopUntil([] { return platform::backgroundWorkInFlight() == 0; }));
        settle();
    }

    quillorna::StatusMenu& menu() const { return *delegate->statusMenu(); }
    QAction* menuItem(int index) const { return menu().actions().at(index); }

    // The stored last dictation, as a finished dictation leaves it.
    void recordLastDictation(const QString& text)
    {
        lastDictation->record(text);
        settle();
    }

    EventList events;
    QStringList logLines;
    platform::InMemoryUserDefaults defaults;
    LoggingUpdater updater {events};
    LoggingDesktopApplication application {events};
    LoggingClock clock {events};
    platform::ScriptedWorkspace workspace;
    std::unique_ptr<quillorna::AppSettings> settings;
    std::unique_ptr<quillorna::ThemeService> theme;
    std::unique_ptr<quillorna::LastDictationStore> lastDictation;
    // The manager's delivery, shortcut, profile source, overlay, language model and statistics.
    testing_support::FakeDictationServices fakes {defaults, clock};
    quillorna::DictationStats& stats = fakes.stats;
    testing_support::FakeTextDelivery& delivery = fakes.delivery;
    testing_support::FakeShortcut& shortcut = fakes.shortcut;
    testing_support::FakeLanguageModel& languageModel = fakes.languageModel;
    testing_support::FakeTranslator& translator = fakes.translator;
    // Keys in memory; every service they could be tested against refuses connections.
    platform::InMemoryKeyStore keys;
    QNetworkAccessManager network;
    quillorna::ServiceEndpoints endpoints = testing_support::localEndpoints(testing_support::refusingOrigin());
    quillorna::LLMService languageModels {defaults, keys, network, endpoints};
    quillorna::TranslationService translationService {keys, network, endpoints};
    quillorna::KeyServices keyServices {keys, languageModels, translationService, network, endpoints};
    std::unique_ptr<TestAppDelegate> delegate;

    // What launch() builds the delegate with.
    quillorna::DictationShortcut* managerShortcut = &shortcut;
    // Builds the settings window instead of a plain stand-in.
    std::function<std::unique_ptr<QWidget>(quillorna::ShortcutRegistration)> makeSettingsWindow;
    bool existingUser = false;
    bool realOnboarding = false;
    // The setup window the delegate shows when realOnboarding is set.
    std::function<std::unique_ptr<QWidget>(std::function<void()>)> makeOnboardingWindow;
    // Loads what the settings window needs while the program is idle; nothing by default.
    std::function<void(QObject*)> prepareSettingsWindow;
    bool trayAvailable = true;
    // What a paste gives: true when left on the clipboard, nothing without a window.
    std::optional<bool> pasteOutcome = false;

    FakeStatusItem* statusItem = nullptr;
    // The profile the manager's matcher finds.
    testing_support::FakeProfileSource* profiles = &fakes.profileSource;
    testing_support::FakePlainEngine* appleSpeech = nullptr;
    QStringList clipboard;
    QStringList pasted;

private:
    platform::LogSink m_previousSink;
};

}  // namespace app_test
