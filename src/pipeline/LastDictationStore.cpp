/*
 * Remembers the last dictation and how its delivery went, in memory and, when retention is on, in
 * the user defaults. The constructor loads what an earlier run left, unless it is too old.
 * record() starts a new entry, updateStatus() then changes its status alone, and purgePersisted()
 * clears both copies. These three post their changes to the main thread and emit changed() there,
 * so a caller may not see the effect until after the call has returned.
 */
#include "pipeline/LastDictationStore.h"

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <array>

namespace quillorna {
namespace {

const QString textKey = QStringLiteral("lastDictation.text");
const QString dateKey = QStringLiteral("lastDictation.date");
const QString statusKey = QStringLiteral("lastDictation.status");

// The names are what the defaults hold, and both conversions below read this table, so a renamed
// entry would no longer be recognised in stored data.
constexpr std::array<std::pair<DeliveryStatus, const char*>, 5> statusNames = {{
    {DeliveryStatus::none, "none"},
    {DeliveryStatus::transcribed, "transcribed"},
    {DeliveryStatus::delivered, "delivered"},
    {DeliveryStatus::copiedToClipboard, "copiedToClipboard"},
    {DeliveryStatus::failed, "failed"},
}};

}  // namespace

QString rawValue(DeliveryStatus status)
{
    for (const auto& [value, name] : statusNames) {
        if (value == status) {
            return QString::fromLatin1(name);
        }
    }
    return QString();
}

std::optional<DeliveryStatus> deliveryStatusFromRawValue(const QString& raw)
{
    for (const auto& [value, name] : statusNames) {
        if (raw == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

LastDictationStore::LastDictationStore(platform::UserDefaults& defaults, platform::Clock& clock,
    std::function<bool()> retainOnDisk, std::function<void(const QString&)> writeToClipboard)
    : m_defaults(defaults)
    , m_clock(clock)
    , m_retainOnDisk(std::move(retainOnDisk))
    , m_writeToClipboard(std::move(writeToClipboard))
{
    load();
}

LastDictationStore& LastDictationStore::shared()
{
    static LastDictationStore store(
        platform::UserDefaults::standard(), platform::Clock::system(),
        [] { return AppSettings::shared().retainLastDictationOnDisk(); },
        [](const QString& text) { platform::Clipboard::shared().setText(text); });
    // Turning retention off must reach the copy on disk, so the settings learn who keeps it
    // as soon as the store exists.
    static const bool purgeConnected = [] {
        AppSettings::shared().setLastDictationPurger(&store);
        return true;
    }();
    Q_UNUSED(purgeConnected);
    return store;
}

void LastDictationStore::load()
{
    const std::optional<QString> text = m_defaults.string(textKey);
    const std::optional<QDateTime> storedAt = m_defaults.date(dateKey);
    // An entry past the age limit is erased from the defaults and the members keep their empty
    // state; one exactly at the limit is still loaded.
    if (storedAt && static_cast<double>(storedAt->msecsTo(m_clock.now())) / 1000.0 > maximumAgeSeconds) {
        removePersisted();
        return;
    }
    m_lastTranscribed = text;
    m_lastTranscribedAt = storedAt;
    if (const auto status = m_defaults.string(statusKey)) {
        // An unknown name falls back to none, so text and date stay usable without a readable
        // status.
        m_lastDeliveryStatus = deliveryStatusFromRawValue(*status).value_or(DeliveryStatus::none);
    }
}

void LastDictationStore::removePersisted()
{
    m_defaults.remove(textKey);
    m_defaults.remove(dateKey);
    m_defaults.remove(statusKey);
}

void LastDictationStore::record(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Blank input returns before anything is posted, so the previous dictation is kept and no
    // signal is sent.
    if (trimmed.isEmpty()) {
        return;
    }
    // Asked at the time of the call and carried along by value, as is the trimmed text, since the
    // posted work may run after the caller's string is gone.
    const bool retain = m_retainOnDisk();
    platform::postToMain(this, [this, trimmed, retain] {
        // One reading of the clock serves both copies, so memory and defaults agree on the date.
        const QDateTime now = m_clock.now();
        m_lastTranscribed = trimmed;
        m_lastTranscribedAt = now;
        m_lastDeliveryStatus = DeliveryStatus::transcribed;
        if (retain) {
            m_defaults.setString(textKey, trimmed);
            m_defaults.setDate(dateKey, now);
            m_defaults.setString(statusKey, rawValue(DeliveryStatus::transcribed));
        }
        emit changed();
    });
}

void LastDictationStore::updateStatus(DeliveryStatus status)
{
    const bool retain = m_retainOnDisk();
    platform::postToMain(this, [this, status, retain] {
        m_lastDeliveryStatus = status;
        if (retain) {
            m_defaults.setString(statusKey, rawValue(status));
        }
        emit changed();
    });
}

void LastDictationStore::purgePersisted()
{
    platform::postToMain(this, [this] {
        // The signal comes last, when the stored values and the members are both cleared, so a
        // listener finds no remnant of the entry.
        removePersisted();
        m_defaults.synchronize();
        m_lastTranscribed.reset();
        m_lastTranscribedAt.reset();
        m_lastDeliveryStatus = DeliveryStatus::none;
        emit changed();
    });
}

bool LastDictationStore::hasContent() const
{
    // A loaded text could be present yet empty, so presence alone does not count as content.
    return m_lastTranscribed && !m_lastTranscribed->isEmpty();
}

bool LastDictationStore::copyToClipboard()
{
    // The writer is tested as well because calling an empty std::function throws. True means that
    // the text was handed to the writer, which reports nothing back.
    if (!hasContent() || !m_writeToClipboard) {
        return false;
    }
    m_writeToClipboard(*m_lastTranscribed);
    return true;
}

}  // namespace quillorna
