#pragma once

#include <QString>

namespace platform {

// The user's base folders of the XDG layout: the variable's value, or the standard folder
// under the home folder when it is unset or empty.

// $XDG_DATA_HOME, else ~/.local/share.
QString xdgDataHome();
// $XDG_CONFIG_HOME, else ~/.config.
QString xdgConfigHome();

}  // namespace platform
