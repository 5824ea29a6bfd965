/*
 * Binds a list of variant values to a prepared statement by position, stopping at the first one
 * SQLite refuses; the values before it stay bound.
 */
#include "Base/SqlBind.h"

#include <sqlite3.h>

bool bindValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int index = int(i) + 1;
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<qint64>(&values[i])) {
            result = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&values[i])) {
            result = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* blob = std::get_if<QByteArray>(&values[i])) {
            result = sqlite3_bind_blob(statement, index, blob->constData(), int(blob->size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray text = std::get<QString>(values[i]).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once; text is gone at the end of
            // this branch, before the statement runs.
            result = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (result != SQLITE_OK)
            return false;
    }
    return true;
}
