#include "Interface/Controls/A11y.h"
#include "Ranking/Index.h"
#include "SelfTest/Redesign.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

namespace SelfTest {
namespace {

// A line of the ••• menu as recorded while it was open.
struct MenuLine {
    QString title;
    QString key;   // the key of its shortcut, lower case unless Shift is part of it; "" without one
    QPointer<QObject> item;
};

QString keyOf(const QString& shortcut) {
    if (shortcut.isEmpty())
        return QString();
    const QString key = shortcut.section(u'+', -1);
    return shortcut.contains(QLatin1String("Shift+")) ? key.toUpper() : key.toLower();
}

// The menu a button pops up: the first Menu among its children.
QObject* menuOf(QQuickItem* button) {
    for (QObject* child : button->children()) {
        if (child->inherits("QQuickMenu"))
            return child;
    }
    return nullptr;
}

// The first pop-up button from the item on, each item before those inside it: a button that
// carries its menu.
QQuickItem* firstPopup(QQuickItem* item) {
    if (!item)
        return nullptr;
    if (item->inherits("QQuickAbstractButton") && menuOf(item))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = firstPopup(child))
            return found;
    }
    return nullptr;
}

// The lines of the menu while it is open; none while it is closed (its items exist either way).
QList<MenuLine> linesOf(QObject* menu) {
    QList<MenuLine> lines;
    if (!menu || !menu->property("opened").toBool())
        return lines;
    const int count = menu->property("count").toInt();
    for (int at = 0; at < count; ++at) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, at));
        if (item && item->isVisible())
            lines.append({item->property("text").toString(), keyOf(item->property("shortcut").toString()), item});
    }
    return lines;
}

const MenuLine* titled(const QList<MenuLine>& lines, const QString& title) {
    for (const MenuLine& line : lines) {
        if (line.title == title)
            return &line;
    }
    return nullptr;
}

QString yes(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<double> builtAt(const Store& store) {
    return store.index() ? std::optional(store.index()->builtAt()) : std::nullopt;
}

}

QStringList openMenuTitles(QObject* menu) {
    QStringList titles;
    for (const MenuLine& line : linesOf(menu))
        titles.append(line.title);
    return titles;
}

void footerChecks(Redesign& group) {
    Store& store = group.store;
    Panel& panel = *group.run.panel;

    // The tile's open button is the rail's action for a screen reader here.
    const std::optional<double> before = store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
    const QString open =
        group.work ? QStringLiteral("Open %1 in %2").arg(group.work->name(), group.work->browser().name()) : QString();
    bool found = false;
    for (const A11y::Item& item : A11y::items(&panel))
        found = found || item.name == open;
    const bool ran = found && A11y::press(open, &panel);
    waitUntil([&] { return store.lastOpened && std::optional(store.lastOpened->at) != before; }, 2);
    const std::optional<double> after = store.lastOpened ? std::optional(store.lastOpened->at) : std::nullopt;
    check(QStringLiteral("design: VoiceOver can open a profile from the rail"),
          after != before && group.work && store.lastOpened->choice.profile == group.work,
          [&] { return QStringLiteral("action ") + yes(found) + QStringLiteral(", ran ") + yes(ran); });

    // The menu is read from its lines while it is open, then closed; up to three tries, since the
    // panel may lose the keyboard between them.
    QList<MenuLine> seen;
    QQuickItem* button = firstPopup(panel.contentItem());
    int opened = 0;
    int lost = 0;
    for (int attempt = 0; button && attempt < 3 && !titled(seen, QStringLiteral("Quit Brevanto")); ++attempt) {
        if (!panel.isVisible() || QGuiApplication::focusWindow() != &panel) {
            panel.show();
            panel.setFramePosition(QPoint(-20000, -20000));
            panel.requestActivate();
            waitUntil([&] { return QGuiApplication::focusWindow() == &panel; }, 1);
        }
        QObject* menu = menuOf(button);
        QMetaObject::invokeMethod(button, "clicked");
        waitUntil(
            [&] {
                seen = linesOf(menu);
                return titled(seen, QStringLiteral("Quit Brevanto")) != nullptr;
            },
            2);
        if (menu) {
            QMetaObject::invokeMethod(menu, "close");
            waitUntil([&] { return !menu->property("visible").toBool(); }, 1);
        }
        ++opened;
        if (QGuiApplication::focusWindow() != &panel)
            ++lost;
    }
    const MenuLine* refresh = titled(seen, QStringLiteral("Refresh Profiles"));
    const MenuLine* quit = titled(seen, QStringLiteral("Quit Brevanto"));
    const bool aged = std::any_of(seen.begin(), seen.end(), [](const MenuLine& line) {
        return line.title.startsWith(QLatin1String("Browsers last read"));
    });
    check(QStringLiteral("design: the ••• menu has Refresh Profiles ⌘R and Quit ⌘Q"),
          refresh && refresh->key == QLatin1String("r") && quit && quit->key == QLatin1String("q") && aged, [&] {
              QStringList each;
              for (const MenuLine& line : seen)
                  each.append(line.title + u' ' + line.key);
              return each.join(QStringLiteral(", ")) + QStringLiteral(" (button found: ") + yes(button)
                  + QStringLiteral(", opened ") + QString::number(opened)
                  + QStringLiteral(" times, the panel lost the keyboard ") + QString::number(lost)
                  + QStringLiteral(" times)");
          });

    if (refresh && refresh->item) {
        const std::optional<double> builtBefore = builtAt(store);
        // As when the user chooses it.
        QMetaObject::invokeMethod(refresh->item, "triggered");
        waitUntil([&] { return builtAt(store) != builtBefore; }, 20);
        check(QStringLiteral("…and Refresh Profiles reads the browsers again"), builtAt(store) != builtBefore);
    }

    check(QStringLiteral("design: the footer names Settings… with its shortcut"),
          buttons(&panel).contains(QStringLiteral("Settings…, Ctrl+,")), [&] { return sorted(buttons(&panel)); });
}

}
