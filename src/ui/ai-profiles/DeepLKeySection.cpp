#include "ui/ai-profiles/DeepLKeySection.h"

#include "settings/Palette.h"
#include "ui/ai-profiles/AISettingsModel.h"
#include "ui/ai-profiles/PageControls.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/settings/KeychainProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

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
    m_headingCheck = symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, Palette::statusSuccess(), this);
    heading->addWidget(m_headingCheck);
    heading->addStretch(1);
    layout->addLayout(heading);

    layout->addWidget(wrappingLabel(QString::fromUtf8(explanation), PageText::caption, TextTone::secondary, this));

    m_keyRow = new KeyEntryRow(this);
    m_keyRow->setPlaceholder(KeychainProvider::keyHint(KeychainProvider::Entry::deepL));
    layout->addWidget(m_keyRow);

    auto* actions = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("Save Key"), this);
    m_test = new BusyButton(QStringLiteral("Test"), this);
    m_saved = quillorna::savedMark(this);
    m_remove = destructiveButton(QStringLiteral("Remove"), this);
    actions->addWidget(m_save);
    actions->addWidget(m_test);
    actions->addWidget(m_saved);
    actions->addStretch(1);
    actions->addWidget(m_remove);
    layout->addLayout(actions);

    m_failure = quillorna::failureLabel(this);
    layout->addWidget(m_failure);
    m_result = new ResultLine(this);
    layout->addWidget(m_result);

    QLabel* hint = linkLabel(this);
    hint->setText(linkedText(QStringLiteral("Get your free key at"), QStringLiteral("https://www.deepl.com/pro-api"),
        QStringLiteral(" — 500,000 characters/month free.")));
    layout->addWidget(hint);
    layout->addWidget(pageLabel(KeychainProvider::storageNote(), PageText::caption2, TextTone::tertiary, this));

    connect(m_keyRow, &KeyEntryRow::edited, this, [this](const QString& text) { m_model.setDeepLKeyInput(text); });
    connect(m_keyRow, &KeyEntryRow::revealToggled, this, [this] { m_model.toggleShowDeepLKey(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_model.saveDeepLKey(); });
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.testDeepLKey(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { m_model.removeDeepLKey(); });
}

void DeepLKeySection::refresh()
{
    const bool stored = m_model.hasStoredDeepLKey();
    m_headingCheck->setVisible(stored);
    m_remove->setVisible(stored);
    m_keyRow->setText(m_model.deepLKeyInput());
    m_keyRow->setRevealed(m_model.showDeepLKey());
    m_save->setEnabled(m_model.canSaveDeepLKey());
    m_saved->setVisible(m_model.deepLSaveStatus() == AISettingsModel::DeepLSaveStatus::saved);
    showText(*m_failure, m_model.deepLSaveFailure());
    m_test->setBusy(m_model.isTestingDeepL());
    m_test->setEnabled(m_model.canTestDeepLKey());
    m_result->setResult(m_model.deepLTestStatus(), m_model.deepLTestSucceeded());
}

}  // namespace quillorna
