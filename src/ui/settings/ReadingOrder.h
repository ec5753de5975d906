#pragma once

class QScrollArea;
class QWidget;

namespace quillorna {

// Puts the Tab stops inside `page` in the order its layouts show them (top to bottom, left
// to right, as a person reads), whatever order they were made in. A page whose rows are made
// later (a card added for an application, a row for a contact) calls it again after adding
// them.
void followReadingOrder(QWidget* page);

// Scrolls `area` so that a control inside it shows whole when it gets the keyboard focus,
// however the focus came: Tab from outside the area (the sidebar), Shift+Tab into its last
// control, a control that handed its focus on, or a page that put it there. Qt's own scroll
// area follows only the Tab presses that start inside it. A click is left alone: what was
// clicked is in view already.
void keepFocusInView(QScrollArea* area);

}  // namespace quillorna
