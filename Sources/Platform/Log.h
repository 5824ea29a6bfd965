#pragma once

#include <QString>

#include <functional>

// The system log: one line per entry on standard error, "SUBSYSTEM[category] level: message",
// the subsystem being the application's identifier. Callers never pass a link or a secret: a
// value the user may not want in a log goes in as Log::privateValue. Any thread.
namespace Log {

enum class Level { debug, info, error };

// The message's control characters (C0, DEL, C1, the line and paragraph separators) are written
// as escapes (a line feed as a backslash and "n", an escape character as a backslash and "u{001b}"), so one
// entry is always one line.
void write(Level level, const QString& category, const QString& message);
inline void info(const QString& category, const QString& message) {
    write(Level::info, category, message);
}
inline void error(const QString& category, const QString& message) {
    write(Level::error, category, message);
}

// What stands for a private value in a line.
inline const QString privateValue = QStringLiteral("<private>");

// The text with its control characters escaped as write does it.
QString escaped(const QString& text);

// Tests take the entries instead of standard error; an empty function puts standard error back.
using Sink = std::function<void(Level level, const QString& category, const QString& message)>;
void setSinkForTesting(Sink sink = {});

}
