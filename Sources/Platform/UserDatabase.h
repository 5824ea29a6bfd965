#pragma once

#include <QByteArray>
#include <QString>

// The user database (getpwuid): the real user's entry, whatever the environment says.
namespace UserDatabase {

// The home directory of the real user id's entry; empty when there is no entry or it names none.
QString homeOfRealUser();
// The same, as the bytes the entry holds.
QByteArray homeBytesOfRealUser();

// The login shell of that entry; empty when there is none.
QString shellOfRealUser();

}
