#include "ui/settings/CloudKeyBlock.h"

#include "ui/settings/CloudKeyBlockModel.h"
#include "ui/settings/KeyField.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

CloudKeyBlock::CloudKeyBlock(
    CloudKeyBlockModel* model, const QString& placeholder, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_field(new QLineEdit(model->keyInput(), this))
    , m_stored(new QLabel(this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
    , m_test(new QPushButton(QStringLiteral("Test"), this))
    , m_busy(new QProgressBar(this))
    , m_statusRow(new QWidget(this))
    , m_statusIcon(new QLabel(m_statusRow))
    , m_status(new QLabel(m_statusRow))
{
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* row = new QHBoxLayout;
    m_field->setEchoMode(QLineEdit::Password);
    takeKeysWhole(m_field);
    m_field->setPlaceholderText(placeholder);
    m_field->setFont(settingsMonospaceFont(13));
    row->addWidget(m_field, 1);
    m_stored->setPixmap(symbolPixmap(u"checkmark.circle.fill", 14, standardColors::green(), devicePixelRatioF()));
    row->addWidget(m_stored);
    m_save->setDefault(false);
    m_save->setAutoDefault(false);
    row->addWidget(m_save);
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(28, 8);
    m_busy->setTextVisible(false);
    row->addWidget(m_busy);
    m_test->setAutoDefault(false);
    row->addWidget(m_test);
    layout->addLayout(row);

    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    statusLayout->addWidget(m_statusIcon);
    m_status->setFont(settingsFont(11));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    statusLayout->addWidget(m_status, 1);
    layout->addWidget(m_statusRow);

    auto* hint = new QLabel(caption, this);
    hint->setFont(settingsFont(10));
    hint->setWordWrap(true);
    setSecondaryForeground(hint);
    layout->addWidget(hint);

    connect(m_field, &QLineEdit::textEdited, m_model, &CloudKeyBlockModel::setKeyInput);
    connect(m_save, &QPushButton::clicked, m_model, &CloudKeyBlockModel::save);
    connect(m_test, &QPushButton::clicked, m_model, &CloudKeyBlockModel::test);
    connect(m_model, &CloudKeyBlockModel::changed, this, &CloudKeyBlock::refresh);
    refresh();
}

void CloudKeyBlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stored key may have changed elsewhere since the block was last drawn.
    m_model->reload();
    refresh();
}

void CloudKeyBlock::refresh()
{
    // The stored key fills the field once it has been read; what the user types stays.
    if (m_field->text() != m_model->keyInput()) {
        m_field->setText(m_model->keyInput());
    }
    m_stored->setVisible(m_model->hasStoredKey());
    m_save->setEnabled(m_model->canSave());
    m_test->setEnabled(m_model->canTest());
    m_busy->setVisible(m_model->isTesting());
    const std::optional<QString>& status = m_model->testStatus();
    m_statusRow->setVisible(status.has_value());
    if (status) {
        const bool success = CloudKeyBlockModel::isSuccess(*status);
        const QColor color = success ? standardColors::green() : standardColors::red();
        m_status->setText(*status);
        QPalette colors = m_status->palette();
        colors.setColor(QPalette::WindowText, color);
        m_status->setPalette(colors);
        m_statusIcon->setPixmap(
            symbolPixmap(success ? u"checkmark.circle" : u"xmark.circle", 12, color, devicePixelRatioF()));
    }
}

}  // namespace quillorna
