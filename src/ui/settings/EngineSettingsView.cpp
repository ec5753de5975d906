#include "ui/settings/EngineSettingsView.h"

#include "engines/EngineAvailability.h"
#include "engines/ModelManager.h"
#include "pipeline/EngineChoice.h"
#include "settings/AppSettings.h"
#include "settings/RawValueEnum.h"
#include "ui/settings/BelowFirstScreen.h"
#include "ui/settings/CloudKeyBlock.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/ModelPicker.h"
#include "ui/settings/PaletteFollower.h"
#include "ui/settings/ParakeetDownloads.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WheelGuard.h"
#include "ui/settings/WhisperDownloads.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quillorna {

using namespace engineLabels;

EngineSettingsView::EngineSettingsView(AppSettings& settings, Services services, QWidget* parent)
    : QScrollArea(parent)
    , m_settings(settings)
    , m_model(settings, services.listDevices, services.openAIKey)
    , m_models(services.models)
    , m_whisperDownloads(WhisperDownloads::of(services.models))
    , m_parakeetDownloads(services.parakeet)
{
    setWidgetResizable(true);
    guardWheel(this);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(16);
    // Handed over empty: the scroll area measures what it is given, and the page is measured
    // anyway once it is laid out for showing.
    setWidget(content);
    layout->addWidget(buildMicrophone());
    layout->addWidget(buildBanner());
    layout->addWidget(buildDefaultEngine());
    // The rest is below the first screen: built after the page is shown, into a container
    // that stays hidden (and is not laid out) until it is whole.
    m_lowerSections = belowFirstScreenColumn(content);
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
    QScrollArea::showEvent(event);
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
    auto* lower = static_cast<QVBoxLayout*>(m_lowerSections->layout());
    switch (m_lowerGroupsBuilt++) {
    case 0:
        lower->addWidget(buildWhisperModel());
        lower->addWidget(buildWhisperDownloads());
        break;
    case 1:
        lower->addWidget(buildParakeetModel());
        lower->addWidget(buildParakeetDownloads());
        break;
    case 2:
        lower->addWidget(buildLiveModel());
        lower->addWidget(buildLiveDownloads());
        break;
    case 3:
        lower->addWidget(buildOpenAI());
        break;
    case 4:
        lower->addWidget(buildDeepgram(std::exchange(m_deepgramKey, nullptr)));
        break;
    case 5:
        lower->addWidget(buildScribe(std::exchange(m_scribeKey, nullptr)));
        break;
    default:
        lower->addWidget(buildComparison());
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

QWidget* EngineSettingsView::engineHeader(const QString& title, STTEngineType engine, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* titleLabel = sectionTitle(title, header);
    titleLabel->setWordWrap(false);
    row->addWidget(titleLabel, 1);
    auto* badge = new QLabel(header);
    badge->setFont(settingsFont(10));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    m_badges.append({engine, badge});
    followPalette(badge, [this] { refreshBadges(); });
    return header;
}

QLabel* EngineSettingsView::badge(STTEngineType engine) const
{
    for (const auto& [badgeEngine, label] : m_badges) {
        if (badgeEngine == engine) {
            return label;
        }
    }
    return nullptr;
}

QWidget* EngineSettingsView::buildOpenAI()
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);
    layout->addWidget(
        engineHeader(QStringLiteral("OpenAI Realtime Transcription"), STTEngineType::openAIRealtime, card));
    auto* row = new QHBoxLayout;
    row->addWidget(settingsLabel(QStringLiteral("Quality Mode"), settingsFont(13), card));
    m_openAIModel = modelPicker<OpenAIRealtimeModel>(
        m_settings.selectedOpenAIRealtimeModel(),
        [this](OpenAIRealtimeModel model) {
            m_settings.setSelectedOpenAIRealtimeModel(model);
            m_openAIDescription->setText(modelChoice(model).description);
        },
        card);
    row->addWidget(m_openAIModel, 1);
    layout->addLayout(row);
    m_openAIDescription = caption(modelChoice(m_settings.selectedOpenAIRealtimeModel()).description, card);
    layout->addWidget(m_openAIDescription);
    auto* keyRow = new QHBoxLayout;
    m_openAIKeyIcon = new QLabel(card);
    keyRow->addWidget(m_openAIKeyIcon);
    m_openAIKeyLine = settingsLabel(QString(), settingsFont(11), card);
    // Keeps its place while the keyring is asked.
    m_openAIKeyLine->setMinimumHeight(m_openAIKeyLine->fontMetrics().height());
    keyRow->addWidget(m_openAIKeyLine, 1);
    layout->addLayout(keyRow);
    layout->addWidget(footer(QStringLiteral("Streams audio to OpenAI for real-time transcription. Auto-detects "
                                            "language. No model download needed. Requires internet connection."),
        card));
    return card;
}

