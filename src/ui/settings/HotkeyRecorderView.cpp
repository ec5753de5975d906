#include "ui/settings/HotkeyRecorderView.h"

#include "platform/KeyboardCapture.h"
#include "platform/Log.h"
#include "ui/settings/FocusHandOver.h"
#include "ui/settings/HotkeyRecording.h"
#include "ui/settings/KeyEventPress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace quillorna {
HotkeyRecorderView::HotkeyRecorderView(OnRecord onRecord, QWidget* parent)
    : HotkeyRecorderView(std::move(onRecord), platform::KeyboardCapture::shared(), parent)
{
}

HotkeyRecorderView::HotkeyRecorderView(OnRecord onRecord, platform::KeyboardCapture& capture, QWidget* parent)
    : QWidget(parent)
    , m_onRecord(std::move(onRecord))
    , m_capture(capture)
{
    setFocusPolicy(Qt::StrongFocus);
    // It holds the keyboard while it records: a screen reader says what it waits for.
    setAccessibleName(accessibleNameWhileRecording());
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleLimit);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        cancel(QStringLiteral("[Quillorna] Shortcut recorder: no key for %1 s; recording cancelled")
                   .arg(std::chrono::duration<double>(m_idle.intervalAsDuration()).count()));
    });
}

void HotkeyRecorderView::setIdleLimit(std::chrono::milliseconds limit)
{
    m_idle.setInterval(limit);
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    stopRecording();
}

void HotkeyRecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startRecording();
}

void HotkeyRecorderView::hideEvent(QHideEvent* event)
{
    stopRecording();
    QWidget::hideEvent(event);
}

void HotkeyRecorderView::startRecording()
{
    if (m_recording) {
        return;
    }
    m_recording = true;
    qApp->installEventFilter(this);
    m_idle.start();
    m_shortcutPause = platform::shortcutRecording::begin();
    const std::optional<QString> refused = m_capture.grab(window()->winId());
    m_holdsKeyboard = !refused;
    if (refused) {
        platform::logLine(QStringLiteral("[Quillorna] Shortcut recorder: keyboard grab refused (") + *refused
            + QStringLiteral("); recording only the keys this program receives"));
    }
    setFocus(Qt::OtherFocusReason);
}

void HotkeyRecorderView::stopRecording()
{
    if (!m_recording) {
        return;
    }
    m_recording = false;
    m_idle.stop();
    qApp->removeEventFilter(this);
    m_shortcutPause.cancel();
    if (m_holdsKeyboard) {
        m_capture.release();
        m_holdsKeyboard = false;
    }
}

void HotkeyRecorderView::cancel(const QString& logLine)
{
    if (!m_recording) {
        return;
    }
    platform::logLine(logLine);
    stopRecording();
    if (m_onCancel) {
        // The owner usually takes the recorder away here: nothing after it.
        const OnCancel onCancel = m_onCancel;
        onCancel();
    }
}

bool HotkeyRecorderView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The keyboard of the whole desktop is no longer held once the user turned to another
    // window, or closed this one.
    if (watched == window() && (type == QEvent::WindowDeactivate || type == QEvent::Close)) {
        cancel(type == QEvent::Close
                ? QStringLiteral("[Quillorna] Shortcut recorder: window closed; recording cancelled")
                : QStringLiteral("[Quillorna] Shortcut recorder: window lost the focus; recording "
                                 "cancelled"));
        return false;
    }
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyRelease) {
        // Accepting the override keeps menus and shortcuts from acting on the key.
        event->accept();
        return true;
    }
    if (type != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    m_idle.start();
    if (key->isAutoRepeat()) {
        return true;
    }
    const HotkeyPressDecision decision = decideHotkeyPress(keyEventPress(*key, m_capture));
    if (decision.kind == HotkeyPressDecision::Kind::refuse) {
        platform::logLine(decision.logLine);
        // The owner shows the sentence; a reader hears it on the recorder it is on.
        announce(*this, decision.sentence);
        if (m_onRefuse) {
            m_onRefuse(decision.sentence);
        }
    } else if (decision.kind == HotkeyPressDecision::Kind::cancel) {
        cancel(decision.logLine);
    } else if (decision.kind == HotkeyPressDecision::Kind::accept && m_onRecord) {
        // The owner usually takes the recorder away in the callback: nothing after it.
        const OnRecord onRecord = m_onRecord;
        const RecordedShortcut shortcut = *decision.shortcut;
        onRecord(shortcut.keyCode, shortcut.modifiers, shortcut.display);
    }
    return true;
}

}  // namespace quillorna
