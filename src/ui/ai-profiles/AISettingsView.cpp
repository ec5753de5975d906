/*
 * Builds the AI page as a column of cards and keeps it in step with its model. Controls write to
 * the model, the model emits changed(), and refresh() then sets each section from the model's
 * getters, so the widgets hold no state of their own that counts. The constructor has to create
 * every section before the first refresh(), which uses them without checking for null. The
 * subclass at the end is the same page on the shared key services.
 */
#include "ui/ai-profiles/AISettingsView.h"

#include "settings/AppSettings.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/DeepLKeySection.h"
#include "ui/ai-profiles/LanguageModelSections.h"
#include "ui/ai-profiles/PageControls.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/ai-profiles/VocabularyCard.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/ReadingOrder.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/WheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int pageInset = 24;
constexpr int sectionSpacing = 20;

const char* const stopWaitExplanation
    = "Maximum time to wait for the translation model's authoritative \"done\" signal before falling back to the "
      "partial transcript. Quillorna exits as soon as the model says it's done — this is just the safety cap for "
      "stalls. Default 8s. Only affects the per-profile native translation engine.";

}  // namespace

AISettingsView::AISettingsView(const KeyServices& services, AppSettings& settings, QWidget* parent)
    : QScrollArea(parent)
    , m_model(new AISettingsModel(services, settings, this))
{
    // The content takes the width of the viewport, so wrapping text reflows and no horizontal bar
    // is needed.
    setWidgetResizable(true);
    guardWheel(this);
    keepFocusInView(this);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(pageInset, pageInset, pageInset, pageInset);
    stack->setSpacing(sectionSpacing);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(pageLabel(QStringLiteral("AI Post-Processing"), PageText::title, TextTone::primary, content));
    header->addWidget(
        wrappingLabel(QStringLiteral("Configure the LLM provider for text cleanup, translation, and tone adjustment."),
            PageText::callout, TextTone::secondary, content));
    stack->addLayout(header);

    m_provider = new ProviderSection(*m_model, content);
    stack->addWidget(new SettingsCard(m_provider, content));

    // Both sections share one card. refresh() shows one of them, depending on whether the provider
    // takes a key, so the card itself stays in place when the provider changes.
    auto* keyOrSetup = new QWidget(content);
    QVBoxLayout* keyOrSetupLayout = pageColumn(keyOrSetup, 0);
    // The namespace is spelled out because the class has a getter of the same name, which would
    // otherwise hide the free function.
    m_localSetup = quillorna::localSetupSection(keyOrSetup);
    m_apiKey = new ApiKeySection(*m_model, keyOrSetup);
    keyOrSetupLayout->addWidget(m_localSetup);
    keyOrSetupLayout->addWidget(m_apiKey);
    stack->addWidget(new SettingsCard(keyOrSetup, content));

    m_modelSection = new ModelSection(*m_model, content);
    stack->addWidget(new SettingsCard(m_modelSection, content));

    m_connectionTest = new ConnectionTestSection(*m_model, content);
    stack->addWidget(new SettingsCard(m_connectionTest, content));

    stack->addWidget(new SettingsCard(buildStopWaitSection(content), content));

    // Works on the settings directly instead of through the model, which is why refresh() leaves
    // it out.
    m_vocabulary = new VocabularyCard(settings, content);
    stack->addWidget(m_vocabulary);

    m_deepL = new DeepLKeySection(*m_model, content);
    stack->addWidget(m_deepL);

    stack->addWidget(new SettingsCard(buildHowItWorks(content), content));
    stack->addStretch(1);
    setWidget(content);

    // Connected before the keys are asked for, so that no answer is missed. The direct refresh()
    // below gives the page its first content without waiting for one.
    connect(m_model, &AISettingsModel::changed, this, &AISettingsView::refresh);
    m_model->loadStoredKeys();
    m_model->refreshInstalledModels();
    refresh();
}

