#pragma once

#include <QString>

#include <optional>

namespace quillorna {

// Removes an on-device model's folder with everything in it; a link in its place loses the
// link, never what it points at. Returns why it failed, or none; a folder that is not there
// is a failure too ("... does not exist").
std::optional<QString> removeModelFolder(const QString& folder);

}  // namespace quillorna
