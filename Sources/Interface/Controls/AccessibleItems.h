#pragma once

// What assistive applications are told of the views' items: Qt Quick's own account, completed
// with the enabled state, which Qt 6.4 leaves out (a control drawn disabled was reported
// enabled, and pressing it did nothing).
namespace AccessibleItems {

// Once, before an assistive application first asks (the accessibility bus is reached later,
// from the event loop); it is asked before Qt Quick's own account.
void install();

}
