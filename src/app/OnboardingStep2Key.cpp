#include "app/OnboardingStep2Key.h"

#include "app/OnboardingStepColumn.h"
#include "app/OnboardingViewModel.h"
#include "pipeline/EngineChoice.h"
#include "ui/settings/BusySpinner.h"
#include "ui/settings/KeyField.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StatusBadge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillorna {

using KeyTestResult = OnboardingViewModel::KeyTestResult;

namespace {
constexpr int actionSpacing = 12;
}

OnboardingStep2Key::OnboardingStep2Key(OnboardingViewModel& vm, QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
{
    m_title = onboardingStepTitle(title());
    auto* column = makeOnboardingStepColumn(*this, m_title,
        QStringLiteral("Your key is stored securely in your desktop's keyring and never leaves your device."));

    m_field = new QLineEdit;
    m_field->setEchoMode(QLineEdit::Password);
    takeKeysWhole(m_field);
    m_field->setPlaceholderText(QStringLiteral("Paste API key here\u2026"));
    m_field->setFont(settingsMonospaceFont(12));
    m_field->setText(vm.enteredKey.value());
    column->addWidget(m_field);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(actionSpacing);
    m_test = new QPushButton;
    auto* testLabel = new QHBoxLayout(m_test);
    testLabel->setContentsMargins(10, 0, 10, 0);
    testLabel->setSpacing(6);
    m_spinner = new BusySpinner(12);
    testLabel->addWidget(m_spinner);
    auto* testText = new QLabel(QStringLiteral("Test key"));
    testText->setAttribute(Qt::WA_TransparentForMouseEvents);
    testLabel->addWidget(testText);
    m_test->setAccessibleName(QStringLiteral("Test key"));
    m_test->setAutoDefault(false);
    actions->addWidget(m_test);
    m_badge = new StatusBadge(StatusBadge::Status::configured, QString());
    actions->addWidget(m_badge);
    actions->addStretch(1);
    m_skip = new QPushButton(QStringLiteral("Skip \u2014 I'll do this later"));
    m_skip->setFlat(true);
    m_skip->setAutoDefault(false);
    QPalette dimmed = m_skip->palette();
    dimmed.setColor(QPalette::ButtonText, dimmed.color(QPalette::PlaceholderText));
    m_skip->setPalette(dimmed);
    actions->addWidget(m_skip);
    column->addLayout(actions);
    m_failureDetail = settingsLabel(QString(), settingsFont(11), nullptr);
    setTextColor(m_failureDetail, StatusBadge::color(StatusBadge::Status::error));
    m_failureDetail->hide();
    column->addWidget(m_failureDetail);
    column->addStretch(1);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_vm.enteredKey.assign(text); });
    connect(m_test, &QPushButton::clicked, this, &OnboardingStep2Key::testKey);
    connect(m_skip, &QPushButton::clicked, this, &OnboardingStep2Key::skip);

    // Observers run before a value is stored: the refresh waits for the next turn.
    const auto later
        = [this](const auto&) { QMetaObject::invokeMethod(this, &OnboardingStep2Key::refresh, Qt::QueuedConnection); };
    m_subscriptions.push_back(vm.enteredKey.subscribe(later));
    m_subscriptions.push_back(vm.keyTestResult.subscribe(later));
    m_subscriptions.push_back(vm.selectedEngine.subscribe(later));
    refresh();
}

QString OnboardingStep2Key::title() const
{
    return QStringLiteral("Add your ") + displayName(m_vm.selectedEngine.value()) + QStringLiteral(" API key");
}

void OnboardingStep2Key::testKey()
{
    if (m_isTesting || m_vm.enteredKey.value().isEmpty()) {
        return;
    }
    m_isTesting = true;
    refresh();
    // The view model sets the outcome; this view only learns that its test ended, when it
    // is still there.
    QCoro::connect(m_vm.testKey(), this, [this] {
        m_isTesting = false;
        refresh();
    });
}

void OnboardingStep2Key::skip()
{
    m_vm.enteredKey.assign(QString());
    m_vm.next();
}

void OnboardingStep2Key::refresh()
{
    m_title->setText(title());
    if (m_field->text() != m_vm.enteredKey.value()) {
        m_field->setText(m_vm.enteredKey.value());
    }
    // Blanks count as typed: their test reports that no key is there.
    m_test->setEnabled(!m_vm.enteredKey.value().isEmpty() && !m_isTesting);
    m_spinner->setSpinning(m_isTesting);
    m_spinner->setVisible(m_isTesting);
    m_test->setMinimumWidth(m_test->layout()->sizeHint().width());
    const KeyTestResult result = m_vm.keyTestResult.value();
    m_badge->setVisible(result.kind != KeyTestResult::Kind::idle);
    if (result.kind == KeyTestResult::Kind::ok) {
        m_badge->setStatus(StatusBadge::Status::configured);
        m_badge->setLabel(QStringLiteral("Key works"));
    } else if (result.kind == KeyTestResult::Kind::failed) {
        m_badge->setStatus(StatusBadge::Status::error);
        m_badge->setLabel(result.message);
    }
    showDetailIfCut();
}

void OnboardingStep2Key::showDetailIfCut()
{
    // The badge shares its row with the two buttons; what is left for it decides.
    const KeyTestResult result = m_vm.keyTestResult.value();
    const bool failed = result.kind == KeyTestResult::Kind::failed;
    const int room = width() - m_test->width() - m_skip->width() - 2 * actionSpacing;
    m_failureDetail->setText(failed ? result.message : QString());
    m_failureDetail->setVisible(failed && m_badge->sizeHint().width() > room);
}

void OnboardingStep2Key::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showDetailIfCut();
}

}  // namespace quillorna
