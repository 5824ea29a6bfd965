#include "Fuzz/FuzzTarget.h"

#include "Platform/PropertyList.h"
#include "Platform/PropertyListShape.h"

#include <plist/plist.h>

#include <utility>
#include <vector>

namespace {

// The deepest node libplist built and the nodes it built, walked with a stack of our own.
std::pair<int, qint64> measured(plist_t root) {
    int deepest = 0;
    qint64 nodes = 0;
    std::vector<std::pair<plist_t, int>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++nodes;
        deepest = std::max(deepest, depth);
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.push_back({plist_array_get_item(node, i), depth + 1});
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                free(key);
                if (!value)
                    break;
                // The key is a node of its own.
                ++nodes;
                pending.push_back({value, depth + 1});
            }
            free(iter);
        }
    }
    return {deepest, nodes};
}

}

// Long enough for lists nested tens of thousands of levels deep, where libplist's own recursion
// gives out; the shape check must turn them away before libplist sees them.
FUZZ_MAX_LENGTH(1048576)

// A list read from a file may be written back (the user defaults rewrite a whole suite), so what
// parses must also serialize, in both formats, and parse again. And whatever the shape check lets
// through, libplist builds no deeper, and no larger, than the check said.
FUZZ_TARGET(PropertyList) {
    const auto value = PropertyList::parse(bytes);
    if (value) {
        for (const auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
            const auto written = PropertyList::serialize(*value, format);
            fuzzCheck(written.has_value(), "a parsed list serializes");
            fuzzCheck(PropertyList::parse(*written).has_value(), "a serialized list parses");
        }
    }

    constexpr int limit = 8;
    if (bytes.size() > qsizetype(UINT32_MAX) || !PropertyListShape::fits(bytes, limit))
        return;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return;
    const auto [deepest, nodes] = measured(root);
    plist_free(root);
    fuzzCheck(deepest <= limit, "libplist builds no deeper than the shape check allowed");
    fuzzCheck(!bytes.startsWith("bplist00") || nodes <= bytes.size(),
              "a binary list expands to no more nodes than it has bytes");
}
