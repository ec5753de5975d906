#include "ui/settings/EngineSettingsView.h"

#include "engines/ModelManager.h"
#include "pipeline/EngineChoice.h"
#include "settings/AppSettings.h"
#include "settings/RawValueEnum.h"
#include "ui/settings/BusySpinner.h"
#include "ui/settings/CloudKeyBlock.h"
#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"
#include "ui/settings/WhisperDownloads.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

QLabel* caption(const QString& content, QWidget* parent)
{
    return settingsLabel(content, settingsFont(11), parent, true);
}

QLabel* footer(const QString& content, QWidget* parent)
{
    return settingsLabel(content, settingsFont(10), parent, true);
}

QLabel* sectionTitle(const QString& content, QWidget* parent)
{
    return settingsLabel(content, settingsFont(13, QFont::DemiBold), parent);
}

// A picker of every case of a model enumeration; only a user's choice reaches `choose`.
template <typename Model> QComboBox* modelPicker(Model current, std::function<void(Model)> choose, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const Model model : allCases<Model>()) {
        picker->addItem(modelChoice(model).label, rawValue(model));
    }
    picker->setCurrentIndex(picker->findData(rawValue(current)));
    QObject::connect(picker, &QComboBox::activated, parent, [picker, choose](int row) {
        if (const auto model = fromRawValue<Model>(picker->itemData(row).toString())) {
            choose(*model);
        }
    });
    return picker;
}

}  // namespace

EngineSettingsView::EngineSettingsView(AppSettings& settings, Services services, QWidget* parent)
    : QScrollArea(parent)
    , m_settings(settings)
    , m_model(settings, services.listDevices, services.openAIKey)
    , m_models(services.models)
    , m_whisperDownloads(WhisperDownloads::of(services.models))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(16);
    layout->addWidget(buildMicrophone());
    layout->addWidget(buildBanner());
    layout->addWidget(buildDefaultEngine());
    layout->addWidget(buildWhisperModel());
    layout->addWidget(buildWhisperDownloads());
    layout->addWidget(buildOpenAI());
    layout->addWidget(buildDeepgram(services.deepgramKey));
    layout->addWidget(buildScribe(services.scribeKey));
    layout->addWidget(buildComparison());
    layout->addStretch(1);
    setWidget(content);

    m_subscriptions.push_back(m_settings.observeSelectedEngine([this](STTEngineType) { scheduleRefresh(); }));
    m_subscriptions.push_back(
        m_settings.observeSelectedInputDeviceUID([this](const std::optional<QString>&) { scheduleRefresh(); }));
    m_subscriptions.push_back(m_settings.observeSelectedWhisperModel([this](WhisperModelSize) { scheduleRefresh(); }));
    // Download changes come every second while one runs: they redraw the rows only, never the
    // parts that read the keyring.
    connect(&m_models, &ModelManager::objectWillChange, this, &EngineSettingsView::scheduleDownloadsRefresh);
    connect(&m_whisperDownloads, &WhisperDownloads::errorsChanged, this, &EngineSettingsView::scheduleDownloadsRefresh);
    refresh();
}

EngineSettingsView::~EngineSettingsView() = default;

void EngineSettingsView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    fillDevices();
    refresh();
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
    fillDevices();
    return card;
}

void EngineSettingsView::fillDevices()
{
    m_model.refreshDevices();
    const QSignalBlocker quiet(m_devicePicker);
    m_devicePicker->clear();
    m_devicePicker->addItem(QStringLiteral("System Default"), QStringLiteral("system_default"));
    for (const AudioInputDevice& device : m_model.inputDevices()) {
        m_devicePicker->addItem(device.name, device.uid);
    }
    // A stored microphone that is not listed selects nothing, and stays stored.
    m_devicePicker->setCurrentIndex(m_devicePicker->findData(m_model.deviceChoice()));
}

