#pragma once

#include "ui/settings/HotkeyRecorderView.h"

#include <QPointer>
#include <QWidget>

namespace platform {
class KeyboardCapture;
}

namespace quillorna {

// The place under a shortcut row where the recorder stands while its owner records. The
// recorder exists only then, 40 px high unless its owner says otherwise and as wide as the
// place: taking it away ends its key capture.
class HotkeyRecorderSlot : public QWidget
{
    Q_OBJECT

public:
    HotkeyRecorderSlot(
        HotkeyRecorderView::OnRecord onRecord, platform::KeyboardCapture& capture, QWidget* parent = nullptr);

    // Handed to each recorder the slot makes.
    void setOnRefuse(HotkeyRecorderView::OnRefuse onRefuse) { m_onRefuse = std::move(onRefuse); }
    void setOnCancel(HotkeyRecorderView::OnCancel onCancel) { m_onCancel = std::move(onCancel); }

    // For the recorders made from now on.
    void setRecorderHeight(int height) { m_recorderHeight = height; }
    // Where the keyboard goes when a recording ends with the recorder focused: the control
    // that started it (Change). Qt would hand it to the next control of the window, Back on
    // the setup, where the next Return goes back a step.
    void setFocusReturn(QWidget* control) { m_focusReturn = control; }
    void setRecording(bool recording);
    // The recorder while it is on screen, else nothing.
    HotkeyRecorderView* recorder() const { return m_recorder; }

private:
    HotkeyRecorderView::OnRecord m_onRecord;
    HotkeyRecorderView::OnRefuse m_onRefuse;
    HotkeyRecorderView::OnCancel m_onCancel;
    platform::KeyboardCapture& m_capture;
    HotkeyRecorderView* m_recorder = nullptr;
    QPointer<QWidget> m_focusReturn;
    int m_recorderHeight = 40;
};

}  // namespace quillorna
