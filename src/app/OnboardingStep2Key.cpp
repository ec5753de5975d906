#include "app/OnboardingStep2Key.h"

#include "app/OnboardingStepColumn.h"
#include "app/OnboardingViewModel.h"
#include "pipeline/EngineChoice.h"
#include "ui/settings/KeyEntryParts.h"
#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/QuietButton.h"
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
    auto* column = makeOnboardingStepColumn(*this, m_title, keyPromise());
    m_promise = qobject_cast<QLabel*>(column->itemAt(1)->widget());

    // The key stays in the view model until the setup finishes: the entry only tests it.
    m_entry = new KeyEntryWidget(
        {.testText = QStringLiteral("Test key"), .reveal = false, .save = false, .storedMark = false});
    m_entry->setPlaceholder(QStringLiteral("Paste API key here\u2026"));
    m_entry->field()->setFont(settingsMonospaceFont(12));
    column->addWidget(m_entry);

    QHBoxLayout* actions = m_entry->actionRow();
    actions->setSpacing(actionSpacing);
    m_badge = new StatusBadge(StatusBadge::Status::configured, QString());
    actions->addWidget(m_badge);
    actions->addStretch(1);
    m_skip = new QPushButton(QStringLiteral("Skip \u2014 I'll do this later"));
    makeQuiet(*m_skip);
    m_skip->setAutoDefault(false);
    QPalette dimmed = m_skip->palette();
    dimmed.setColor(QPalette::ButtonText, dimmed.color(QPalette::PlaceholderText));
    m_skip->setPalette(dimmed);
    actions->addWidget(m_skip);
    m_failureDetail = settingsLabel(QString(), settingsFont(11), nullptr);
    setTextColor(m_failureDetail, StatusBadge::color(StatusBadge::Status::error));
    m_failureDetail->hide();
    column->addWidget(m_failureDetail);
    column->addStretch(1);

    connect(m_entry, &KeyEntryWidget::edited, this, [this](const QString& text) { m_vm.enteredKey.assign(text); });
    connect(m_entry, &KeyEntryWidget::testClicked, this, &OnboardingStep2Key::testKey);
    connect(m_skip, &QPushButton::clicked, this, &OnboardingStep2Key::skip);

    // Observers run before a value is stored: the refresh waits for the next turn.
    const auto later
        = [this](const auto&) { QMetaObject::invokeMethod(this, &OnboardingStep2Key::refresh, Qt::QueuedConnection); };
    m_subscriptions.push_back(vm.enteredKey.subscribe(later));
    m_subscriptions.push_back(vm.keyTestResult.subscribe(later));
    m_subscriptions.push_back(vm.selectedEngine.subscribe(later));
    refresh();
}

QLineEdit* OnboardingStep2Key::keyField() const
{
    return m_entry->field();
}

QPushButton* OnboardingStep2Key::testButton() const
{
    return m_entry->testButton();
}

QString OnboardingStep2Key::keyPromise() const
{
    // A cloud key goes out with every request, so the step says where it goes, and only there.
    return QStringLiteral("Your key is kept in your desktop's keyring on this computer and is sent only to %1, "
                          "with each dictation.")
        .arg(m_vm.keyServiceName());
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
    m_vm.skipKey();
}

void OnboardingStep2Key::refresh()
{
    m_title->setText(title());
    m_entry->setSubject(m_vm.keyServiceName());
    m_promise->setText(keyPromise());
    // Blanks count as typed: their test reports that no key is there.
    m_entry->setState({
        .text = m_vm.enteredKey.value(),
        .canTest = !m_vm.enteredKey.value().isEmpty(),
        .isTesting = m_isTesting,
    });
    const KeyTestResult result = m_vm.keyTestResult.value();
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
    // The badge shares its row with the two buttons; what is left for it decides. A failure
    // too long for it stands under the row instead, once: not beside itself in the badge.
    const KeyTestResult result = m_vm.keyTestResult.value();
    const bool failed = result.kind == KeyTestResult::Kind::failed;
    // The buttons' hinted widths, which the row gives them: a step just built has its own
    // width before its row is laid out.
    const int room = width() - testButton()->sizeHint().width() - m_skip->sizeHint().width() - 2 * actionSpacing;
    const bool cut = failed && m_badge->sizeHint().width() > room;
    m_failureDetail->setText(failed ? result.message : QString());
    m_failureDetail->setVisible(cut);
    m_badge->setVisible(result.kind != KeyTestResult::Kind::idle && !cut);
}

void OnboardingStep2Key::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showDetailIfCut();
}

}  // namespace quillorna
