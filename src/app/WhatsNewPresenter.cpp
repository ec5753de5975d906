#include "app/WhatsNewPresenter.h"

#include "app/WhatsNew.h"
#include "app/WhatsNewSheet.h"
#include "platform/Clock.h"
#include "settings/AppSettings.h"

namespace quillorna {
namespace {

constexpr platform::Milliseconds whatsNewDelay {300};

}  // namespace

WhatsNewPresenter::WhatsNewPresenter(
    AppSettings& settings, platform::Clock& clock, std::function<QWidget*()> settingsWindow, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_settingsWindow(std::move(settingsWindow))
{
}

void WhatsNewPresenter::schedule()
{
    // Scheduled at most once until it is dismissed: a second opening within the delay
    // must not stack a second sheet over the first.
    if (whatsNewWasSeen(m_settings.lastSeenMajorVersion()) || m_pending) {
        return;
    }
    m_pending = true;
    m_clock.schedule(whatsNewDelay, this, [this] { show(); });
}

void WhatsNewPresenter::show()
{
    QWidget* window = m_settingsWindow();
    if (!window || m_sheet) {
        return;
    }
    // Finishing onboarding in the meantime records the version too.
    if (whatsNewWasSeen(m_settings.lastSeenMajorVersion())) {
        m_pending = false;
        return;
    }
    auto* sheet = new WhatsNewSheet(window);
    sheet->onDismiss = [weak = QPointer<WhatsNewPresenter>(this)] {
        if (weak) {
            weak->dismiss();
        }
    };
    m_sheet = sheet;
    sheet->open();
}

WhatsNewSheet* WhatsNewPresenter::sheet() const
{
    return m_sheet.data();
}

void WhatsNewPresenter::dismiss()
{
    m_settings.setLastSeenMajorVersion(whatsNewVersion);
    if (m_sheet) {
        m_sheet->end();
    }
    m_sheet = nullptr;
    m_pending = false;
}

}  // namespace quillorna
