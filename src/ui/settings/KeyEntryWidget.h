#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillorna {

class BusyButton;
class ResultLine;

// Key entry, the one way every settings page takes an API key: the masked field with
// Show, Save, Test and Remove, the mark of a stored key, the store's sentence when a save is
// refused and the outcome line of the last test. A page picks the parts it offers and binds
// them to its model: the widget draws the state it is given and forwards the user's input.
class KeyEntryWidget : public QWidget
{
    Q_OBJECT

public:
    struct Parts {
        QString saveText = QStringLiteral("Save");
        QString testText = QStringLiteral("Test");
        bool reveal = true;
        bool save = true;
        bool test = true;
        bool remove = false;
        bool storedMark = true;
        // Beside the stored mark ("Saved"); the mark alone without it.
        QString storedText;
        // Every button beside the field, rather than on a row of its own below it.
        bool oneRow = false;
        // The outcome line's colours, when the page draws success and failure in its own.
        std::optional<std::pair<QColor, QColor>> outcomeColors;
    };

    struct State {
        QString text;
        bool revealed = false;
        bool canSave = false;
        bool canTest = false;
        bool isTesting = false;
        bool stored = false;
        bool removable = false;
        std::optional<QString> failure;
        std::optional<QString> outcome;
        bool outcomeSucceeded = false;
    };

    explicit KeyEntryWidget(const Parts& parts, QWidget* parent = nullptr);

    void setPlaceholder(const QString& placeholder);
    // The service the key is for ("Deepgram"): every part is named for it ("Deepgram API key",
    // "Test Deepgram key"), so that a page with two keys reads as two, not as one twice.
    void setSubject(const QString& subject);
    // Leaves the field alone when it already holds the text, so the cursor stays.
    void setState(const State& state);

    // A part the page did not pick is null.
    QLineEdit* field() const { return m_field; }
    QPushButton* revealButton() const { return m_reveal; }
    QPushButton* saveButton() const { return m_save; }
    BusyButton* testButton() const { return m_test; }
    QPushButton* removeButton() const { return m_remove; }
    QWidget* storedMark() const { return m_stored; }
    QLabel* failureLabel() const { return m_failure; }
    ResultLine* resultLine() const { return m_result; }
    // The row of the buttons under the field, where a page adds what goes with them (a
    // badge, a way to skip); nothing when the buttons stand beside the field.
    QHBoxLayout* actionRow() const { return m_actions; }

signals:
    void edited(const QString& text);
    void revealToggled();
    void saveClicked();
    void testClicked();
    void removeClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void nameParts();
    void placeBesideField();

    QString m_subject;
    QString m_saveText;
    QString m_testText;
    QLineEdit* m_field;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_save = nullptr;
    BusyButton* m_test = nullptr;
    QPushButton* m_remove = nullptr;
    QWidget* m_stored = nullptr;
    QLabel* m_failure;
    ResultLine* m_result;
    QHBoxLayout* m_actions = nullptr;
    QBoxLayout* m_fieldLine = nullptr;
    QHBoxLayout* m_besideField = nullptr;
};

}  // namespace quillorna
