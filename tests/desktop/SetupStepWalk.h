#pragma once

#include "app/OnboardingViewModel.h"
#include "app/OnboardingWindow.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

namespace testing_support {

// Brings the setup to `step` with its view built afresh, by way of another step when it is
// there already, and lets the new view settle. False when a view never comes.
[[nodiscard]] inline bool showSetupStep(quillorna::OnboardingWindow& setup, quillorna::OnboardingViewModel::Step step)
{
    using Step = quillorna::OnboardingViewModel::Step;
    constexpr int timeoutMs = 15000;
    quillorna::OnboardingViewModel& vm = setup.viewModel();
    const QPointer<QWidget> before = setup.stepView();
    vm.currentStep.assign(step == Step::engine ? Step::key : Step::engine);
    if (!QTest::qWaitFor([&] { return setup.stepView() != before; }, timeoutMs)) {
        return false;
    }
    const QPointer<QWidget> away = setup.stepView();
    vm.currentStep.assign(step);
    const bool shown
        = QTest::qWaitFor([&] { return setup.stepView() != away && setup.stepView() != nullptr; }, timeoutMs);
    QTest::qWait(50);
    return shown;
}

// The first control Tab reaches from the top of `step`, or nothing when none is shown.
[[nodiscard]] inline QWidget* firstTabStop(QWidget& step)
{
    QWidget* widget = &step;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible()) {
            return widget;
        }
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != &step);
    return nullptr;
}

}  // namespace testing_support
