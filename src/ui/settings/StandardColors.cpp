/*
 * Builds six opaque accent colours from fixed RGB bytes, a new QColor per call, so neither the
 * palette nor the colour scheme changes them.
 */
#include "ui/settings/StandardColors.h"

namespace quillorna::standardColors {

QColor blue()
{
    return QColor(0x00, 0x7A, 0xFF);
}

QColor green()
{
    return QColor(0x28, 0xA7, 0x45);
}

QColor orange()
{
    return QColor(0xF0, 0x8A, 0x00);
}

QColor purple()
{
    return QColor(0xAF, 0x52, 0xDE);
}

QColor cyan()
{
    return QColor(0x32, 0xAD, 0xE6);
}

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

}  // namespace quillorna::standardColors
