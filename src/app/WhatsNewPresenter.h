#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform {
class Clock;
}

namespace quillorna {

class AppSettings;
class WhatsNewSheet;

// The what's-new sheet over the settings window: scheduled a moment after the window opens
// while the user has not acknowledged this version, at most one at a time, and the
// version recorded when the user dismisses it.
class WhatsNewPresenter : public QObject
{
    Q_OBJECT

public:
    WhatsNewPresenter(AppSettings& settings, platform::Clock& clock, std::function<QWidget*()> settingsWindow,
        QObject* parent = nullptr);

    // After the settings window was brought to the front.
    void schedule();
    WhatsNewSheet* sheet() const;

private:
    void show();
    // Records this version as seen and closes the sheet.
    void dismiss();

    AppSettings& m_settings;
    platform::Clock& m_clock;
    std::function<QWidget*()> m_settingsWindow;
    QPointer<WhatsNewSheet> m_sheet;
    // From the moment a sheet is scheduled until it is dismissed, so that two openings
    // in quick succession never stack two sheets.
    bool m_pending = false;
};

}  // namespace quillorna
