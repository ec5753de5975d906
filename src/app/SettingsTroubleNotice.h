#pragma once

#include <QMessageBox>

namespace platform {
struct StorageTrouble;
}

namespace quillorna {

// Tells the user what became of their settings file: that it could not be read and where
// it was kept, or that changes cannot be saved and which folder to mend. Not modal: the
// program goes on behind it.
class SettingsTroubleNotice : public QMessageBox
{
    Q_OBJECT

public:
    explicit SettingsTroubleNotice(const platform::StorageTrouble& trouble, QWidget* parent = nullptr);
};

}  // namespace quillorna
