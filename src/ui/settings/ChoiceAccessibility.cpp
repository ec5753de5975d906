/*
 * Gives marked buttons an accessible interface of their own. exposeAsChoice() stores the role as a
 * dynamic property on the button, and the factory reads it back when Qt asks for an interface,
 * since it is handed only a class name and the object. Objects without the property get null,
 * which leaves them to Qt's other factories.
 */
#include "ui/settings/ChoiceAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace quillorna {
namespace {

constexpr const char* roleProperty = "quillornaChoiceRole";

class ChoiceAccessible : public QAccessibleWidget
{
public:
    ChoiceAccessible(QAbstractButton* button, ChoiceRole role)
        : QAccessibleWidget(button, role == ChoiceRole::tab ? QAccessible::PageTab : QAccessible::RadioButton)
        , m_role(role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool chosen = button()->isChecked();
        // A tab reports its choice as selected as well as checked; a radio button only as checked.
        if (m_role == ChoiceRole::tab) {
            state.selectable = true;
            state.selected = chosen;
        }
        state.checkable = true;
        state.checked = chosen;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // The plain widget interface knows nothing of a button's caption, so the caption stands in
        // when no accessible name was set.
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) {
            return button()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return QStringList {pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            // click() goes the way of a user's press, signals included, and does nothing on a
            // disabled button.
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    // The cast holds because the constructor accepts only a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    ChoiceRole m_role;
};

QAccessibleInterface* choiceFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button == nullptr) {
        return nullptr;
    }
    const QVariant role = button->property(roleProperty);
    return role.isValid() ? new ChoiceAccessible(button, ChoiceRole(role.toInt())) : nullptr;
}

}  // namespace

void exposeAsChoice(QAbstractButton& button, ChoiceRole role)
{
    // A local static, so the factory is installed once however many buttons are exposed.
    static const bool installed = [] {
        QAccessible::installFactory(choiceFactory);
        return true;
    }();
    Q_UNUSED(installed);
    button.setCheckable(true);
    // Written before the kept interface is dropped, so the one made next finds its role.
    button.setProperty(roleProperty, int(role));
    // Qt may have made and kept the plain button's interface already (while the button was
    // built, before the factory was there): dropped, it is made again as the choice it is.
    if (QAccessibleInterface* kept = QAccessible::queryAccessibleInterface(&button)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
    }
}

}  // namespace quillorna
