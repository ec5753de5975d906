/*
 * Shows a list of applications in a window-modal dialog and hands back the identifier of the one
 * taken. The list rows and m_applications share their index, which is how the current row becomes
 * an identifier again. The answer depends on the dialog's result, so it is read after exec has
 * returned.
 */
#include "ui/ai-profiles/ApplicationPickerDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

ApplicationPickerDialog::ApplicationPickerDialog(
    const QList<platform::InstalledApplication>& applications, QWidget* parent)
    : QDialog(parent)
    , m_applications(applications)
    , m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Choose an application to add to this profile"));
    setWindowModality(Qt::WindowModal);
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(QStringLiteral("Choose an application to add to this profile"), this);
    message->setWordWrap(true);
    layout->addWidget(message);

    for (const platform::InstalledApplication& application : m_applications) {
        // Passing the list as parent appends the item. Row n must stay entry n of m_applications,
        // so sorting or filtering the widget alone would return the wrong identifier.
        auto* item = new QListWidgetItem(application.name, m_list);
        item->setToolTip(application.identifier);
    }
    layout->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* choose = buttons->addButton(QStringLiteral("Choose"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    choose->setDefault(true);
    choose->setEnabled(false);
    layout->addWidget(buttons);

    // The row is -1 while nothing is current, which disables the button again.
    connect(m_list, &QListWidget::currentRowChanged, choose, [choose](int row) { choose->setEnabled(row >= 0); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::optional<QString> ApplicationPickerDialog::chosenIdentifier() const
{
    const int row = m_list->currentRow();
    // A cancelled dialog can still have a current row, so the row alone does not prove a choice.
    // The range check covers a list without a selection.
    if (result() != QDialog::Accepted || row < 0 || row >= m_applications.size()) {
        return std::nullopt;
    }
    return m_applications.at(row).identifier;
}

std::optional<QString> chooseApplicationBundleID(QWidget* parent)
{
    ApplicationPickerDialog dialog(platform::installedApplications(), parent);
    dialog.exec();
    return dialog.chosenIdentifier();
}

}  // namespace quillorna
