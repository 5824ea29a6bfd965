#include "Interface/Controls/A11y.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHash>
#include <QObject>
#include <QQuickItem>
#include <QVariant>
#include <QWindow>

namespace A11y {

namespace {

constexpr int deepest = 59;

QString roleName(QAccessible::Role role) {
    static const QHash<int, QString> names = {
        {QAccessible::Window, QStringLiteral("AXWindow")},
        {QAccessible::Dialog, QStringLiteral("AXWindow")},
        {QAccessible::Button, QStringLiteral("AXButton")},
        {QAccessible::CheckBox, QStringLiteral("AXCheckBox")},
        {QAccessible::RadioButton, QStringLiteral("AXRadioButton")},
        {QAccessible::ComboBox, QStringLiteral("AXPopUpButton")},
        {QAccessible::ButtonMenu, QStringLiteral("AXMenuButton")},
        {QAccessible::ButtonDropDown, QStringLiteral("AXMenuButton")},
        {QAccessible::Link, QStringLiteral("AXLink")},
        {QAccessible::Slider, QStringLiteral("AXSlider")},
        {QAccessible::EditableText, QStringLiteral("AXTextField")},
        {QAccessible::SpinBox, QStringLiteral("AXIncrementor")},
        {QAccessible::StaticText, QStringLiteral("AXStaticText")},
        {QAccessible::Heading, QStringLiteral("AXHeading")},
        {QAccessible::Graphic, QStringLiteral("AXImage")},
        {QAccessible::Grouping, QStringLiteral("AXGroup")},
        {QAccessible::Pane, QStringLiteral("AXGroup")},
        {QAccessible::Client, QStringLiteral("AXGroup")},
        {QAccessible::List, QStringLiteral("AXList")},
        {QAccessible::ListItem, QStringLiteral("AXCell")},
        {QAccessible::Table, QStringLiteral("AXTable")},
        {QAccessible::Row, QStringLiteral("AXRow")},
        {QAccessible::Cell, QStringLiteral("AXCell")},
        {QAccessible::ScrollBar, QStringLiteral("AXScrollBar")},
        {QAccessible::ProgressBar, QStringLiteral("AXProgressIndicator")},
        {QAccessible::ToolTip, QStringLiteral("AXHelpTag")},
        {QAccessible::PopupMenu, QStringLiteral("AXMenu")},
        {QAccessible::MenuBar, QStringLiteral("AXMenuBar")},
        {QAccessible::MenuItem, QStringLiteral("AXMenuItem")},
        {QAccessible::PageTab, QStringLiteral("AXRadioButton")},
        {QAccessible::PageTabList, QStringLiteral("AXTabGroup")},
        {QAccessible::Separator, QStringLiteral("AXSplitter")},
        {QAccessible::Notification, QStringLiteral("AXGroup")},
    };
    return names.value(role, QStringLiteral("?"));
}

bool blank(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    return start == text.size();
}

// A switch is a check box to Qt; assistive applications tell it apart by its subrole.
QString subroleOf(QAccessibleInterface* element) {
    QObject* object = element->object();
    return object && object->inherits("QQuickSwitch") ? QStringLiteral("AXSwitch") : QString();
}

// A text field says what it is for by its placeholder when it has no label: our fields keep it
// in "placeholder", Qt Quick's own in "placeholderText".
QString placeholderOf(QAccessibleInterface* element) {
    if (element->role() != QAccessible::EditableText || !element->object())
        return {};
    for (const char* property : {"placeholder", "placeholderText"}) {
        const QVariant value = element->object()->property(property);
        if (value.typeId() == QMetaType::QString && !blank(value.toString()))
            return value.toString();
    }
    return {};
}

void visit(QAccessibleInterface* element, const QString& path, int depth, std::vector<Item>& list,
           QSet<QAccessibleInterface*>& seen) {
    if (!element || depth > deepest || seen.contains(element) || !element->isValid())
        return;
    seen.insert(element);
    // A hidden view is no element, as on screen: a face not shown, a button not offered now.
    if (element->state().invisible)
        return;

    Item item;
    item.role = roleName(element->role());
    const QString label = element->text(QAccessible::Name);
    if (!blank(label))
        item.name = label;
    else if (const QString placeholder = placeholderOf(element); !blank(placeholder))
        item.name = placeholder;
    item.path = path;
    // Qt's bridge to assistive applications reads a control's help from its description.
    item.help = element->text(QAccessible::Help);
    if (item.help.isEmpty())
        item.help = element->text(QAccessible::Description);
    item.subrole = subroleOf(element);
    item.frame = element->rect();
    item.object = element;
    item.value = element->text(QAccessible::Value);
    // Qt 6.4 does not pass a disabled Qt Quick control's state on: the walk reads the item too.
    const auto* quick = qobject_cast<const QQuickItem*>(element->object());
    item.enabled = !element->state().disabled && (!quick || quick->isEnabled());
    item.checked = element->state().checked;
    const QString role = item.role;
    list.push_back(std::move(item));

    // A control is read as one element, as assistive applications read controls: what it draws
    // inside (its label, a row's parts) makes its name, not elements of their own.
    if (actionable().contains(role) || role == u"AXMenuItem")
        return;
    const QString below = path + u'/' + role;
    for (int i = 0; i < element->childCount(); ++i)
        visit(element->child(i), below, depth + 1, list, seen);
}

}

const QSet<QString>& actionable() {
    static const QSet<QString> roles = {
        QStringLiteral("AXButton"),      QStringLiteral("AXCheckBox"),
        QStringLiteral("AXRadioButton"), QStringLiteral("AXPopUpButton"),
        QStringLiteral("AXMenuButton"),  QStringLiteral("AXLink"),
        QStringLiteral("AXSlider"),      QStringLiteral("AXTextField"),
        QStringLiteral("AXComboBox"),    QStringLiteral("AXDisclosureTriangle"),
        QStringLiteral("AXIncrementor"), QStringLiteral("AXColorWell"),
        QStringLiteral("AXSwitch"),      QStringLiteral("AXToggle"),
    };
    return roles;
}

void enable() {
    QAccessible::setActive(true);
}

std::vector<Item> items(QAccessibleInterface* root) {
    enable();
    std::vector<Item> list;
    QSet<QAccessibleInterface*> seen;
    visit(root, QString(), 0, list, seen);
    return list;
}

std::vector<Item> items(QObject* root) {
    enable();
    return items(root ? QAccessible::queryAccessibleInterface(root) : nullptr);
}

bool press(QStringView label, QObject* root) {
    for (const Item& item : items(root)) {
        if (!actionable().contains(item.role) || item.name != label)
            continue;
        QAccessibleActionInterface* actions = item.object->actionInterface();
        if (!actions)
            return false;
        const QStringList names = actions->actionNames();
        for (const QString& action :
             {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
            if (names.contains(action)) {
                actions->doAction(action);
                return true;
            }
        }
        return false;
    }
    return false;
}

QStringList problems(QWindow& window) {
    QStringList found;
    // From the top left of what the window shows, as its views place their controls.
    const QRect frame = window.geometry();
    for (const Item& item : items(&window)) {
        if (item.subrole.endsWith(u"Button") && item.path == u"/AXWindow")
            continue;
        if (item.path.endsWith(u"/AXScrollBar"))
            continue;
        if (!actionable().contains(item.role) || !item.name.isEmpty())
            continue;
        QString problem = QStringLiteral("unnamed ") + item.role;
        if (!item.subrole.isEmpty())
            problem += u' ' + item.subrole;
        if (!item.help.isEmpty())
            problem += QStringLiteral(" \u201C") + item.help + QStringLiteral("\u201D");
        // Frames have their origin at the top left here, so the distance down is taken from the
        // tops directly.
        problem +=
            QString::asprintf(" at (%.0f, %.0f)", item.frame.left() - frame.left(), item.frame.top() - frame.top());
        found.append(problem);
    }
    return found;
}

}
