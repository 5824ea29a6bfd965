#pragma once

#include <QByteArray>
#include <QString>

#include <variant>
#include <vector>

struct sqlite3_stmt;

// One value of a result row or a bound parameter: INTEGER, FLOAT, TEXT, or a BLOB (bound only:
// rows never carry blobs).
using SqlValue = std::variant<qint64, double, QString, QByteArray>;

// Binds values to ?1, ?2, ... of a prepared statement; false when SQLite refuses one.
bool bindValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values);
