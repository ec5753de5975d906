#pragma once

class QAbstractScrollArea;
class QWidget;

namespace quillorna {

// On a page that scrolls, a picker, slider or spin box takes the mouse wheel only while it
// has the keyboard focus (a click or Tab gives it); otherwise the wheel scrolls the page, so
// a pointer passing over a control while the user scrolls never changes a setting. Covers
// every such control inside `page`, also those added later. The page itself takes no focus.
void guardWheel(QAbstractScrollArea* page);

// The page a wheel over `control` scrolls instead of changing it; nothing when the control
// is not a guarded one.
QAbstractScrollArea* wheelGuardedPage(const QWidget* control);

}  // namespace quillorna
