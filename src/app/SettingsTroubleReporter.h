#pragma once

#include "app/SettingsTroubleNotice.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quillorna {

// The notices that tell the user of trouble with the settings file: one open at a time per
// kind of trouble, each in a window of its own that stays above the window in front.
class SettingsTroubleReporter
{
public:
    explicit SettingsTroubleReporter(std::function<void(QWidget&)> bringToFront);

    // Shows a notice of the trouble, over `inFront` when a window of this program is in
    // front; one of its kind still open says it instead and comes to the front.
    void report(const platform::StorageTrouble& trouble, QWidget* inFront);
    // The notices not closed yet.
    std::vector<QWidget*> openNotices() const;
    // Notices still open come to the front over `window` and stay above it.
    void raiseOver(QWidget& window);

private:
    std::function<void(QWidget&)> m_bringToFront;
    // Each deletes itself once closed.
    std::vector<QPointer<SettingsTroubleNotice>> m_notices;
};

}  // namespace quillorna
