#pragma once

#include "ui/settings/RunButton.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

namespace quillorna {

class BusySpinner;

// "Test" with a small turning indicator in front while its work runs; disabled then, and
// keeping the keyboard focus.
class BusyButton : public RunButton
{
    Q_OBJECT

public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const;

private:
    BusySpinner* m_spinner;
};

// A result line: a green check when it reports success, else a red cross, then the text,
// wrapped and whole.
class ResultLine : public QWidget
{
    Q_OBJECT

public:
    explicit ResultLine(QWidget* parent = nullptr);

    // The colours of success and failure, when a page draws them in its own.
    void setColors(const QColor& success, const QColor& failure);
    // Hidden without a text.
    void setResult(const std::optional<QString>& text, bool success);
    QString text() const;
    bool showsSuccess() const { return m_success; }
    QLabel* label() const { return m_text; }

private:
    QLabel* m_symbol;
    QLabel* m_text;
    bool m_success = false;
    QColor m_successColor;
    QColor m_failureColor;
};

}  // namespace quillorna
