#include "Entry.h"

#include <cstdio>

namespace Entry {

int run(const QStringList& args, const std::optional<QString>& bundleID) {
    Q_UNUSED(args);
    Q_UNUSED(bundleID);
    // No mode and no application is in this build yet: with or without a bundle the process
    // shows what it can be asked for.
    std::fputs(usageLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 2;
}

}
