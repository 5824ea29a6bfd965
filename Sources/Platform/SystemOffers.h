#pragma once

// What this system offers of the facilities the application can use elsewhere. Where one is
// missing, the views leave out what would ask for it, show its switch off and disabled with the
// note, and the shell registers no shortcut for it.
namespace SystemOffers {

// Apple events to other applications: reading, switching and closing browser tabs.
inline constexpr bool scripting = false;
// Driving other applications' windows and menus (the Accessibility permission).
inline constexpr bool windowControl = false;
// Safari's extension manager, which tells whether Safari's extension is on.
inline constexpr bool safariExtension = false;
// A system search index that offers the program's profiles and sites (the search stand-in only
// records what it is handed).
inline constexpr bool systemSearch = false;

}
