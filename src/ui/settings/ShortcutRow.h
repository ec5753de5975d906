#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quillorna {

// "Shortcut:" with the shortcut's chip and a flat button (Change or Cancel) at the right,
// as the Dictation page and the setup's shortcut step show it. Its owner says what to show.
class ShortcutRow : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutRow(QWidget* parent = nullptr);

    // What the chip shows while the recorder listens.
    static QString recordingPrompt() { return QStringLiteral("Press new shortcut..."); }

    // The shortcut with Change, or, while recording, the prompt in orange with Cancel.
    void showShortcut(const QString& shortcut, bool recording);

    QLabel* chip() const { return m_chip; }
    QPushButton* changeButton() const { return m_change; }

private:
    QLabel* m_chip = nullptr;
    QPushButton* m_change = nullptr;
    // What it shows, drawn again in the new colours after a switch of scheme.
    QString m_shortcut;
    bool m_recording = false;
};

}  // namespace quillorna
