#include "app/SettingsTroubleReporter.h"

#include "app/SettingsTroubleNotice.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace quillorna {

SettingsTroubleReporter::SettingsTroubleReporter(std::function<void(QWidget&)> bringToFront)
    : m_bringToFront(std::move(bringToFront))
{
}

void SettingsTroubleReporter::report(const platform::StorageTrouble& trouble, QWidget* inFront)
{
    // The store tells each spell of trouble once (a disk full again after a write went
    // through is a new one): the notice of its kind that is still open says it anew.
    const auto open = std::find_if(m_notices.begin(), m_notices.end(),
        [&](const QPointer<SettingsTroubleNotice>& notice) { return notice && notice->kind() == trouble.kind; });
    if (open != m_notices.end()) {
        (*open)->tell(trouble);
        m_bringToFront(**open);
        return;
    }
    auto* notice = new SettingsTroubleNotice(trouble);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    m_notices.push_back(notice);
    if (inFront) {
        raiseOver(*inFront);
    } else {
        m_bringToFront(*notice);
    }
}

std::vector<QWidget*> SettingsTroubleReporter::openNotices() const
{
    std::vector<QWidget*> notices;
    for (const QPointer<SettingsTroubleNotice>& notice : m_notices) {
        if (notice) {
            notices.push_back(notice.data());
        }
    }
    return notices;
}

void SettingsTroubleReporter::raiseOver(QWidget& window)
{
    for (const QPointer<SettingsTroubleNotice>& notice : m_notices) {
        if (!notice || notice->parentWidget() == &window) {
            continue;
        }
        // A window manager keeps a dialog above the window it belongs to; shown on its own
        // it may end up behind a window that maps after it.
        notice->setParent(&window, notice->windowFlags());
        m_bringToFront(*notice);
    }
}

}  // namespace quillorna
