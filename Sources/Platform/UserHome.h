#pragma once

#include <QString>

// The user's home folder, one for the whole program, as Linux programs have it: $HOME when it
// names an absolute folder, else the user database's home of the real user, else "/". Read at
// each call; the engine keeps its own copy (Paths), which tests replace.
namespace UserHome {

QString folder();

}
