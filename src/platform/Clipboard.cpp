#include "platform/Clipboard.h"

namespace platform {

std::optional<QByteArray> ClipboardContents::data(const QString& format) const
{
    for (const auto& [name, bytes] : formats) {
        if (name == format) {
            return bytes;
        }
    }
    return std::nullopt;
}

}  // namespace platform
