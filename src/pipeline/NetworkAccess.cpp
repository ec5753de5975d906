#include "pipeline/NetworkAccess.h"

#include <QNetworkAccessManager>

namespace quillorna {

QNetworkAccessManager& sharedNetworkAccess()
{
    // Never deleted: requests may still be finishing while the process ends.
    static auto* const network = new QNetworkAccessManager();
    return *network;
}

}  // namespace quillorna
