/*
 * Builds the page sections that pick a provider, store its key, choose a model and try the
 * connection. Controls send the user's choices to the shared AISettingsModel, and each section's
 * refresh() reads the state back from it. The constructors leave the changing parts blank, so
 * refresh() has to run once after building and again whenever the model changes.
 */
#include "ui/ai-profiles/LanguageModelSections.h"

#include "settings/Palette.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/FlowLayout.h"
#include "ui/ai-profiles/PageControls.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/ai-profiles/ProviderPresentation.h"
#include "ui/settings/ControlCaption.h"
#include "ui/settings/KeychainProvider.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int descriptionSymbolSize = 16;

const QColor& symbolBlue()
{
    static const QColor blue(0x0a, 0x84, 0xff);
    return blue;
}

}  // namespace

ProviderSection::ProviderSection(AISettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_buttons(new QButtonGroup(this))
{
    QVBoxLayout* layout = pageColumn(this, 12);
    layout->addWidget(pageLabel(QStringLiteral("Provider"), PageText::headline, TextTone::primary, this));

    auto* choices = new FlowLayout(14, 6);
    for (const LLMProvider provider : allCases<LLMProvider>()) {
        auto* button = new QRadioButton(displayName(provider), this);
        // The enum value doubles as the button id; the click handler and refresh() cast on that
        // basis.
        m_buttons->addButton(button, static_cast<int>(provider));
        choices->addWidget(button);
    }
    layout->addLayout(choices);

    auto* described = new QHBoxLayout;
    described->setSpacing(6);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(descriptionSymbolSize, descriptionSymbolSize);
    m_description = wrappingLabel(QString(), PageText::caption, TextTone::secondary, this);
    described->addWidget(m_symbol);
    described->addWidget(m_description, 1);
    layout->addLayout(described);

    // idClicked comes from clicks and not from setChecked(), so refresh() does not select the
    // provider again.
    connect(m_buttons, &QButtonGroup::idClicked, this,
        [this](int id) { m_model.selectProvider(static_cast<LLMProvider>(id)); });
}

void ProviderSection::refresh()
{
    const LLMProvider provider = m_model.currentProvider();
    {
        // setChecked() would make the group emit its toggle signals; the block ends with this
        // scope.
        const QSignalBlocker quiet(m_buttons);
        // Relies on allCases() covering whatever provider the model returns, as button() gives
        // null for an unknown id.
        m_buttons->button(static_cast<int>(provider))->setChecked(true);
    }
    // Drawn anew with the present pixel ratio, so the symbol follows the provider and, from the
    // next refresh, a change of screen.
    m_symbol->setPixmap(
        symbolPixmap(providerSymbolName(provider), descriptionSymbolSize, symbolBlue(), devicePixelRatioF()));
    m_description->setText(providerDescription(provider));
}

// The text is fixed, so this is a plain widget without a refresh().
QWidget* localSetupSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    QVBoxLayout* layout = pageColumn(section, 8);
    layout->addWidget(pageLabel(QStringLiteral("Local Setup"), PageText::headline, TextTone::primary, section));
    layout->addWidget(wrappingLabel(
        QStringLiteral("Ollama runs AI models entirely on your computer — no API key, no cloud, fully private."),
        PageText::callout, TextTone::secondary, section));
    layout->addWidget(settingsDivider(section));

    auto* steps = new QVBoxLayout;
    steps->setSpacing(4);
    // numberedStep() shows rich text. The first step passes the result of linkedText() as it is;
    // the plain ones are escaped so that a character such as < would stay text.
    steps->addWidget(numberedStep(
        QStringLiteral("1.circle"), linkedText(QStringLiteral("Install Ollama from"), ollamaWebsite()), section));
    steps->addWidget(numberedStep(QStringLiteral("2.circle"),
        QStringLiteral("Open Terminal and run: ollama pull llama3.1").toHtmlEscaped(), section));
    steps->addWidget(numberedStep(
        QStringLiteral("3.circle"), QStringLiteral("Keep Ollama running in the background").toHtmlEscaped(), section));
    layout->addLayout(steps);
    return section;
}

