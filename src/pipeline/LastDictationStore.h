#pragma once

#include "settings/LastDictationPurger.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Clock;
class UserDefaults;
}  // namespace platform

namespace quillorna {

// What became of a dictation's text.
enum class DeliveryStatus { none, transcribed, delivered, copiedToClipboard, failed };

QString rawValue(DeliveryStatus status);
std::optional<DeliveryStatus> deliveryStatusFromRawValue(const QString& raw);

// The most recent dictation, so the user can paste, copy or read it again. Always kept in
// memory; written to the user defaults only while the user allows it, and a copy on disk
// is dropped at start-up once it is more than a day old.
class LastDictationStore : public QObject, public LastDictationPurger
{
    Q_OBJECT

public:
    // `retainOnDisk` reads the retention setting at the moment of each call.
    LastDictationStore(platform::UserDefaults& defaults, platform::Clock& clock, std::function<bool()> retainOnDisk,
        std::function<void(const QString&)> writeToClipboard);

    static LastDictationStore& shared();

    std::optional<QString> lastTranscribed() const { return m_lastTranscribed; }
    std::optional<QDateTime> lastTranscribedAt() const { return m_lastTranscribedAt; }
    DeliveryStatus lastDeliveryStatus() const { return m_lastDeliveryStatus; }

    // Each change runs on a later turn of the main event loop, in the order of the calls;
    // the retention setting is read when the call is made.
    void record(const QString& text);
    void updateStatus(DeliveryStatus status);
    void purgePersisted();
    void purgePersistedLastDictation() override { purgePersisted(); }

    bool hasContent() const;
    bool copyToClipboard();

    // A copy on disk older than this is dropped at start-up.
    static constexpr qint64 maximumAgeSeconds = 86400;

signals:
    void changed();

private:
    void load();
    void removePersisted();

    platform::UserDefaults& m_defaults;
    platform::Clock& m_clock;
    std::function<bool()> m_retainOnDisk;
    std::function<void(const QString&)> m_writeToClipboard;
    std::optional<QString> m_lastTranscribed;
    std::optional<QDateTime> m_lastTranscribedAt;
    DeliveryStatus m_lastDeliveryStatus = DeliveryStatus::none;
};

}  // namespace quillorna
