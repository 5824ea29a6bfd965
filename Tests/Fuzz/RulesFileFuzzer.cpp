#include "Fuzz/FuzzTarget.h"

#include "Store/RulesFile.h"

// A rules file is refused or read whole; what was read writes back to a file that reads the same.
FUZZ_TARGET(RulesFile) {
    RulesFile file;
    try {
        file = RulesFile::decode(bytes);
    } catch (const RulesFile::Failure&) {
        return;
    }
    try {
        fuzzCheck(RulesFile::decode(file.encode()).learned == file.learned, "picks survive a round trip");
    } catch (const RulesFile::Failure&) {
        fuzzCheck(false, "a written file reads back");
    }
}
