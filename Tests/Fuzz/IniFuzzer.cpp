/*
 * Hands the input to the INI reader through a temporary file, since that reader takes a path.
 */
#include "Fuzz/FuzzTarget.h"

#include "BrowserData/Firefox/FirefoxProfiles.h"

FUZZ_TARGET(Ini) {
    readINI(fuzzFile(QStringLiteral("profiles.ini"), bytes));
}
