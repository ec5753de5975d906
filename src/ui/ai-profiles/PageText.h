#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quillorna {

// The text styles of the AI & Language page, sized in pixels like the rest of the window.
enum class PageText { title, headline, callout, caption, caption2 };

// A label in that style; secondary and tertiary texts are drawn dimmed.
enum class TextTone { primary, secondary, tertiary };
QLabel* pageLabel(const QString& text, PageText style, TextTone tone, QWidget* parent);
// A label that wraps onto as many lines as its text needs.
QLabel* wrappingLabel(const QString& text, PageText style, TextTone tone, QWidget* parent);
void applyPageText(QWidget* widget, PageText style);
// A column that fills `owner` edge to edge, its rows `spacing` apart.
QVBoxLayout* pageColumn(QWidget* owner, int spacing);

// "lead address tail", the address a link opened in the browser.
QString linkedText(const QString& lead, const QString& address, const QString& tail = {});

}  // namespace quillorna
