#pragma once

#include <QString>

namespace platform {

// The plain text of a feed item's release notes. Notes written in the small set of markup
// feeds use (paragraphs, headings, lists, line breaks, emphasis, links, entities) become
// paragraphs of text, list items lines starting with "• "; every tag is dropped, so nothing
// the notes name is ever loaded or laid out as a table. Notes without markup keep their
// lines. One pass over the text, however it is made.
QString releaseNotesText(const QString& notes);

}  // namespace platform