QWidget* AISettingsView::buildStopWaitSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = pageColumn(section, 10);

    auto* header = new QHBoxLayout;
    header->addWidget(
        pageLabel(QStringLiteral("Translate Stop Max Wait"), PageText::headline, TextTone::primary, section));
    header->addStretch(1);
    m_stopWaitValue = new QLabel(section);
    m_stopWaitValue->setFont(settingsMonospaceFont(13));
    setSecondaryForeground(m_stopWaitValue);
    header->addWidget(m_stopWaitValue);
    layout->addLayout(header);

    auto* sliderRow = new QHBoxLayout;
    // The end labels are fixed text for the slider's limits, 6 / 2 = 3 s and 24 / 2 = 12 s; they
    // have to change along with the step constants.
    sliderRow->addWidget(pageLabel(QStringLiteral("3s"), PageText::caption2, TextTone::secondary, section));
    m_stopWaitSlider = new QSlider(Qt::Horizontal, section);
    m_stopWaitSlider->setAccessibleName(QStringLiteral("Translate stop max wait"));
    m_stopWaitSlider->setRange(AISettingsModel::minimumStopWaitStep, AISettingsModel::maximumStopWaitStep);
    m_stopWaitSlider->setSingleStep(1);
    // A page step of 2 moves the wait by a whole second, a single step by half of one.
    m_stopWaitSlider->setPageStep(2);
    sliderRow->addWidget(m_stopWaitSlider, 1);
    sliderRow->addWidget(pageLabel(QStringLiteral("12s"), PageText::caption2, TextTone::secondary, section));
    layout->addLayout(sliderRow);

    layout->addWidget(
        wrappingLabel(QString::fromUtf8(stopWaitExplanation), PageText::caption, TextTone::tertiary, section));

    // Connected only after the range is set: a new slider stands at 0, so setRange() moves it to 6
    // and signals that. Connected earlier, building the page would overwrite the user's wait with
    // 3 s.
    connect(m_stopWaitSlider, &QSlider::valueChanged, this, [this](int step) { m_model->setStopWaitStep(step); });
    return section;
}

QWidget* AISettingsView::buildHowItWorks(QWidget* parent)
{
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = pageColumn(section, 8);
    layout->addWidget(pageLabel(QStringLiteral("How It Works"), PageText::headline, TextTone::primary, section));
    auto* steps = new QVBoxLayout;
    steps->setSpacing(6);
    steps->addWidget(numberedStep(QStringLiteral("1.circle"),
        QStringLiteral("Speech is transcribed by your selected engine").toHtmlEscaped(), section));
    // Starts empty because the text names the current provider; refresh() fills it in.
    QWidget* providerStep = numberedStep(QStringLiteral("2.circle"), QString(), section);
    // Found by object name, so the label made by numberedStep() must keep the name "stepText".
    // Without a match this is null, and refresh() would crash on it.
    m_howItWorksStep = providerStep->findChild<QLabel*>(QStringLiteral("stepText"));
    steps->addWidget(providerStep);
    steps->addWidget(numberedStep(QStringLiteral("3.circle"),
        QStringLiteral("Processed text is pasted into the target app").toHtmlEscaped(), section));
    layout->addLayout(steps);
    return section;
}

void AISettingsView::refresh()
{
    m_provider->refresh();
    const bool keySection = m_model->showsKeySection();
    m_localSetup->setVisible(!keySection);
    m_apiKey->setVisible(keySection);
    m_apiKey->refresh();
    m_modelSection->refresh();
    m_connectionTest->refresh();
    {
        // Showing the wait must not write it back.
        const QSignalBlocker quiet(m_stopWaitSlider);
        // The step is rounded and clamped: a stored 4.3 s shows as step 9, and without the blocker
        // that would go back into the settings as 4.5 s.
        m_stopWaitSlider->setValue(m_model->stopWaitStep());
    }
    m_stopWaitValue->setText(m_model->stopWaitText());
    m_deepL->refresh();
    // Escaped like the fixed steps, so that a character such as & or < in the text is shown and
    // not read as markup.
    m_howItWorksStep->setText(m_model->howItWorksProviderStep().toHtmlEscaped());
}

AILanguageSettingsView::AILanguageSettingsView(AppSettings& settings, QWidget* parent)
    : AISettingsView(KeyServices::shared(), settings, parent)
{
}

}  // namespace quillorna
