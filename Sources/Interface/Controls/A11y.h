#pragma once

#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class QAccessibleInterface;
class QObject;
class QWindow;

// The application's own accessibility tree, read the way an assistive application reads it:
// through Qt's accessible interfaces, from a window down. Roles carry the names assistive
// applications know them by ("AXButton", "AXCheckBox", …). A list shows only the rows it has
// made. Main thread only.
namespace A11y {

struct Item {
    QString role;      // "?" when the element has none we name
    QString name;      // its accessible name as written, else a field's placeholder; empty when both are blank
    QString path;      // its ancestors' roles from the root, each after "/": "/AXWindow/AXGroup"
    QString help;      // its help, else its description (Accessible.description in QML)
    QString subrole;   // "AXSwitch" for a switch, else empty
    QRectF frame;      // in global coordinates, origin at the top left
    // The element itself, to press or read again; owned by Qt and valid while its object lives.
    QAccessibleInterface* object = nullptr;
    QString value;
    bool enabled = true;   // false: announced as unavailable
    bool checked = false;
};

// The roles that act when pressed or changed.
const QSet<QString>& actionable();

// Tells Qt Quick's controls that an assistive application is reading them, so that each wires its
// accessible state (Qt's own platform bridge does the same when a screen reader runs). The walk
// does it each time, for the controls made since, so calling it beforehand is never needed.
void enable();

// The elements from root (a window or an item) in depth-first pre-order, each once, at most 60
// levels deep; a control's insides are part of it, not elements below it, and a hidden item and
// what it holds are none. Enables accessibility first.
std::vector<Item> items(QObject* root);
std::vector<Item> items(QAccessibleInterface* root);

// Presses the first actionable element named exactly label; false when there is none, or when
// it has no press action.
bool press(QStringView label, QObject* root);

// The controls of the window a screen-reader user cannot identify, in walk order: each
// actionable element without a name, as "unnamed ROLE[ SUBROLE][ “HELP”] at (x, y)", points from
// the top left corner of the window's content. A title-bar button and the parts of scroll bars are not counted.
QStringList problems(QWindow& window);

}
