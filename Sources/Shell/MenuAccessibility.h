#pragma once

// The application's node for assistive applications, with its open menus among its children. Qt
// leaves pop-up windows out of the application's children, so the tray icon's menu, which belongs
// to no window, could not be reached by walking the tree: only its events told of it.
namespace MenuAccessibility {

// Once, after the application object exists and before an assistive application first asks for
// it (the accessibility bus is reached later, from the event loop).
void install();

}
