#pragma once

#include <QMessageBox>

namespace quillorna {

// "Last Dictation" with the whole text, which scrolls when it is long, and the buttons
// "Copy to Clipboard" and "Close".
class LastDictationAlert : public QMessageBox
{
    Q_OBJECT

public:
    explicit LastDictationAlert(const QString& text, QWidget* parent = nullptr);

    QAbstractButton* copyButton() const { return m_copyButton; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    // Whether the alert was answered with "Copy to Clipboard".
    bool copyWasChosen() const { return clickedButton() == m_copyButton; }

private:
    QAbstractButton* m_copyButton = nullptr;
    QAbstractButton* m_closeButton = nullptr;
};

}  // namespace quillorna
