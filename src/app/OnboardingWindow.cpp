#include "app/OnboardingWindow.h"

#include "app/OnboardingButtons.h"
#include "app/OnboardingStep1Engine.h"
#include "app/OnboardingStep2Key.h"
#include "app/OnboardingStep3Shortcut.h"
#include "app/OnboardingStep4Done.h"
#include "settings/Palette.h"
#include "ui/settings/SettingsStyle.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quillorna {
namespace {

using Step = OnboardingViewModel::Step;

// A hairline in a grey that reads on the light and the dark scheme alike.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("QFrame { color: rgba(128, 128, 140, 0.35); }"));
    return line;
}

}  // namespace

OnboardingWindow::OnboardingWindow(Services services, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_services(services)
    , m_onDone(std::move(onDone))
    , m_vm(services.settings, services.keys, services.shortcut.error)
{
    setWindowTitle(QStringLiteral("Set up Quillorna"));
    setFixedSize(fixedSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Set up Quillorna"));
    title->setFont(settingsFont(16, QFont::DemiBold));
    titles->addWidget(title);
    m_stepLabel = new QLabel;
    m_stepLabel->setFont(settingsFont(12));
    setSecondaryForeground(m_stepLabel);
    titles->addWidget(m_stepLabel);
    header->addLayout(titles);
    header->addStretch(1);
    m_progress = new QProgressBar;
    m_progress->setRange(0, int(OnboardingViewModel::allSteps.size()));
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(120);
    m_progress->setMaximumHeight(8);
    header->addWidget(m_progress);
    column->addLayout(header);
    column->addWidget(divider());

    m_stepArea = new QVBoxLayout;
    m_stepArea->setContentsMargins(28, 28, 28, 28);
    column->addLayout(m_stepArea, 1);
    column->addWidget(divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 20, 20, 20);
    m_back = new QPushButton(QStringLiteral("Back"));
    m_back->setAutoDefault(false);
    footer->addWidget(m_back);
    footer->addStretch(1);
    m_continue = new QPushButton(QStringLiteral("Continue \u2192"));
    makeProminent(*m_continue);
    footer->addWidget(m_continue);
    column->addLayout(footer);

    connect(m_back, &QPushButton::clicked, this, [this] { m_vm.back(); });
    connect(m_continue, &QPushButton::clicked, this, [this] { m_vm.next(); });
    // Observers run before a value is stored: the step is shown on the next turn.
    m_stepSubscription = m_vm.currentStep.subscribe(
        [this](Step) { QMetaObject::invokeMethod(this, &OnboardingWindow::showStep, Qt::QueuedConnection); });
    showStep();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

OnboardingWindow::~OnboardingWindow()
{
    // The window closes only after its own parts are gone. The step goes first, so what it
    // holds (a shortcut recording, say) ends with it instead of being taken for the user
    // turning to another window.
    delete m_stepView;
}

void OnboardingWindow::showStep()
{
    const Step step = m_vm.currentStep.value();
    const int number = int(step);
    m_stepLabel->setText(QStringLiteral("Step %1 of %2").arg(number).arg(OnboardingViewModel::allSteps.size()));
    m_progress->setValue(number);
    m_back->setVisible(step != Step::engine);
    m_continue->setVisible(step != Step::done);
    m_continue->setEnabled(true);

    // The old step may be the one whose button brought us here: it goes once that is over.
    if (m_stepView) {
        m_stepView->hide();
        m_stepView->deleteLater();
    }
    switch (step) {
    case Step::engine:
        m_stepView = new OnboardingStep1Engine(m_vm);
        break;
    case Step::key:
        m_stepView = new OnboardingStep2Key(m_vm);
        break;
    case Step::shortcut: {
        auto* shortcut = new OnboardingStep3Shortcut(
            m_vm, m_services.settings, m_services.notifications, m_services.keyboard, m_services.shortcut);
        // Continue waits for a shortcut that works.
        connect(shortcut, &OnboardingStep3Shortcut::shortcutWorksChanged, m_continue, &QPushButton::setEnabled);
        m_continue->setEnabled(shortcut->shortcutWorks());
        m_stepView = shortcut;
        break;
    }
    case Step::done:
        m_stepView = new OnboardingStep4Done(m_vm, m_services.settings, [this] { finishSetup(); });
        break;
    }
    m_stepArea->addWidget(m_stepView);
    // The keyboard lands where the step begins: in the key field, on Done, else on Continue.
    if (auto* key = qobject_cast<OnboardingStep2Key*>(m_stepView.data())) {
        key->keyField()->setFocus();
    } else if (auto* done = qobject_cast<OnboardingStep4Done*>(m_stepView.data())) {
        done->doneButton()->setFocus();
    } else {
        m_continue->setFocus();
    }
}

void OnboardingWindow::finishSetup()
{
    if (m_vm.isFinished()) {
        return;
    }
    QCoro::connect(m_vm.finish(), this, [this](bool finished) {
        if (finished && m_onDone) {
            m_onDone();
        }
    });
}

void OnboardingWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape does what the close button does: the documented way out that changes nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A focused button does what it says ("Back" goes back); from anywhere else (the key
    // field, a choice, a check box) Return continues, or finishes on the last step.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button != nullptr && button->isVisible()) {
        if (button->isEnabled()) {
            button->click();
        }
        return;
    }
    if (m_vm.currentStep.value() == Step::done) {
        finishSetup();
    } else if (m_continue->isEnabled()) {
        m_vm.next();
    }
}

void OnboardingWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(rect(), Palette::surfacePrimary());
}

}  // namespace quillorna