QWidget* EngineSettingsView::buildDeepgram(CloudKeyBlockModel* key)
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);
    layout->addWidget(engineHeader(QStringLiteral("Deepgram Streaming Transcription"), STTEngineType::deepgram, card));
    auto* row = new QHBoxLayout;
    row->addWidget(settingsLabel(QStringLiteral("Model"), settingsFont(13), card));
    m_deepgramModel = modelPicker<DeepgramModel>(
        m_settings.selectedDeepgramModel(),
        [this](DeepgramModel model) {
            m_settings.setSelectedDeepgramModel(model);
            m_deepgramDescription->setText(modelChoice(model).description);
        },
        card);
    row->addWidget(m_deepgramModel, 1);
    layout->addLayout(row);
    m_deepgramDescription = caption(modelChoice(m_settings.selectedDeepgramModel()).description, card);
    layout->addWidget(m_deepgramDescription);
    m_deepgramBlock = new CloudKeyBlock(key, QStringLiteral("Deepgram API key"),
        QStringLiteral("Get your key at console.deepgram.com — free $200 credit on signup."), card);
    layout->addWidget(m_deepgramBlock);
    layout->addWidget(footer(QStringLiteral("Streams audio to Deepgram for real-time transcription. 10 languages with "
                                            "code-switching. No model download needed."),
        card));
    return card;
}

QWidget* EngineSettingsView::buildScribe(CloudKeyBlockModel* key)
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);
    layout->addWidget(
        engineHeader(QStringLiteral("ElevenLabs Scribe Realtime"), STTEngineType::elevenLabsScribe, card));
    auto* row = new QHBoxLayout;
    row->addWidget(settingsLabel(QStringLiteral("Model"), settingsFont(13), card));
    row->addWidget(
        modelPicker<ElevenLabsScribeModel>(
            m_settings.selectedElevenLabsScribeModel(),
            [this](ElevenLabsScribeModel model) { m_settings.setSelectedElevenLabsScribeModel(model); }, card),
        1);
    layout->addLayout(row);
    layout->addWidget(caption(modelChoice(m_settings.selectedElevenLabsScribeModel()).description, card));
    m_scribeBlock = new CloudKeyBlock(key, QStringLiteral("ElevenLabs API key"),
        QStringLiteral("Get your key at elevenlabs.io — Scribe v2 Realtime is ~$0.39/hr (~$0.0065/min)."), card);
    layout->addWidget(m_scribeBlock);
    auto* keyterms = new QCheckBox(QStringLiteral("Bias model with Vocabulary terms (+20% cost)"), card);
    keyterms->setChecked(m_settings.elevenLabsScribeUseKeyterms());
    connect(keyterms, &QCheckBox::clicked, this, [this](bool on) { m_settings.setElevenLabsScribeUseKeyterms(on); });
    layout->addWidget(keyterms);
    layout->addWidget(footer(
        QStringLiteral("When on, your Vocabulary glossary (up to 50 terms, 20 chars each) is sent to Scribe so the "
                       "model itself is biased toward those terms while transcribing — better than only fixing them "
                       "in AI cleanup afterwards. ElevenLabs adds a 20% premium to the per-minute cost when this is "
                       "enabled."),
        card));
    layout->addWidget(footer(QStringLiteral("Streams audio to ElevenLabs Scribe v2 Realtime — ~150ms latency, 90+ "
                                            "languages, no model download needed."),
        card));
    return card;
}

QWidget* EngineSettingsView::buildComparison()
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("Engine Comparison"), card));
    const QList<QColor> colors {palette().color(QPalette::Text), standardColors::blue(), standardColors::green(),
        standardColors::purple(), standardColors::cyan(), standardColors::orange()};
    const QList<EngineComparisonRow>& rows = engineComparison();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(card);
        if (index == 0) {
            setSymbol(icon, rows.at(index).symbol, 16, QPalette::Text);
        } else {
            icon->setPixmap(symbolPixmap(rows.at(index).symbol, 16, colors.at(index), devicePixelRatioF()));
        }
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(rows.at(index).name, settingsFont(13, QFont::Medium), card));
        texts->addWidget(caption(rows.at(index).description, card));
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    return card;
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
    for (const auto& [engine, label] : m_badges) {
        const bool active = m_model.isActive(engine);
        label->setText(EngineSettingsModel::badgeText(engine, active));
        const QColor activeTint
            = transcriptionUnavailableReason(engine) ? standardColors::orange() : standardColors::green();
        const QColor tint = active ? activeTint : palette().color(QPalette::PlaceholderText);
        const QString look = QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 7px; "
                                            "padding: 1px 6px; font-weight: %6; }")
                                 .arg(tint.name())
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue())
                                 .arg(active ? 0.2 : 0.15)
                                 .arg(active ? 600 : 400);
        // A style sheet set anew polishes the label anew, even when it is the same.
        if (label->styleSheet() != look) {
            label->setStyleSheet(look);
        }
    }
}

void EngineSettingsView::showOpenAIKeyLine()
{
    if (m_openAIKeyLine == nullptr) {
        return;
    }
    const std::optional<bool> keyed = m_model.hasOpenAIKey();
    // Nothing until the keyring has answered, rather than a guess.
    m_openAIKeyIcon->setVisible(keyed.has_value());
    m_openAIKeyLine->setText(m_model.openAIKeyLine());
    if (!keyed) {
        return;
    }
    const QColor keyColor = *keyed ? standardColors::green() : standardColors::orange();
    setTextColor(m_openAIKeyLine, keyColor);
    m_openAIKeyIcon->setPixmap(symbolPixmap(
        *keyed ? u"checkmark.circle.fill" : u"exclamationmark.triangle.fill", 13, keyColor, devicePixelRatioF()));
}

}  // namespace quillorna
