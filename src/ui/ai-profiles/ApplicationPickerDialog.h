#pragma once

#include "platform/InstalledApplications.h"

#include <QDialog>

#include <optional>

class QListWidget;

namespace quillorna {

// Lists the installed applications by name; "Choose" or a double click takes
// one.
class ApplicationPickerDialog : public QDialog
{
    Q_OBJECT

public:
    ApplicationPickerDialog(const QList<platform::InstalledApplication>& applications, QWidget* parent = nullptr);

    // The chosen application's identifier, once accepted.
    std::optional<QString> chosenIdentifier() const;
    QListWidget* list() const { return m_list; }

private:
    QList<platform::InstalledApplication> m_applications;
    QListWidget* m_list;
};

// Shows the picker over the installed applications modally; the chosen
// identifier, or nothing when the user cancels.
std::optional<QString> chooseApplicationBundleID(QWidget* parent);

}  // namespace quillorna
