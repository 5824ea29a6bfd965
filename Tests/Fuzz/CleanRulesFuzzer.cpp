/*
 * Parses the raw input and drops the result, so only a run that dies counts as a failure.
 */
#include "Fuzz/FuzzTarget.h"

#include "Links/CleanRules.h"

FUZZ_TARGET(CleanRules) {
    CleanRules::parse(bytes);
}
