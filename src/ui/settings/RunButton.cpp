#include "ui/settings/RunButton.h"

namespace quillorna {

RunButton::RunButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setAutoDefault(false);
}

bool RunButton::focusNextPrevChild(bool next)
{
    // Qt asks the widget it is disabling to pass its focus on. An enabled button is moved
    // from by Tab through its window as usual; one that is hidden, or inside a disabled
    // page, passes the focus on as well.
    const bool losingFocusToDisabling = !isEnabled() && isVisible() && window()->focusWidget() == this
        && (parentWidget() == nullptr || parentWidget()->isEnabled());
    if (losingFocusToDisabling) {
        return true;
    }
    return QPushButton::focusNextPrevChild(next);
}

}  // namespace quillorna
