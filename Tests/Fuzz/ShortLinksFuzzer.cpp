/*
 * Parses the raw input as short links and ignores the result; surviving is the whole check.
 */
#include "Fuzz/FuzzTarget.h"

#include "Links/ShortLinks.h"

FUZZ_TARGET(ShortLinks) {
    ShortLinks::parse(bytes);
}
