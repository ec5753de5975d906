#pragma once

#include <QPushButton>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace quillorna {

class BusySpinner;

// A key field that hides its text until "Show" is pressed, with the "Show"/"Hide" button
// behind it. The field reports only the user's edits.
class KeyEntryRow : public QWidget
{
    Q_OBJECT

public:
    explicit KeyEntryRow(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* revealButton() const { return m_reveal; }

    // Leaves the field alone when it already holds the text, so the cursor stays.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder);
    void setRevealed(bool revealed);

signals:
    void edited(const QString& text);
    void revealToggled();

private:
    QLineEdit* m_field;
    QPushButton* m_reveal;
};

// "Test" with a small turning indicator in front while its work runs; disabled then.
class BusyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit BusyButton(const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const;

private:
    BusySpinner* m_spinner;
};

// A result line: a green check when it reports success, else a red cross, then the text.
class ResultLine : public QWidget
{
    Q_OBJECT

public:
    explicit ResultLine(QWidget* parent = nullptr);

    // Hidden without a text.
    void setResult(const std::optional<QString>& text, bool success);
    QString text() const;
    bool showsSuccess() const { return m_success; }

private:
    QLabel* m_symbol;
    QLabel* m_text;
    bool m_success = false;
};

// The check mark and "Saved" after a key was stored.
QWidget* savedMark(QWidget* parent);
// A borderless red button ("Remove").
QPushButton* destructiveButton(const QString& text, QWidget* parent);
// A label for a refused save: the store's sentence in red, wrapped.
QLabel* failureLabel(QWidget* parent);
// Shows `text` in a wrapping label, or hides the label without one. The text goes in
// before the label is shown, so the layout makes room for all of its lines.
void showText(QLabel& label, const std::optional<QString>& text);
// One numbered step of a list: the symbol ("1.circle", ...) and its rich text, dimmed.
QWidget* numberedStep(const QString& symbolName, const QString& richText, QWidget* parent);
// A dimmed caption whose links open in the browser.
QLabel* linkLabel(QWidget* parent);
// A symbol from the symbol table as a label, in the given colour.
QLabel* symbolLabel(const QString& symbolName, int size, const QColor& color, QWidget* parent);

}  // namespace quillorna
