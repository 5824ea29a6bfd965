#include "Fuzz/FuzzTarget.h"

#include "Platform/PropertyList.h"

// A list read from a file may be written back (the user defaults rewrite a whole suite), so what
// parses must also serialize, in both formats, and parse again.
FUZZ_TARGET(PropertyList) {
    const auto value = PropertyList::parse(bytes);
    if (!value)
        return;
    for (const auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
        const auto written = PropertyList::serialize(*value, format);
        fuzzCheck(written.has_value(), "a parsed list serializes");
        fuzzCheck(PropertyList::parse(*written).has_value(), "a serialized list parses");
    }
}