ApiKeySection::ApiKeySection(AISettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    QVBoxLayout* layout = pageColumn(this, 10);
    m_heading = pageLabel(QString(), PageText::headline, TextTone::primary, this);
    layout->addWidget(m_heading);

    // Testing is switched off for this row; ConnectionTestSection tries the connection instead.
    m_keyRow = new KeyEntryWidget(
        {.saveText = QStringLiteral("Save Key"), .test = false, .remove = true, .storedText = QStringLiteral("Saved")},
        this);
    // Lets Enter save the key when the page sits in a dialog; the default flag has no effect
    // elsewhere.
    m_keyRow->saveButton()->setDefault(true);
    layout->addWidget(m_keyRow);

    m_hint = linkLabel(this);
    layout->addWidget(m_hint);
    m_storageNote = wrappingLabel(KeychainProvider::storageNote(), PageText::caption2, TextTone::tertiary, this);
    layout->addWidget(m_storageNote);

    connect(m_keyRow, &KeyEntryWidget::edited, this, [this](const QString& text) { m_model.setApiKeyInput(text); });
    connect(m_keyRow, &KeyEntryWidget::revealToggled, this, [this] { m_model.toggleShowKey(); });
    connect(m_keyRow, &KeyEntryWidget::saveClicked, this, [this] { m_model.saveAPIKey(); });
    connect(m_keyRow, &KeyEntryWidget::removeClicked, this, [this] { m_model.removeAPIKey(); });
}

void ApiKeySection::refresh()
{
    const LLMProvider provider = m_model.currentProvider();
    m_heading->setText(m_model.keyHeading());
    m_keyRow->setPlaceholder(m_model.keyPlaceholder());
    m_keyRow->setSubject(displayName(provider));
    // The Saved mark needs a stored key and no failure, Remove only a stored key. If saving a
    // replacement fails while the old key is still stored, the mark goes but Remove stays.
    const bool stored = m_model.hasStoredKey();
    m_keyRow->setState({
        .text = m_model.apiKeyInput(),
        .revealed = m_model.showKey(),
        .canSave = m_model.canSaveKey(),
        .stored = stored && !m_model.keySaveFailure(),
        .removable = stored,
        .failure = m_model.keySaveFailure(),
    });
    const std::optional<KeyHint> hint = providerKeyHint(provider);
    // A provider without a hint yields nullopt, and showText() then hides the label.
    showText(*m_hint, hint ? std::optional(linkedText(hint->lead, hint->address, hint->tail)) : std::nullopt);
    m_storageNote->setVisible(m_model.keyStorageIsSure());
}

ModelSection::ModelSection(AISettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_picker(new QComboBox(this))
{
    QVBoxLayout* layout = pageColumn(this, 10);
    QLabel* title = pageLabel(QStringLiteral("Model"), PageText::headline, TextTone::primary, this);
    layout->addWidget(title);
    captionControl(*title, *m_picker);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(m_picker, 0, Qt::AlignLeft);
    // Only the user's choice reaches the model; filling the list does not.
    connect(m_picker, &QComboBox::activated, this,
        [this](int row) { m_model.setModel(m_picker->itemData(row).toString()); });
}

void ModelSection::refresh()
{
    // Clearing, filling and selecting can each emit currentIndexChanged; the block keeps the
    // picker quiet for the whole refresh.
    const QSignalBlocker quiet(m_picker);
    const QList<LLMModel> models = m_model.models();
    // An unchanged list is left alone, so a refresh for some other reason does not rebuild the
    // picker while it is in use.
    if (models != m_listed) {
        m_picker->clear();
        for (const LLMModel& entry : models) {
            m_picker->addItem(entry.name + QStringLiteral(" — ") + entry.detail, entry.id);
        }
        m_listed = models;
    }
    // Runs even when the list is unchanged, because the chosen model can change alone. Without a
    // matching row, -1 leaves nothing selected.
    m_picker->setCurrentIndex(m_model.currentModelRow().value_or(-1));
}

ConnectionTestSection::ConnectionTestSection(AISettingsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_test(new BusyButton(QStringLiteral("Test"), this))
    , m_result(new ResultLine(this))
{
    QVBoxLayout* layout = pageColumn(this, 10);
    auto* header = new QHBoxLayout;
    header->addWidget(pageLabel(QStringLiteral("Test Connection"), PageText::headline, TextTone::primary, this));
    header->addStretch(1);
    header->addWidget(m_test);
    layout->addLayout(header);
    layout->addWidget(m_result);
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.testConnection(); });
}

void ConnectionTestSection::refresh()
{
    // Says where it connects: the page has other Test buttons.
    m_test->setAccessibleName(QStringLiteral("Test connection to ") + displayName(m_model.currentProvider()));
    // Busy follows the model rather than the click, so it clears only at a refresh after the test
    // has ended.
    m_test->setBusy(m_model.isTesting());
    m_result->setResult(m_model.testResult(), m_model.testSucceeded());
}

}  // namespace quillorna
