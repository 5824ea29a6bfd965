#pragma once

#include "SelfTest/Families.h"

class QObject;
class QQuickItem;

// The redesign group of the self-test: what it keeps from its start to its end, and its stretches
// in the order they run.
namespace SelfTest {

struct Redesign {
    explicit Redesign(Run& of) : run(of), store(*of.store), prefs(*of.prefs) {}

    Run& run;
    Store& store;
    Prefs& prefs;
    ProfilePtr work;   // "Work (Acme)"
};

void homeAndPickerChecks(Redesign& group);   // home, the copied link's card and the picker
void footerChecks(Redesign& group);          // the rail's open action, the ••• menu, Settings…
void colourChecks(Redesign& group);          // search reasons, colour modes, pop-up titles
void settingsTabChecks(Redesign& group);     // the General and Links tabs, each in a window of its own

// How many switches there are from the item on, shown or not.
int switchCount(QQuickItem* item);

// The titles of a pop-up menu's lines while it is open; none while it is closed, though its
// lines exist either way.
QStringList openMenuTitles(QObject* menu);

}
