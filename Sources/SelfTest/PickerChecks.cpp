/*
 * Types the edit menu's shortcuts into the panel's search field and checks the selection, the text
 * and the clipboard, then checks that the picker lists the profiles and stays within a height when
 * there are many. The keys are looked up in the menu's own table, so the checks follow a changed
 * shortcut. The search field must have the focus and hold "github" before the keys are typed,
 * which pickerChecks sets up first. The clipboard's former contents are lost on the way.
 */
#include "Interface/Panel/PanelGeometry.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/EditMenu.h"
#include "Shell/Panel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace SelfTest {
namespace {

// The text field that has the window's keyboard, if one has.
QQuickItem* fieldEditor(QQuickWindow& window) {
    QQuickItem* focused = window.activeFocusItem();
    // Having a selectionStart property is what marks an item as a text field here; a focused item
    // without one counts as none.
    return focused && focused->property("selectionStart").isValid() ? focused : nullptr;
}

// A press and release of the key, sent to the window as the desktop sends a typed key.
void press(QQuickWindow& window, QKeyCombination key) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key.key(), key.keyboardModifiers());
        // sendEvent delivers before it returns and doesn't take ownership, so an event on the
        // stack is fine. The release follows only once the press has been handled.
        QCoreApplication::sendEvent(&window, &event);
    }
}

}

// Searches the first menu only and gives the first key of the item's sequence. The result is empty
// when there is no menu, no such item or an item without a key.
std::optional<QKeyCombination> menuKey(EditMenu::Action action) {
    const QList<EditMenu::Menu> menus = EditMenu::mainMenu();
    if (menus.isEmpty())
        return std::nullopt;
    for (const EditMenu::Item& item : menus.first().items) {
        if (item.action == action && !item.key.isEmpty())
            return item.key[0];
    }
    return std::nullopt;
}

// The steps form a chain and their order is fixed. Copy leaves the text selected, so cut can empty
// the field; paste fills it from the clipboard, and undo empties it again. The first problem stops
// the chain, as the later steps would start from the wrong text, and a single check reports it.
void editKeysCheck(QQuickWindow& window) {
    // Each key the edit menu lists, typed into the focused field holding all of "github", does
    // what its item says: copy, cut, paste, then undo the paste.
    const struct {
        EditMenu::Action action;
        const char* name;
        QString text;        // the field afterwards
        QString clipboard;   // the clipboard afterwards
    } steps[] = {
        {EditMenu::Action::copy, "Copy", QStringLiteral("github"), QStringLiteral("github")},
        {EditMenu::Action::cut, "Cut", QString(), QStringLiteral("github")},
        {EditMenu::Action::paste, "Paste", QStringLiteral("github"), QStringLiteral("github")},
        {EditMenu::Action::undo, "Undo", QString(), QStringLiteral("github")},
    };
    QString problem;
    QQuickItem* field = fieldEditor(window);
    if (!field)
        problem = QStringLiteral("search field not focused");
    if (field) {
        // Cleared so that "github" on the clipboard after the first step can only have come from
        // the copy.
        QGuiApplication::clipboard()->clear();
        QMetaObject::invokeMethod(field, "selectAll");
    }
    for (const auto& step : steps) {
        if (!problem.isEmpty())
            break;
        const std::optional<QKeyCombination> key = menuKey(step.action);
        if (!key) {
            problem = QStringLiteral("the edit menu has no key for ") + QLatin1String(step.name);
            break;
        }
        press(window, *key);
        // Looked up afresh after each key, so the text is read from the field that has the focus
        // now; if none has, the step fails.
        field = fieldEditor(window);
        const auto done = [&] {
            return field && field->property("text").toString() == step.text
                && QGuiApplication::clipboard()->text() == step.clipboard;
        };
        // Text and clipboard must both match within a second. The message quotes both as they are,
        // which shows which of them was wrong.
        if (!waitUntil(done, 1))
            problem = QKeySequence(*key).toString() + QStringLiteral(" did not ")
                + QString::fromLatin1(step.name).toLower() + QStringLiteral(": field \"")
                + (field ? field->property("text").toString() : QString()) + QStringLiteral("\", clipboard \"")
                + QGuiApplication::clipboard()->text() + u'"';
    }
    check(QStringLiteral("⌘X, ⌘C, ⌘V have menu items"), problem.isEmpty(), [=] { return problem; });
}

void pickerChecks(Run& run) {
    Store& store = *run.store;
    Panel& panel = *run.panel;

    store.setQuery(QString());
    settle(panel);
    EditMenu::install();
    store.setQuery(QStringLiteral("github"));
    // The focus may follow the query with a delay. If it never comes, field is null and the check
    // below says so.
    waitUntil([&] { return fieldEditor(panel) != nullptr; }, 1);
    QQuickItem* field = fieldEditor(panel);
    // The key the edit menu lists for Select All, typed as a user types it (Control stands for the
    // Command key here, as in every window of the application).
    const std::optional<QKeyCombination> selectAll = menuKey(EditMenu::Action::selectAll);
    // Gives start and length, not start and end. With all six letters of "github" selected that is
    // {0, 6}; a selection from 2 to 6 would give {2, 4}. It reads through field, so call it only
    // when there is one.
    const auto selected = [&] {
        const int start = field->property("selectionStart").toInt();
        return std::pair{start, field->property("selectionEnd").toInt() - start};
    };
    if (field && selectAll) {
        press(panel, *selectAll);
        waitUntil([&] { return selected() == std::pair{0, 6}; }, 1);
    }
    // The order of the conditions matters: selected() is reached only when there is a field. The
    // failure text rules out the same cases in the same order.
    check(QStringLiteral("⌘A selects the search text"), field && selectAll && selected() == std::pair{0, 6}, [&] {
        if (!field)
            return QStringLiteral("search field not focused");
        if (!selectAll)
            return QStringLiteral("the edit menu has no key for Select All");
        return u'{' + QString::number(selected().first) + QStringLiteral(", ") + QString::number(selected().second)
            + u'}';
    });
    // Doesn't depend on the check above having passed, since it selects the text again itself.
    editKeysCheck(panel);

    store.setQuery(QString());
    settle(panel);
    store.pick(roadmapLink, nullptr, std::nullopt);
    settle(panel);
    check(QStringLiteral("picker lists every profile"), size_t(store.choices().size()) == store.profiles().size(),
          [&] { return QString::number(store.choices().size()); });
    audit(panel, QStringLiteral("picker"));

    // The list is doubled so that a run with few profiles can reach the scrolling limit: 7 choices
    // become 14. The copy is needed to put the real list back at the end.
    const QList<Choice> saved = store.choices();
    store.setChoices(saved + saved);
    settle(panel);
    // The number of choices shows that the limit was reached, and the height below 800 that the
    // panel did not simply grow with the list.
    check(QStringLiteral("the picker scrolls past 12 profiles"),
          store.choices().size() >= PanelGeometry::pickerScrollsFrom && panel.frameGeometry().height() < 800, [&] {
              return QString::number(store.choices().size()) + QStringLiteral(" profiles, panel ")
                  + describe(QSizeF(panel.frameGeometry().size()));
          });
    store.setChoices(saved);
}

}
