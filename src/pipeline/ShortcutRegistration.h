#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillorna {

// What a page that changes the dictation shortcut asks the shortcut service, which may not
// exist yet when the page is built. An empty function, or one whose service is gone,
// answers nothing.
struct ShortcutRegistration {
    // Why the stored shortcut could not be registered; nothing while it is registered.
    std::function<std::optional<QString>()> error;
    // Whether a shortcut (key code and modifier mask as stored) could be registered now,
    // while the current one stays registered: nothing when it could, or why not.
    std::function<std::optional<QString>(std::uint32_t keyCode, std::uint32_t modifiers)> attempt;
};

}  // namespace quillorna
