#pragma once

#include "platform/Published.h"

#include <QWidget>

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
// fire. All of this ends when it is hidden or destroyed. Draws nothing; its owner gives it
// a size and takes it away once a shortcut was recorded.
class HotkeyRecorderView : public QWidget
{
    Q_OBJECT

public:
    using OnRecord = std::function<void(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display)>;

    explicit HotkeyRecorderView(OnRecord onRecord, QWidget* parent = nullptr);
    HotkeyRecorderView(OnRecord onRecord, platform::KeyboardCapture& capture, QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    bool isRecording() const { return m_recording; }
    bool holdsKeyboard() const { return m_holdsKeyboard; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startRecording();
    void stopRecording();

    OnRecord m_onRecord;
    platform::KeyboardCapture& m_capture;
    bool m_recording = false;
    bool m_holdsKeyboard = false;
    platform::Subscription m_shortcutPause;
};

}  // namespace quillorna
