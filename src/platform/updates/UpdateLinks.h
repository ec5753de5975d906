#pragma once

#include <QUrl>

namespace platform {

// Whether the update feed may be read from `feed`: an https address, or an http one on this
// computer's loopback address (a feed served for a test).
bool isAcceptableFeedUrl(const QUrl& feed);

// Whether the update window may open `link`, named by the feed read from `feed`: an
// absolute https address, or an http one when the feed itself came over http from the
// loopback address. Anything else (a file, a bare path, a script, a network share) is
// never handed to the desktop.
bool isOpenableUpdateLink(const QUrl& link, const QUrl& feed);

}  // namespace platform
