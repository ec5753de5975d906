/*
 * Decides by scheme and host alone which addresses the updater may read or open.
 */
#include "platform/updates/UpdateLinks.h"

#include <QHostAddress>

namespace platform {
namespace {

bool isLoopbackHost(const QString& host)
{
    // No name is looked up: a host that is not an address literal makes a null QHostAddress, which
    // is not loopback.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool isAbsoluteWebAddress(const QUrl& url, QLatin1String scheme)
{
    return url.isValid() && url.scheme() == scheme && !url.host().isEmpty();
}

bool isLoopbackHttp(const QUrl& url)
{
    return isAbsoluteWebAddress(url, QLatin1String("http")) && isLoopbackHost(url.host());
}

}  // namespace

bool isAcceptableFeedUrl(const QUrl& feed)
{
    return isAbsoluteWebAddress(feed, QLatin1String("https")) || isLoopbackHttp(feed);
}

bool isOpenableUpdateLink(const QUrl& link, const QUrl& feed)
{
    // The exception depends on the feed's host; the http link itself may name another host.
    return isAbsoluteWebAddress(link, QLatin1String("https"))
        || (isLoopbackHttp(feed) && isAbsoluteWebAddress(link, QLatin1String("http")));
}

}  // namespace platform
