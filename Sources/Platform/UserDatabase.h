#pragma once

#include <QString>

// The user database (getpwuid), which names the real user's home whatever HOME says.
namespace UserDatabase {

// The home directory of the real user id's entry; empty when there is no entry or it names none.
QString homeOfRealUser();

// The login shell of that entry; empty when there is none.
QString shellOfRealUser();

}
