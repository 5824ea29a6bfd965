#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <variant>

// Runs a script text that drives another application through Apple events. Nothing here can
// deliver Apple events, so every script answers the error `notAvailable`, which callers treat
// like any failed script. Tests put a recording host in its place.
namespace ScriptHost {

struct Error {
    int number = 0;
    QString message;
    bool operator==(const Error&) const = default;
};

// A script's result: a Boolean, an integer (qint64), a text, a list of those (QVariantList), or
// an invalid QVariant for a script that gives nothing.
using Answer = std::variant<Error, QVariant>;

inline constexpr int notAvailable = -1;

// Compiles and runs source synchronously on the calling thread.
Answer run(const QString& source);

// Replaces the host for this process; an empty function restores the system's.
void setForTesting(std::function<Answer(const QString& source)> host = {});

}
