#pragma once

#include "platform/updates/UpdateUserInterface.h"

#include <QDialog>
#include <QPointer>

namespace platform {

class UrlOpener;

// The updater's window: a small dialog with the outcome of a check and, for an update,
// its release notes and a button that opens the download page in the browser. Only links
// that isOpenableUpdateLink accepts are shown and opened.
class UpdateWindow : public UpdateUserInterface
{
public:
    // `opener` opens the links the user follows (the desktop's unless a test says otherwise).
    explicit UpdateWindow(UrlOpener* opener = nullptr);
    ~UpdateWindow() override;

    void showUpToDate(const QString& currentVersion, std::function<void()> closed) override;
    void showUpdateAvailable(
        const AppcastItem& update, const QString& currentVersion, std::function<void()> closed) override;
    void showCheckFailed(const QString& reason, std::function<void()> closed) override;

    // The dialog on screen, if any; for tests and screenshots.
    QDialog* currentDialog() const { return m_dialog; }

private:
    void present(QDialog* dialog, std::function<void()> closed);

    UrlOpener& m_opener;
    QPointer<QDialog> m_dialog;
};

}  // namespace platform
