#pragma once

#include <QString>

// The user database (getpwuid): the real user's entry, whatever the environment says.
namespace UserDatabase {

// The home directory of the real user id's entry; empty when there is no entry or it names none.
QString homeOfRealUser();

// The login shell of that entry; empty when there is none.
QString shellOfRealUser();

}
