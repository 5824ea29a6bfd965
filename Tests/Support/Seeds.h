#pragma once

#include "Base/Sites.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The program's seed copies of the published lists (Resources/Seeds), as they ship.

// A seed file's bytes; a missing one fails the test.
QByteArray seedFile(const QString& name);

// The published public suffix list, parsed once for the whole test run.
std::shared_ptr<Suffixes> seedSuffixes();
