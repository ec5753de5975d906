#pragma once

#include <QString>

namespace quillorna {

// Posted (without data) after the shortcut, the Globe-key switch or the dictation mode
// changed; the shortcut service registers again from the settings.
inline const QString hotkeyChangedNotificationName = QStringLiteral("MurmelinkHotkeyChanged");

}  // namespace quillorna
