// Tab stops put in the order a page's layouts show them, whatever order the widgets were
// made in.

#include "ui/settings/ReadingOrder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QPushButton* button(const char* name, QWidget* parent)
{
    auto* made = new QPushButton(QString::fromLatin1(name), parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

// The names of the Tab stops after `from` in the focus chain, as far as `root` reaches.
QStringList chainFrom(QWidget* root, QWidget* from)
{
    QStringList names {from->objectName()};
    for (QWidget* widget = from->nextInFocusChain(); widget != from; widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            names.append(widget->objectName());
        }
    }
    return names;
}

TEST(ReadingOrderTest, TabStopsFollowColumnsRowsAndGridsHoweverLateTheyWereMade)
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    // Made from the bottom up, as parts built later join the end of the chain.
    QPushButton* last = button("last", &page);
    auto* grid = new QGridLayout;
    QPushButton* gridLowerLeft = button("grid 1,0", &page);
    QPushButton* gridUpperRight = button("grid 0,1", &page);
    QPushButton* gridUpperLeft = button("grid 0,0", &page);
    grid->addWidget(gridLowerLeft, 1, 0);
    grid->addWidget(gridUpperRight, 0, 1);
    grid->addWidget(gridUpperLeft, 0, 0);
    auto* card = new QWidget(&page);
    auto* cardRow = new QHBoxLayout(card);
    QPushButton* right = button("right", card);
    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("field"));
    cardRow->addWidget(new QLabel(QStringLiteral("Key"), card));
    cardRow->addWidget(field);
    cardRow->addWidget(right);
    QPushButton* first = button("first", &page);
    column->addWidget(first);
    column->addWidget(card);
    column->addLayout(grid);
    column->addWidget(last);

    quillorna::followReadingOrder(&page);

    EXPECT_EQ(
        chainFrom(&page, first), (QStringList {"first", "field", "right", "grid 0,0", "grid 0,1", "grid 1,0", "last"}));
}

}  // namespace
