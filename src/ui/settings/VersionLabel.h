#pragma once

#include <QString>

#include <optional>

namespace quillorna {

// "v" and the program's version, "v?" when the build has none.
QString sidebarVersionLabel();
QString sidebarVersionLabel(const std::optional<QString>& shortVersion);

}  // namespace quillorna
