#pragma once

#include "platform/Published.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {
class KeyboardCapture;
}

namespace quillorna {

// Records one shortcut. While it is shown, every key press of the program goes to it (an
// application-wide event filter takes key presses and shortcut overrides, so nothing else
// reacts), its window holds the desktop's keyboard (combinations grabbed by other programs,
// or by our own shortcut, reach it instead of firing) and the global shortcut does not
// fire. All of this ends when it is hidden or destroyed, and when the recording is
// cancelled: by Escape, by its window losing the focus or closing, or by no key for
// idleLimit. Draws nothing; its owner gives it a size and takes it away once a shortcut
// was recorded or the recording cancelled. A refused key is announced to a screen reader.
class HotkeyRecorderView : public QWidget
{
    Q_OBJECT

public:
    using OnRecord = std::function<void(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display)>;
    // A refused key, with the sentence that tells the user what to press instead.
    using OnRefuse = std::function<void(const QString& sentence)>;
    using OnCancel = std::function<void()>;

    // The whole desktop's keyboard is not held for longer without a key.
    static constexpr std::chrono::milliseconds idleLimit {std::chrono::seconds(20)};

    explicit HotkeyRecorderView(OnRecord onRecord, QWidget* parent = nullptr);
    HotkeyRecorderView(OnRecord onRecord, platform::KeyboardCapture& capture, QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    void setOnRefuse(OnRefuse onRefuse) { m_onRefuse = std::move(onRefuse); }
    void setOnCancel(OnCancel onCancel) { m_onCancel = std::move(onCancel); }
    void setIdleLimit(std::chrono::milliseconds limit);

    // What a screen reader says of it.
    static QString accessibleNameWhileRecording() { return QStringLiteral("Press the new shortcut"); }

    bool isRecording() const { return m_recording; }
    bool holdsKeyboard() const { return m_holdsKeyboard; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    // Ends the recording without a shortcut and tells the owner.
    void cancel(const QString& logLine);

    OnRecord m_onRecord;
    OnRefuse m_onRefuse;
    OnCancel m_onCancel;
    QTimer m_idle;
    platform::KeyboardCapture& m_capture;
    bool m_recording = false;
    bool m_holdsKeyboard = false;
    platform::Subscription m_shortcutPause;
};

}  // namespace quillorna
