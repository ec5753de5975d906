#pragma once

#include "platform/Published.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quillorna {

class AppSettings;
class LastDictationStore;

// "Captured " and the capture time relative to now ("Captured 5 minutes ago", "Captured
// yesterday"); nothing without a capture time.
std::optional<QString> capturedText(const std::optional<QDateTime>& capturedAt, const QDateTime& now);

// The Privacy panel: whether the last dictation stays on disk between launches, and the
// stored dictation with a button that clears it. Follows both objects as they change.
class PrivacySettingsView : public QWidget
{
    Q_OBJECT

public:
    PrivacySettingsView(AppSettings& settings, LastDictationStore& lastDictation, std::function<QDateTime()> now,
        QWidget* parent = nullptr);
    ~PrivacySettingsView() override;

    QCheckBox* retainToggle() const { return m_retain; }
    // The stored-dictation row; hidden while the store holds nothing.
    QWidget* storedRow() const { return m_storedRow; }
    QLabel* capturedLabel() const { return m_captured; }
    QPushButton* clearButton() const { return m_clear; }

private:
    void refresh();

    AppSettings& m_settings;
    LastDictationStore& m_lastDictation;
    std::function<QDateTime()> m_now;
    QCheckBox* m_retain;
    QWidget* m_divider;
    QWidget* m_storedRow;
    QLabel* m_captured;
    QPushButton* m_clear;
    platform::Subscription m_retainSubscription;
};

}  // namespace quillorna
