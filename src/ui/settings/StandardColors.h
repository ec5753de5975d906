#pragma once

#include <QColor>

namespace quillorna {

// The desktop-independent accent colours the pages use for meaning: blue for information
// and links, green for success, orange for warnings, purple and cyan for decoration.
namespace standardColors {
QColor blue();
QColor green();
QColor orange();
QColor purple();
QColor cyan();
QColor red();
}  // namespace standardColors

}  // namespace quillorna
