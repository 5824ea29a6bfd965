#pragma once

#include <QString>

#include <optional>

// The user's home folder, one for the whole program, as Linux programs have it: $HOME when it
// names an absolute folder, else the user database's home of the real user, else "/". Read at
// each call; the engine keeps its own copy (Paths), which tests replace.
namespace UserHome {

QString folder();

// Why the program cannot use the home, one line for the user: the bytes of its name, or of an
// XDG folder variable that places the program's files ($XDG_CONFIG_HOME, $XDG_DATA_HOME,
// $XDG_CACHE_HOME, $XDG_STATE_HOME, when absolute), are not UTF-8 text. Paths are kept as text,
// and such a name would become another folder beside the real one, where the preferences,
// sockets and logs would go. Nothing when every name is UTF-8.
std::optional<QString> unusable();

}
