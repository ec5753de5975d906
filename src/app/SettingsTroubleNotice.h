#pragma once

#include "platform/UserDefaults.h"

#include <QMessageBox>

namespace quillorna {

// Tells the user what became of their settings file: that it could not be read and where
// it was kept, or that changes cannot be saved and which folder to mend. Not modal: the
// program goes on behind it.
class SettingsTroubleNotice : public QMessageBox
{
    Q_OBJECT

public:
    explicit SettingsTroubleNotice(const platform::StorageTrouble& trouble, QWidget* parent = nullptr);

    // Says what `trouble` is, in place of what it said before (the same trouble met anew).
    void tell(const platform::StorageTrouble& trouble);
    platform::StorageTrouble::Kind kind() const { return m_kind; }

private:
    platform::StorageTrouble::Kind m_kind;
};

}  // namespace quillorna
