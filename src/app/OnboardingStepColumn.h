#pragma once

class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace quillorna {

// A setup step's title.
QLabel* onboardingStepTitle(const QString& text);
// A setup step's layout: `title` and the sentence under it, then whatever the step adds.
QVBoxLayout* makeOnboardingStepColumn(QWidget& step, QLabel* title, const QString& subtitle);

}  // namespace quillorna
