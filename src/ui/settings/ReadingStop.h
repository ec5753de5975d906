#pragma once

class QWidget;

namespace quillorna {

// Makes a block of text that holds no control (a release and its changes, a statistic, a
// preset's instruction) a stop of the Tab key: a keyboard user reaches it in reading order
// and a screen reader reads the block's accessible name and description there, which its
// owner keeps up to date. The block shows the focus ring while it has the focus.
void makeReadingStop(QWidget& block);

}  // namespace quillorna