QWidget* EngineSettingsView::buildBanner()
{
    auto* card = new SettingsCard(nullptr, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* seal = new QLabel(card);
    seal->setPixmap(symbolPixmap(u"checkmark.seal.fill", 20, standardColors::green(), devicePixelRatioF()));
    row->addWidget(seal);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(caption(QStringLiteral("Active default engine"), card));
    m_bannerEngine = settingsLabel(QString(), settingsFont(13, QFont::DemiBold), card);
    texts->addWidget(m_bannerEngine);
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
        auto* radio = new QRadioButton(displayName(engine), card);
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

QWidget* EngineSettingsView::buildWhisperModel()
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(6);
    layout->addWidget(engineHeader(QStringLiteral("Whisper Model"), STTEngineType::whisper, card));
    auto* row = new QHBoxLayout;
    row->addWidget(settingsLabel(QStringLiteral("Model Size"), settingsFont(13), card));
    m_whisperModel = modelPicker<WhisperModelSize>(
        m_settings.selectedWhisperModel(),
        [this](WhisperModelSize model) { m_settings.setSelectedWhisperModel(model); }, card);
    row->addWidget(m_whisperModel, 1);
    layout->addLayout(row);
    m_whisperDescription = caption(QString(), card);
    layout->addWidget(m_whisperDescription);
    layout->addWidget(footer(
        QStringLiteral("Whisper can auto-translate to English when the profile output language is set to English."),
        card));
    return card;
}

EngineSettingsView::DownloadRow EngineSettingsView::downloadRow(
    const ModelChoice& choice, QVBoxLayout* layout, QWidget* parent)
{
    DownloadRow row;
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(settingsLabel(choice.label, settingsFont(13), parent));
    texts->addWidget(footer(choice.description, parent));
    line->addLayout(texts, 1);

    row.ready = new QWidget(parent);
    auto* ready = new QHBoxLayout(row.ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(4);
    auto* check = new QLabel(row.ready);
    check->setPixmap(symbolPixmap(u"checkmark.circle.fill", 13, standardColors::green(), devicePixelRatioF()));
    ready->addWidget(check);
    row.readyText = caption(QString(), row.ready);
    row.readyText->setWordWrap(false);
    ready->addWidget(row.readyText);
    row.deleteButton = new QPushButton(row.ready);
    row.deleteButton->setFlat(true);
    row.deleteButton->setIcon(QIcon(symbolPixmap(u"trash", 13, standardColors::red(), devicePixelRatioF())));
    row.deleteButton->setToolTip(QStringLiteral("Delete"));
    ready->addWidget(row.deleteButton);
    line->addWidget(row.ready, 0, Qt::AlignVCenter);

    row.progress = new QWidget(parent);
    auto* progress = new QHBoxLayout(row.progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    row.spinner = new BusySpinner(14, row.progress);
    progress->addWidget(row.spinner);
    auto* progressTexts = new QVBoxLayout;
    progressTexts->setSpacing(1);
    QLabel* downloading = caption(QStringLiteral("Downloading & compiling..."), row.progress);
    downloading->setWordWrap(false);
    progressTexts->addWidget(downloading);
    row.elapsed = footer(QString(), row.progress);
    row.elapsed->setWordWrap(false);
    progressTexts->addWidget(row.elapsed);
    progress->addLayout(progressTexts);
    line->addWidget(row.progress, 0, Qt::AlignVCenter);

    row.download = new QPushButton(QStringLiteral("Download"), parent);
    row.download->setDefault(true);
    row.download->setFont(settingsFont(11));
    line->addWidget(row.download, 0, Qt::AlignVCenter);
    layout->addLayout(line);

    row.error = settingsLabel(QString(), settingsFont(11), parent);
    setTextColor(row.error, standardColors::red());
    layout->addWidget(row.error);
    return row;
}

QWidget* EngineSettingsView::buildWhisperDownloads()
{
    auto* card = new SettingsCard(nullptr, this);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(4);
    layout->addWidget(sectionTitle(QStringLiteral("Model Downloads"), card));
    for (const WhisperModelSize size : allCases<WhisperModelSize>()) {
        DownloadRow row = downloadRow(modelChoice(size), layout, card);
        connect(row.download, &QPushButton::clicked, this, [this, size] { m_whisperDownloads.startDownload(size); });
        connect(row.deleteButton, &QPushButton::clicked, this, [this, size] { m_whisperDownloads.deleteModel(size); });
        m_whisperRows.emplace_back(size, row);
    }
    return card;
}

const EngineSettingsView::DownloadRow& EngineSettingsView::whisperRow(WhisperModelSize size) const
{
    for (const auto& [rowSize, row] : m_whisperRows) {
        if (rowSize == size) {
            return row;
        }
    }
    return m_whisperRows.front().second;
}

void EngineSettingsView::scheduleDownloadsRefresh()
{
    // The manager tells before it stores: look once it has.
    if (!m_downloadsRefreshPending) {
        m_downloadsRefreshPending = true;
        QMetaObject::invokeMethod(this, &EngineSettingsView::refreshWhisper, Qt::QueuedConnection);
    }
}

void EngineSettingsView::refreshWhisper()
{
    m_downloadsRefreshPending = false;
    {
        const QSignalBlocker quiet(m_whisperModel);
        const WhisperModelSize selected = m_settings.selectedWhisperModel();
        m_whisperModel->setCurrentIndex(m_whisperModel->findData(rawValue(selected)));
        m_whisperDescription->setText(modelChoice(selected).description);
        const QIcon check(symbolPixmap(u"checkmark.circle.fill", 11, standardColors::green(), devicePixelRatioF()));
        for (int index = 0; index < m_whisperModel->count(); ++index) {
            const auto size = fromRawValue<WhisperModelSize>(m_whisperModel->itemData(index).toString());
            m_whisperModel->setItemIcon(index, size && m_models.isDownloaded(*size) ? check : QIcon());
        }
    }
    const bool canStart = m_whisperDownloads.canStartDownload();
    for (const auto& [size, row] : m_whisperRows) {
        const WhisperDownloads::RowState state = m_whisperDownloads.state(size);
        row.ready->setVisible(state == WhisperDownloads::RowState::ready);
        row.progress->setVisible(state == WhisperDownloads::RowState::downloading);
        row.spinner->setSpinning(state == WhisperDownloads::RowState::downloading);
        row.download->setVisible(state == WhisperDownloads::RowState::notDownloaded);
        row.download->setEnabled(canStart);
        if (state == WhisperDownloads::RowState::ready) {
            row.readyText->setText(m_whisperDownloads.readyText(size));
        }
        if (state == WhisperDownloads::RowState::downloading) {
            row.elapsed->setText(m_whisperDownloads.elapsedLine());
        }
        const std::optional<QString> error = m_whisperDownloads.error(size);
        row.error->setText(error.value_or(QString()));
        row.error->setVisible(error.has_value());
    }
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
        icon->setPixmap(symbolPixmap(rows.at(index).symbol, 16, colors.at(index), devicePixelRatioF()));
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
    // Settings tell before they store: look once they have.
    if (!m_refreshPending) {
        m_refreshPending = true;
        QMetaObject::invokeMethod(this, &EngineSettingsView::refresh, Qt::QueuedConnection);
    }
}

void EngineSettingsView::refresh()
{
    m_refreshPending = false;
    m_bannerEngine->setText(m_model.activeEngineName());
    const auto engines = allCases<STTEngineType>();
    for (std::size_t index = 0; index < engines.size(); ++index) {
        m_engineGroup->button(int(index))->setChecked(m_model.isActive(engines[index]));
    }
    for (const auto& [engine, label] : m_badges) {
        const bool active = m_model.isActive(engine);
        label->setText(EngineSettingsModel::badgeText(active));
        const QColor tint = active ? standardColors::green() : palette().color(QPalette::PlaceholderText);
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 7px; "
                                            "padding: 1px 6px; font-weight: %6; }")
                                 .arg(tint.name())
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue())
                                 .arg(active ? 0.2 : 0.15)
                                 .arg(active ? 600 : 400));
    }
    {
        const QSignalBlocker quiet(m_devicePicker);
        m_devicePicker->setCurrentIndex(m_devicePicker->findData(m_model.deviceChoice()));
    }
    const bool keyed = m_model.hasOpenAIKey();
    m_openAIKeyLine->setText(m_model.openAIKeyLine());
    refreshWhisper();
    const QColor keyColor = keyed ? standardColors::green() : standardColors::orange();
    setTextColor(m_openAIKeyLine, keyColor);
    m_openAIKeyIcon->setPixmap(symbolPixmap(
        keyed ? u"checkmark.circle.fill" : u"exclamationmark.triangle.fill", 13, keyColor, devicePixelRatioF()));
}

}  // namespace quillorna
