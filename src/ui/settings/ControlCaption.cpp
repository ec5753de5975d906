/*
 * Links a caption and its control as buddies; the text form first makes the label, then calls the
 * other.
 */
#include "ui/settings/ControlCaption.h"

#include <QLabel>

namespace quillorna {

void captionControl(QLabel& caption, QWidget& control)
{
    Q_ASSERT(caption.parentWidget() == control.parentWidget());
    caption.setBuddy(&control);
    // A copy of the text: a caption changed later does not rename the control.
    control.setAccessibleName(caption.text());
}

void captionControl(const QString& caption, QWidget& control)
{
    auto* label = new QLabel(caption, control.parentWidget());
    label->hide();
    captionControl(*label, control);
}

}  // namespace quillorna
