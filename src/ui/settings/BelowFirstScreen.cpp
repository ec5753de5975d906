#include "ui/settings/BelowFirstScreen.h"

#include <QVBoxLayout>
#include <QWidget>

namespace quillorna {

QWidget* belowFirstScreenColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->hide();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return column;
}

}  // namespace quillorna
