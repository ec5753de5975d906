// A row that shows and hides its own buttons keeps the keyboard inside itself.

#include "ui/settings/FocusHandOver.h"
#include "support/EventLoopWait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using quillorna::showInRow;

// Two rows of buttons in an active window, the keyboard on the first row's Remove.
class FocusHandOverTest : public ::testing::Test
{
protected:
    FocusHandOverTest()
    {
        auto* column = new QVBoxLayout(&window);
        row = new QWidget;
        auto* buttons = new QHBoxLayout(row);
        test = new QPushButton(QStringLiteral("Test"));
        remove = new QPushButton(QStringLiteral("Remove"));
        buttons->addWidget(test);
        buttons->addWidget(remove);
        column->addWidget(row);
        nextRow = new QPushButton(QStringLiteral("Add key"));
        column->addWidget(nextRow);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(testing_support::runEventLoopUntil([&] { return QApplication::activeWindow() == &window; }));
        remove->setFocus(Qt::TabFocusReason);
    }

    bool keyboardIsInTheRow() const
    {
        QWidget* focused = QApplication::focusWidget();
        return focused == row || row->isAncestorOf(focused);
    }

    QWidget window;
    QWidget* row = nullptr;
    QPushButton* test = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* nextRow = nullptr;
};

TEST_F(FocusHandOverTest, TheFocusedButtonGoingHandsTheKeyboardToOneThatStays)
{
    showInRow({{test, true}, {remove, false}});
    EXPECT_EQ(QApplication::focusWidget(), test);
    EXPECT_FALSE(remove->isVisible());
}

// While the row reads its keyring it shows none of its buttons: the keyboard stays on the
// row, where Space does nothing, instead of passing to the next row's button.
TEST_F(FocusHandOverTest, WhenNoButtonStaysTheKeyboardStaysOnTheRow)
{
    showInRow({{test, false}, {remove, false}});
    EXPECT_TRUE(keyboardIsInTheRow()) << QApplication::focusWidget();
    EXPECT_NE(QApplication::focusWidget(), nextRow);
    EXPECT_FALSE(test->isVisible());
}

}  // namespace
