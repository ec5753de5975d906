#pragma once

class QNetworkAccessManager;

namespace quillorna {

// The one network session the services share, made on first use on the main thread and
// kept until the process ends.
QNetworkAccessManager& sharedNetworkAccess();

}  // namespace quillorna
