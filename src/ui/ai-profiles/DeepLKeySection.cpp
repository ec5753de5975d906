/*
 * Shows the DeepL key card and wires it to the page model. User actions in the key row go straight
 * to AISettingsModel, and refresh() copies the model's state back into the widgets, so the section
 * keeps no key text or status of its own. Nothing here listens for model changes: the owner has to
 * call refresh() after building the card and after each change.
 */
#include "ui/ai-profiles/DeepLKeySection.h"

#include "settings/Palette.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/PageControls.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/settings/KeychainProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {
namespace {

// Holds a dash outside ASCII, so it has to be read with QString::fromUtf8().
const char* const explanation
    = "Optional. When a DeepL API key is set, Quillorna uses DeepL as the translation backend — Linux has no "
      "on-device translation, so without a key only the language model translates.";

}  // namespace

DeepLKeySection::DeepLKeySection(AISettingsModel& model, QWidget* parent)
    : SettingsCard(nullptr, parent)
    , m_model(model)
{
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->addWidget(pageLabel(QStringLiteral("DeepL Translation"), PageText::headline, TextTone::primary, this));
    // Only built here; refresh() shows or hides it.
    m_headingCheck = symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, Palette::statusSuccess(), this);
    heading->addWidget(m_headingCheck);
    heading->addStretch(1);
    layout->addLayout(heading);

    layout->addWidget(wrappingLabel(QString::fromUtf8(explanation), PageText::caption, TextTone::secondary, this));

    m_keyRow = new KeyEntryWidget(
        {.saveText = QStringLiteral("Save Key"), .remove = true, .storedText = QStringLiteral("Saved")}, this);
    m_keyRow->setPlaceholder(KeychainProvider::keyHint(KeychainProvider::Entry::deepL));
    m_keyRow->setSubject(QStringLiteral("DeepL"));
    layout->addWidget(m_keyRow);

    QLabel* hint = linkLabel(this);
    hint->setText(linkedText(QStringLiteral("Get your free key at"), QStringLiteral("https://www.deepl.com/pro-api"),
        QStringLiteral(" — 500,000 characters/month free.")));
    layout->addWidget(hint);
    m_storageNote = wrappingLabel(KeychainProvider::storageNote(), PageText::caption2, TextTone::tertiary, this);
    layout->addWidget(m_storageNote);

    // Each edit reaches the model at once, which is why the save and test calls pass no text
    // along.
    connect(m_keyRow, &KeyEntryWidget::edited, this, [this](const QString& text) { m_model.setDeepLKeyInput(text); });
    connect(m_keyRow, &KeyEntryWidget::revealToggled, this, [this] { m_model.toggleShowDeepLKey(); });
    connect(m_keyRow, &KeyEntryWidget::saveClicked, this, [this] { m_model.saveDeepLKey(); });
    connect(m_keyRow, &KeyEntryWidget::testClicked, this, [this] { m_model.testDeepLKey(); });
    connect(m_keyRow, &KeyEntryWidget::removeClicked, this, [this] { m_model.removeDeepLKey(); });
}

// The marks follow different states: the heading check and Remove depend on whether a key is
// stored, the Saved mark on the model's save status. A stored key can therefore be removable
// without showing Saved.
void DeepLKeySection::refresh()
{
    const bool stored = m_model.hasStoredDeepLKey();
    m_headingCheck->setVisible(stored);
    m_keyRow->setState({
        .text = m_model.deepLKeyInput(),
        .revealed = m_model.showDeepLKey(),
        .canSave = m_model.canSaveDeepLKey(),
        .canTest = m_model.canTestDeepLKey(),
        .isTesting = m_model.isTestingDeepL(),
        .stored = m_model.deepLSaveStatus() == AISettingsModel::DeepLSaveStatus::saved,
        .removable = stored,
        .failure = m_model.deepLSaveFailure(),
        .outcome = m_model.deepLTestStatus(),
        .outcomeSucceeded = m_model.deepLTestSucceeded(),
    });
    // The note on storage appears only while the model reports the place as sure.
    m_storageNote->setVisible(m_model.deepLKeyStorageIsSure());
}

}  // namespace quillorna
