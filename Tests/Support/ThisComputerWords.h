#pragma once

#include <QRegularExpression>
#include <QStringList>

// The texts that name another system's programs, keys, settings pages or places (its menu bar,
// its mail program, its store), kept only where the text says the thing is not available here.
inline QStringList foreignTexts(const QStringList& texts) {
    static const QRegularExpression words(QStringLiteral(
        R"(\bMac\b|macOS|⌘|⌃|⌥|System Settings|Full Disk Access|\b[Mm]enu[ -]bar\b|\bMail\b|App Store)"));
    QStringList found;
    for (const QString& text : texts) {
        if (text.contains(words) && !text.contains(QLatin1String("not available"), Qt::CaseInsensitive))
            found << text;
    }
    return found;
}
