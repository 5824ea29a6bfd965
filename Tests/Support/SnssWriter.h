#pragma once

#include <QByteArray>
#include <QString>

// The fields of one navigation entry that a case may want to choose; the rest are fixed.
struct NavigationFields {
    qint32 tabId = 1;
    qint32 index = 0;
    QString url = QStringLiteral("https://a.example/");
    QString title;
    qint32 transition = 0;
    qint64 timestamp = 13'300'000'000'000'000;   // Chromium microseconds since 1601
};

// Writes the bytes of a Chromium SNSS session file: the header, then records laid out as the
// browser writes them.
class SnssWriter {
public:
    SnssWriter();

    // An "update tab navigation" record (command 6) holding a pickled navigation entry.
    SnssWriter& navigation(const NavigationFields& fields);
    // A whole record as given, its size field included: for records no browser would write.
    SnssWriter& raw(QByteArray record);

    QByteArray bytes() const { return bytes_; }

    // A well-formed record of another command: size, command id, payload.
    static QByteArray record(quint8 command, const QByteArray& payload);

private:
    QByteArray bytes_;
};
