#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/EditMenu.h"
#include "Shell/Panel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace SelfTest {
namespace {

// Whether the first menu of the main menu offers the letter's key.
bool menuKeyPresent(const QString& letter) {
    const QList<EditMenu::Menu> menus = EditMenu::mainMenu();
    if (menus.isEmpty())
        return false;
    for (const EditMenu::Item& item : menus.first().items) {
        if (item.key.count() == 1 && QKeySequence(item.key[0].key()).toString().toLower() == letter)
            return true;
    }
    return false;
}

// The text field that has the panel's keyboard, if one has.
QQuickItem* fieldEditor(Panel& panel) {
    QQuickItem* focused = panel.activeFocusItem();
    return focused && focused->property("selectionStart").isValid() ? focused : nullptr;
}

void sendKey(Panel& panel, QEvent::Type type) {
    QKeyEvent event(type, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&panel, &event);
}

}

void pickerChecks(Run& run) {
    Store& store = *run.store;
    Panel& panel = *run.panel;

    store.setQuery(QString());
    wait(0.4);
    EditMenu::install();
    store.setQuery(QStringLiteral("github"));
    wait(0.4);
    QQuickItem* field = fieldEditor(panel);
    // Control stands for the Command key here, as in every window of the application.
    sendKey(panel, QEvent::KeyPress);
    sendKey(panel, QEvent::KeyRelease);
    wait(0.2);
    const auto selected = [&] {
        const int start = field->property("selectionStart").toInt();
        return std::pair{start, field->property("selectionEnd").toInt() - start};
    };
    check(QStringLiteral("⌘A selects the search text"), field && selected() == std::pair{0, 6}, [&] {
        if (!field)
            return QStringLiteral("search field not focused");
        return u'{' + QString::number(selected().first) + QStringLiteral(", ") + QString::number(selected().second)
            + u'}';
    });
    check(QStringLiteral("⌘X, ⌘C, ⌘V have menu items"),
          menuKeyPresent(QStringLiteral("x")) && menuKeyPresent(QStringLiteral("c"))
              && menuKeyPresent(QStringLiteral("v")) && menuKeyPresent(QStringLiteral("z")));

    store.setQuery(QString());
    wait(0.4);
    store.pick(roadmapLink, nullptr, std::nullopt);
    wait(0.4);
    check(QStringLiteral("picker lists every profile"), size_t(store.choices().size()) == store.profiles().size(),
          [&] { return QString::number(store.choices().size()); });
    audit(panel, QStringLiteral("picker"));

    const QList<Choice> saved = store.choices();
    store.setChoices(saved + saved);
    wait(0.4);
    check(QStringLiteral("the picker scrolls past 12 profiles"),
          store.choices().size() >= 13 && panel.frameGeometry().height() < 800, [&] {
              return QString::number(store.choices().size()) + QStringLiteral(" profiles, panel ")
                  + describe(QSizeF(panel.frameGeometry().size()));
          });
    store.setChoices(saved);
}

}
