#include "ui/settings/EngineSettingsView.h"

#include "engines/EngineAvailability.h"
#include "engines/ModelManager.h"
#include "pipeline/EngineChoice.h"
#include "settings/AppSettings.h"
#include "settings/RawValueEnum.h"
#include "ui/settings/BelowFirstScreen.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/DeepgramEngineSection.h"
#include "ui/settings/EngineComparisonCard.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/OpenAIEngineSection.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/ScribeEngineSection.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WhisperDownloads.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quillorna {

using namespace engineLabels;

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
    layout->addWidget(buildMicrophone());
    layout->addWidget(buildBanner());
    layout->addWidget(buildDefaultEngine());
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
    fillDevices();
    refresh();
    if (!m_lowerSectionsStarted) {
        m_lowerSectionsStarted = true;
        QTimer::singleShot(belowFirstScreenPause, this, &EngineSettingsView::buildLowerSections);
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
        QTimer::singleShot(belowFirstScreenPause, this, &EngineSettingsView::buildLowerSections);
        return;
    }
    showLowerSectionsWhenReady();
}

void EngineSettingsView::showLowerSectionsWhenReady()
{
    // Whole, and with the disk's answer: no row offers a download of a model that is there.
    if (lowerSectionsShown() || m_lowerGroupsBuilt < lowerGroups || !m_folders) {
        return;
    }
    refreshBadges();
    showOnDevice();
    showOpenAIKeyLine();
    m_lowerSections->show();
}

bool EngineSettingsView::lowerSectionsShown() const
{
    return !m_lowerSections->isHidden();
}

QWidget* EngineSettingsView::buildMicrophone()
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("Microphone"), card));
    auto* row = new QHBoxLayout;
    row->addWidget(settingsLabel(QStringLiteral("Input Device"), settingsFont(13), card));
    m_devicePicker = new QComboBox(card);
    m_devicePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_devicePicker, 1);
    layout->addLayout(row);
    layout->addWidget(caption(
        QStringLiteral("Choose which microphone Quillorna uses for recording. Changes take effect on next dictation."),
        card));
    auto* refreshButton = new QPushButton(QStringLiteral("Refresh Devices"), card);
    refreshButton->setFlat(true);
    refreshButton->setFont(settingsFont(11));
    layout->addWidget(refreshButton, 0, Qt::AlignLeft);
    connect(refreshButton, &QPushButton::clicked, this, &EngineSettingsView::fillDevices);
    connect(m_devicePicker, &QComboBox::activated, this,
        [this](int row) { m_model.setDeviceChoice(m_devicePicker->itemData(row).toString()); });
    return card;
}

void EngineSettingsView::fillDevices()
{
    // Until the sound server has answered the picker offers the system default only, and
    // waits disabled rather than guessing.
    m_devicePicker->setEnabled(false);
    if (!m_model.inputDevices()) {
        showDevices();
    }
    m_model.refreshDevices(this, [this] { showDevices(); });
}

void EngineSettingsView::showDevices()
{
    const QSignalBlocker quiet(m_devicePicker);
    m_devicePicker->clear();
    m_devicePicker->addItem(QStringLiteral("System Default"), QStringLiteral("system_default"));
    const std::optional<QList<AudioInputDevice>>& devices = m_model.inputDevices();
    for (const AudioInputDevice& device : devices.value_or(QList<AudioInputDevice>())) {
        m_devicePicker->addItem(device.name, device.uid);
    }
    // A stored microphone that is not listed selects nothing, and stays stored.
    m_devicePicker->setCurrentIndex(m_devicePicker->findData(m_model.deviceChoice()));
    m_devicePicker->setEnabled(devices.has_value());
}

QWidget* EngineSettingsView::buildBanner()
{
    auto* card = new SettingsCard(nullptr, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_bannerSeal = new QLabel(card);
    row->addWidget(m_bannerSeal, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(caption(QStringLiteral("Active default engine"), card));
    m_bannerEngine = settingsLabel(QString(), settingsFont(13, QFont::DemiBold), card);
    texts->addWidget(m_bannerEngine);
    m_bannerProblem = caption(QString(), card);
    m_bannerProblem->setVisible(false);
    texts->addWidget(m_bannerProblem);
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget* EngineSettingsView::buildDefaultEngine()
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);
    layout->addWidget(sectionTitle(QStringLiteral("Default speech-to-text engine"), card));
    m_engineGroup = new QButtonGroup(card);
    int id = 0;
    for (const STTEngineType engine : allCases<STTEngineType>()) {
        auto* radio = new QRadioButton(offeredEngineName(engine), card);
        m_engineGroup->addButton(radio, id++);
        layout->addWidget(radio);
    }
    connect(m_engineGroup, &QButtonGroup::idClicked, this,
        [this](int index) { m_settings.setSelectedEngine(allCases<STTEngineType>()[std::size_t(index)]); });
    layout->addWidget(footer(QStringLiteral("This is the global default. Individual profiles can override it under "
                                            "Settings → Profiles. The configuration sections below let you set up "
                                            "every engine in advance so any profile can use any of them."),
        card));
    return card;
}

void EngineSettingsView::addSection(EngineSection* section)
{
    m_sections.append(section);
    m_lowerSections->layout()->addWidget(section);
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
    m_bannerEngine->setText(m_model.activeEngineName());
    const std::optional<QString> problem = m_model.activeEngineProblem();
    m_bannerSeal->setPixmap(problem
            ? symbolPixmap(u"exclamationmark.triangle.fill", 20, standardColors::orange(), devicePixelRatioF())
            : symbolPixmap(u"checkmark.seal.fill", 20, standardColors::green(), devicePixelRatioF()));
    m_bannerProblem->setText(problem.value_or(QString()));
    m_bannerProblem->setVisible(problem.has_value());
    const auto engines = allCases<STTEngineType>();
    for (std::size_t index = 0; index < engines.size(); ++index) {
        m_engineGroup->button(int(index))->setChecked(m_model.isActive(engines[index]));
    }
    refreshBadges();
    {
        const QSignalBlocker quiet(m_devicePicker);
        m_devicePicker->setCurrentIndex(m_devicePicker->findData(m_model.deviceChoice()));
    }
    refreshOnDevice();
    showOpenAIKeyLine();
    m_model.readOpenAIKey(this, [this] { showOpenAIKeyLine(); });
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
