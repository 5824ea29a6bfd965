#pragma once

// What assistive applications are told of the views' items: Qt Quick's own account, completed
// with what Qt 6.4 leaves out: the enabled state (a control drawn disabled was reported enabled,
// and pressing it did nothing), a list's rows set aside for reuse as hidden (each result was
// read twice), and an item scrolled out of its list or window as off screen.
namespace AccessibleItems {

// Once, before an assistive application first asks (the accessibility bus is reached later,
// from the event loop); it is asked before Qt Quick's own account.
void install();

}
