#pragma once

#include "platform/Published.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillorna {

class KeyEntryWidget;
class OnboardingViewModel;
class StatusBadge;

// The second step, for a cloud engine: the user pastes its API key, may test it, or
// skips. The key stays in the view model; the test runs there too, so it outlives this
// view, and nothing is stored before the setup finishes.
class OnboardingStep2Key : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingStep2Key(OnboardingViewModel& vm, QWidget* parent = nullptr);

    void testKey();
    void skip();
    bool isTesting() const { return m_isTesting; }

    QLineEdit* keyField() const;
    QPushButton* testButton() const;
    QPushButton* skipButton() const { return m_skip; }
    // Shown once a test has an outcome, unless a failure too long for the row stands under it.
    StatusBadge* badge() const { return m_badge; }
    // The whole failure message, shown under the row, in place of the badge, when the
    // message is too long for the row.
    QLabel* failureDetail() const { return m_failureDetail; }
    QString title() const;
    // Where the key is kept and where it goes: the sentence under the title.
    QString keyPromise() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showDetailIfCut();

    OnboardingViewModel& m_vm;
    bool m_isTesting = false;
    QLabel* m_title = nullptr;
    QLabel* m_promise = nullptr;
    KeyEntryWidget* m_entry = nullptr;
    StatusBadge* m_badge = nullptr;
    QLabel* m_failureDetail = nullptr;
    QPushButton* m_skip = nullptr;
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna
