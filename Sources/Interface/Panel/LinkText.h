#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The picker's link as it shows it: the scheme dropped, the host apart from the user info and
// port around it, so that a host hidden behind a user info ("bank.example@evil.example") cannot
// pass for the one that opens.
namespace LinkText {

struct Parts {
    QString userInfo;   // with its "@"; "" for none
    QString host;
    QString port;   // with its ":"; "" for none
    QString rest;   // the path, query and fragment as written
    bool operator==(const Parts&) const = default;
};

// The pieces of the link's text after its leading scheme, as written; nothing when the link does
// not parse or has no host, and then it shows as it is.
std::optional<Parts> parts(QStringView url);

}
