#pragma once

#include <QByteArray>

// The shape of a property list, read from its bytes before libplist builds anything. libplist
// recurses once per level while it builds, copies and frees a tree, so a list nested a few
// hundred thousand levels deep overflows the stack; it builds a binary list's shared objects
// again at every reference, so a few hundred bytes can expand into billions of nodes; and it
// aborts the process on a UTF-16 string holding U+0000. Only what passes here may reach it.
namespace PropertyListShape {

// Whether libplist may be given the bytes: the list's deepest node lies at most maxDepth
// containers down (the root is at 0); a binary list's UTF-16 strings and keys hold no U+0000, and
// the tree it expands to holds no more nodes than the list has bytes (a list whose containers are
// not shared never does, as every reference takes a byte at least). Lists starting with
// "bplist00" are read as binary, as libplist reads them, all others as XML. An XML list is also
// refused when it could be read two ways (a tag libplist does not know, a closing tag that closes
// nothing open, text where a tag must be, a quote that decides where a declaration ends, a
// document type with declarations of its own): reading it differently from libplist could miss
// levels libplist builds.
bool fits(const QByteArray& bytes, int maxDepth);

}
