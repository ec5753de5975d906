#pragma once

class QWidget;

namespace quillorna {

// The card at the end of the engine page that sets the engines side by side: an icon, the
// name and a few words for each. It shows no state.
QWidget* engineComparisonCard(QWidget* parent);

}  // namespace quillorna
