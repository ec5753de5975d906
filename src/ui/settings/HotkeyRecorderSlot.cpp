/*
 * Creates a recorder when recording starts and removes it when recording ends. The callbacks and
 * the height are handed over at creation, so they must be set before setRecording(true). Asking
 * for the state it is already in changes nothing.
 */
#include "ui/settings/HotkeyRecorderSlot.h"

#include <QVBoxLayout>

namespace quillorna {

HotkeyRecorderSlot::HotkeyRecorderSlot(
    HotkeyRecorderView::OnRecord onRecord, platform::KeyboardCapture& capture, QWidget* parent)
    : QWidget(parent)
    , m_onRecord(std::move(onRecord))
    , m_capture(capture)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HotkeyRecorderSlot::setRecording(bool recording)
{
    if (recording && !m_recorder) {
        m_recorder = new HotkeyRecorderView(m_onRecord, m_capture, this);
        m_recorder->setOnRefuse(m_onRefuse);
        m_recorder->setOnCancel(m_onCancel);
        m_recorder->setFixedHeight(m_recorderHeight);
        layout()->addWidget(m_recorder);
        m_recorder->show();
        m_recorder->setFocus();
    } else if (!recording && m_recorder) {
        // Asked before hiding, while the recorder can still be the focus widget. If the user has
        // moved elsewhere, the focus stays there.
        if (m_focusReturn && m_recorder->window()->focusWidget() == m_recorder) {
            m_focusReturn->setFocus(Qt::OtherFocusReason);
        }
        // It may be the recorder's own callback that ends the recording.
        m_recorder->hide();
        // Deletion waits for the event loop, since the recorder's code may still be running.
        m_recorder->deleteLater();
        m_recorder = nullptr;
    }
}

}  // namespace quillorna
