#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace platform {
struct StorageTrouble;
}

namespace quillorna {

// The notices that tell the user of trouble with the settings file: one per kind of
// trouble in this process, each in a window of its own that stays above the window in
// front.
class SettingsTroubleReporter
{
public:
    explicit SettingsTroubleReporter(std::function<void(QWidget&)> bringToFront);

    // Shows the notice of a kind not reported yet, over `inFront` when a window of this
    // program is in front.
    void report(const platform::StorageTrouble& trouble, QWidget* inFront);
    // The notices not closed yet.
    std::vector<QWidget*> openNotices() const;
    // Notices still open come to the front over `window` and stay above it.
    void raiseOver(QWidget& window);

private:
    std::function<void(QWidget&)> m_bringToFront;
    // Each deletes itself once closed.
    std::vector<QPointer<QWidget>> m_notices;
    std::vector<int> m_reportedKinds;
};

}  // namespace quillorna
