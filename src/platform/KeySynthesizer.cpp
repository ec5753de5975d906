/*
 * Gives the readable name of a paste shortcut; controlV leaves the switch and shares the final
 * return.
 */
#include "platform/KeySynthesizer.h"

namespace platform {

QString pasteKeysName(PasteKeys keys)
{
    switch (keys) {
    case PasteKeys::controlShiftV:
        return QStringLiteral("Ctrl+Shift+V");
    case PasteKeys::shiftInsert:
        return QStringLiteral("Shift+Insert");
    case PasteKeys::controlV:
        break;
    }
    return QStringLiteral("Ctrl+V");
}

}  // namespace platform
