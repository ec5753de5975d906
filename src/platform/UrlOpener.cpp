/*
 * Passes addresses to Qt's desktop services through one process-wide opener, built on the first
 * call to shared().
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace platform {
namespace {

class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace

UrlOpener& UrlOpener::shared()
{
    static DesktopUrlOpener opener;
    return opener;
}

}  // namespace platform
