#pragma once

#include <QString>

#include <optional>

namespace quillorna {

// Removes an on-device model's folder with everything in it; a link in its place loses the
// link, never what it points at. The folder first moves aside under a hidden name beside it
// and is removed from there, so that a removal the file system stops halfway never leaves a
// folder under the model's name that misses some of its files: either the model stays whole
// where it was, or it is gone from there. Returns why it failed, or none; a folder that is
// not there is a failure too ("... does not exist").
std::optional<QString> removeModelFolder(const QString& folder);

}  // namespace quillorna
