#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace ShortLinks {

// The hosts of a short-link host list (one a line, "#" comments), lower-cased; nothing when
// the bytes are not UTF-8, hold fewer than 1000 valid hosts, or fewer than 90 % of their
// counted lines are valid hosts.
std::optional<QSet<QString>> parse(const QByteArray& bytes);

}
