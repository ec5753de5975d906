#include "ui/settings/EngineSettingsView.h"

#include "engines/ModelManager.h"
#include "settings/AppSettings.h"
#include "ui/settings/BelowFirstScreen.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/DeepgramEngineSection.h"
#include "ui/settings/DefaultEngineSections.h"
#include "ui/settings/EngineComparisonCard.h"
#include "ui/settings/KeyEntryModel.h"
#include "ui/settings/MicrophoneSection.h"
#include "ui/settings/OpenAIEngineSection.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/ScribeEngineSection.h"
#include "ui/settings/WhisperDownloads.h"

#include <QVBoxLayout>

#include <utility>

namespace quillorna {

EngineSettingsView::EngineSettingsView(AppSettings& settings, Services services, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_model(settings, services.listDevices, services.openAIKey)
    , m_models(services.models)
    , m_whisperDownloads(WhisperDownloads::of(services.models))
    , m_parakeetDownloads(services.parakeet)
{
    auto* layout = new QVBoxLayout(this);
    // Its cards line up with those of the page that holds it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_microphone = new MicrophoneSection(m_model, this);
    layout->addWidget(m_microphone);
    m_banner = new ActiveEngineBanner(this);
    layout->addWidget(m_banner);
    m_defaultEngine = new DefaultEngineChoice(m_settings, this);
    layout->addWidget(m_defaultEngine);
    // The rest is below the first screen: built after the page is shown, into a container
    // that stays hidden (and is not laid out) until it is whole.
    m_lowerSections = belowFirstScreenColumn(this);
    layout->addWidget(m_lowerSections);
    layout->addStretch(1);
    m_deepgramKey = services.deepgramKey;
    m_scribeKey = services.scribeKey;
    m_deepgramKey->setParent(this);
    m_scribeKey->setParent(this);

    m_subscriptions.push_back(m_settings.observeSelectedEngine([this](STTEngineType) { scheduleRefresh(); }));
    m_subscriptions.push_back(
        m_settings.observeSelectedInputDeviceUID([this](const std::optional<QString>&) { scheduleRefresh(); }));
    // The on-device pickers follow their settings and the rows follow the downloads (every
    // second while one runs): these redraw the on-device sections only.
    m_subscriptions.push_back(
        m_settings.observeSelectedWhisperModel([this](WhisperModelSize) { scheduleDownloadsRefresh(); }));
    m_subscriptions.push_back(
        m_settings.observeSelectedParakeetModel([this](ParakeetModelVersion) { scheduleDownloadsRefresh(); }));
    m_subscriptions.push_back(m_settings.observeSelectedParakeetRealtimeChunkSize(
        [this](ParakeetRealtimeChunkSize) { scheduleDownloadsRefresh(); }));
    // The OpenAI key saved or removed on another page shows at once.
    connect(&m_model.openAIKey(), &KeyEntryModel::changed, this, &EngineSettingsView::showOpenAIKeyLine);
    connect(&m_models, &ModelManager::objectWillChange, this, &EngineSettingsView::scheduleDownloadsRefresh);
    connect(&m_whisperDownloads, &WhisperDownloads::errorsChanged, this, &EngineSettingsView::scheduleDownloadsRefresh);
    connect(
        &m_parakeetDownloads, &ParakeetDownloads::errorsChanged, this, &EngineSettingsView::scheduleDownloadsRefresh);
    // Showing the page fills it: the folders are measured and the keys read once per showing.
    m_building = false;
}

EngineSettingsView::~EngineSettingsView() = default;

void EngineSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_microphone->listDevices();
    refresh();
    if (!m_lowerSectionsStarted) {
        m_lowerSectionsStarted = true;
        buildBelowFirstScreen(this, [this] { buildLowerSections(); });
    }
}

void EngineSettingsView::buildLowerSections()
{
    // One group at a time.
    switch (m_lowerGroupsBuilt++) {
    case 0:
        whisperSections();
        break;
    case 1:
        parakeetSections();
        break;
    case 2:
        parakeetRealtimeSections();
        break;
    case 3:
        m_openAI = new OpenAIEngineSection(m_settings, m_lowerSections);
        addSection(m_openAI);
        break;
    case 4:
        m_deepgram = new DeepgramEngineSection(m_settings, std::exchange(m_deepgramKey, nullptr), m_lowerSections);
        addSection(m_deepgram);
        break;
    case 5:
        m_scribe = new ScribeEngineSection(m_settings, std::exchange(m_scribeKey, nullptr), m_lowerSections);
        addSection(m_scribe);
        break;
    default:
        m_lowerSections->layout()->addWidget(engineComparisonCard(m_lowerSections));
        break;
    }
    if (m_lowerGroupsBuilt < lowerGroups) {
        buildBelowFirstScreen(this, [this] { buildLowerSections(); });
        return;
    }
    // Laying the whole column out is a turn's work of its own.
    buildBelowFirstScreen(this, [this] { showLowerSectionsWhenReady(); });
}

void EngineSettingsView::showLowerSectionsWhenReady()
{
    // Whole, and with the disk's answer: no row offers a download of a model that is there.
    if (lowerSectionsShown() || m_lowerGroupsBuilt < lowerGroups || !m_folders) {
        return;
    }
    if (m_lowerSectionsMeasured) {
        m_lowerSections->show();
        return;
    }
    refreshBadges();
    showOnDevice();
    showOpenAIKeyLine();
    // Measured at the column's width while still hidden, and shown on the next turn: the
    // word-wrapped texts of all the sections take two turns of moderate work rather than one
    // long one, and what they measured stays valid for the showing (a refresh meanwhile
    // updates the hidden sections as it does the shown ones).
    m_lowerSectionsMeasured = true;
    m_lowerSections->resize(m_defaultEngine->width(), m_lowerSections->height());
    m_lowerSections->layout()->activate();
    m_lowerSections->heightForWidth(m_defaultEngine->width());
    buildBelowFirstScreen(this, [this] { showLowerSectionsWhenReady(); });
}

bool EngineSettingsView::lowerSectionsShown() const
{
    return !m_lowerSections->isHidden();
}

void EngineSettingsView::addSection(EngineSection* section)
{
    m_sections.append(section);
    m_lowerSections->layout()->addWidget(section);
}

QComboBox* EngineSettingsView::devicePicker() const
{
    return m_microphone->picker();
}

QButtonGroup* EngineSettingsView::engineGroup() const
{
    return m_defaultEngine->group();
}

QLabel* EngineSettingsView::bannerEngineLabel() const
{
    return m_banner->engineLabel();
}

QLabel* EngineSettingsView::bannerProblemLabel() const
{
    return m_banner->problemLabel();
}

QLabel* EngineSettingsView::badge(STTEngineType engine) const
{
    for (const EngineSection* section : m_sections) {
        if (section->engine() == engine) {
            return section->badge();
        }
    }
    return nullptr;
}

QLabel* EngineSettingsView::openAIKeyLineLabel() const
{
    return m_openAI != nullptr ? m_openAI->keyLine() : nullptr;
}

CloudKeyBlock* EngineSettingsView::deepgramKeyBlock() const
{
    return m_deepgram != nullptr ? m_deepgram->keyBlock() : nullptr;
}

CloudKeyBlock* EngineSettingsView::scribeKeyBlock() const
{
    return m_scribe != nullptr ? m_scribe->keyBlock() : nullptr;
}

void EngineSettingsView::scheduleRefresh()
{
    // Settings tell before they store: look once they have. What they tell while the page
    // is built is what showing it reads anyway.
    if (!m_building && !m_refreshPending) {
        m_refreshPending = true;
        QMetaObject::invokeMethod(this, &EngineSettingsView::refresh, Qt::QueuedConnection);
    }
}

void EngineSettingsView::refresh()
{
    m_refreshPending = false;
    m_banner->showEngine(m_model.activeEngineName(), m_model.activeEngineProblem());
    m_defaultEngine->showActive(m_model);
    refreshBadges();
    m_microphone->showChoice();
    refreshOnDevice();
    showOpenAIKeyLine();
    m_model.readOpenAIKey();
}

void EngineSettingsView::refreshBadges()
{
    for (EngineSection* section : m_sections) {
        section->showBadge(m_model.isActive(section->engine()));
    }
}

void EngineSettingsView::showOpenAIKeyLine()
{
    if (m_openAI != nullptr) {
        m_openAI->showKey(m_model.hasOpenAIKey(), m_model.openAIKeyLine());
    }
}

}  // namespace quillorna
