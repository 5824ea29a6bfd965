#pragma once

#include "Base/Database.h"

struct sqlite3_stmt;

// Binds values to ?1, ?2, ... of a prepared statement; false when SQLite refuses one.
bool bindValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values);
