#pragma once

#include "Base/Regex.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One provider of the link-cleaning rule list, compiled (every expression case-insensitive).
struct Provider {
    Regex pattern;               // the links it applies to
    QList<Regex> exceptions;     // links it leaves alone
    QList<Regex> redirections;   // first capture group: a wrapped target link
    QList<Regex> raw;            // pieces cut out of the link text
    QList<Regex> params;         // whole parameter names ("^(?:" + rule + ")$")
};

namespace CleanRules {

// The providers of a rule-list document, in the order their names appear in its text; nothing
// when it is not a rule document (no "providers" object, or one provider that is not an object).
std::optional<QList<Provider>> parse(const QByteArray& bytes);

// The list embedded in the program, parsed once; empty when that copy does not parse.
const QList<Provider>& builtIn();

// A downloaded list must hold at least 80 % as many providers as the built-in one.
bool acceptable(const QList<Provider>& list);

}
