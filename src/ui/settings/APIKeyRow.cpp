#include "ui/settings/APIKeyRow.h"

#include "ui/settings/APIKeyEditorDialog.h"
#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/BusySpinner.h"
#include "ui/settings/FocusHandOver.h"
#include "ui/settings/FocusRing.h"
#include "ui/settings/RunButton.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StatusBadge.h"
#include "ui/settings/Symbols.h"

#include "settings/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int iconFrameWidth = 22;
constexpr int iconSize = 16;

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(settingsFont(11));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

APIKeyRow::APIKeyRow(KeychainProvider provider, std::optional<QString> nameOverride, QWidget* parent)
    : QWidget(parent)
    , m_model(new APIKeyRowModel(provider, std::move(nameOverride), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setFixedWidth(iconFrameWidth);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(symbolPixmap(provider.icon(), iconSize, Palette::accentPurple(), devicePixelRatioF()));
    row->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(m_model->name(), this);
    m_name->setFont(settingsFont(13, QFont::DemiBold));
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    setSecondaryForeground(m_status);
    texts->addWidget(m_name);
    texts->addWidget(m_status);
    row->addLayout(texts);
    row->addSpacing(8);
    row->addStretch(1);

    m_testBadge = new StatusBadge(StatusBadge::Status::configured, QString(), this);
    m_fixedBadge = new StatusBadge(StatusBadge::Status::configured, QString(), this);
    row->addWidget(m_testBadge);
    row->addWidget(m_fixedBadge);

    // Disabled while its test runs, it keeps the keyboard focus: Remove stands next to it.
    m_testButton = new RunButton(QString(), this);
    m_testButton->setFont(settingsFont(11));
    auto* testLayout = new QHBoxLayout(m_testButton);
    testLayout->setContentsMargins(8, 0, 8, 0);
    testLayout->setSpacing(4);
    m_spinner = new BusySpinner(10, m_testButton);
    auto* testText = new QLabel(QStringLiteral("Test"), m_testButton);
    testText->setFont(settingsFont(11));
    testText->setAttribute(Qt::WA_TransparentForMouseEvents);
    testLayout->addStretch(1);
    testLayout->addWidget(m_spinner);
    testLayout->addWidget(testText);
    testLayout->addStretch(1);
    // Seven rows each offer these: every one is named for its own service's key.
    const QString key = m_model->name() + QStringLiteral(" key");
    m_testButton->setAccessibleName(QStringLiteral("Test ") + key);
    m_testButton->setMinimumWidth(testText->sizeHint().width() + 30);
    m_removeButton = smallButton(QStringLiteral("Remove"), this);
    m_removeButton->setAccessibleName(QStringLiteral("Remove ") + key);
    m_addButton = smallButton(QStringLiteral("Add key"), this);
    m_addButton->setAccessibleName(QStringLiteral("Add ") + key);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                              "border-radius: 5px; padding: 3px 10px; }")
                                   .arg(Palette::accentPurple().name())
        + filledButtonFocusRule(QStringLiteral("QPushButton"), QStringLiteral("1px 8px")));
    row->addWidget(m_testButton);
    row->addWidget(m_removeButton);
    row->addWidget(m_addButton);

    connect(m_testButton, &QPushButton::clicked, m_model, &APIKeyRowModel::test);
    connect(m_removeButton, &QPushButton::clicked, m_model, &APIKeyRowModel::remove);
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        m_model->addKey();
        openEditor();
    });
    connect(m_model, &APIKeyRowModel::changed, this, &APIKeyRow::sync);
    sync();
}

APIKeyEditorDialog* APIKeyRow::editor() const
{
    return m_editor;
}

void APIKeyRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->refresh();
}

void APIKeyRow::openEditor()
{
    if (m_editor) {
        return;
    }
    m_editor = new APIKeyEditorDialog(*m_model, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

void APIKeyRow::sync()
{
    const APIKeyRowModel::KeyState state = m_model->keyState();
    m_status->setText(m_model->statusLine());
    m_status->setFont(m_model->statusLineIsMaskedKey() ? settingsMonospaceFont(11) : settingsFont(11));

    const auto testBadge = m_model->testBadge();
    m_testBadge->setVisible(testBadge.has_value());
    if (testBadge) {
        m_testBadge->setStatus(testBadge->status);
        m_testBadge->setLabel(testBadge->label);
    }
    const auto fixedBadge = m_model->fixedBadge();
    m_fixedBadge->setVisible(fixedBadge.has_value());
    if (fixedBadge) {
        m_fixedBadge->setStatus(fixedBadge->status);
        m_fixedBadge->setLabel(fixedBadge->label);
    }

    m_testButton->setEnabled(!m_model->isTesting());
    // Remove, or Save in the editor, hides the button pressed: the keyboard stays in this row.
    const bool keyPresent = state == APIKeyRowModel::KeyState::keyPresent;
    showInRow({{m_testButton, keyPresent}, {m_removeButton, keyPresent},
        {m_addButton, state == APIKeyRowModel::KeyState::noKey}});
    m_spinner->setSpinning(m_model->isTesting());
}

}  // namespace quillorna
