#pragma once

class QWidget;

namespace quillorna {

// Puts the Tab stops inside `page` in the order its layouts show them (top to bottom, left
// to right, as a person reads), whatever order they were made in. A page whose rows are made
// later (a card added for an application, a row for a contact) calls it again after adding
// them.
void followReadingOrder(QWidget* page);

}  // namespace quillorna
