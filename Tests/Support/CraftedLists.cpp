/*
 * Builds property lists nested as deep as the caller asks, as XML text or as binary bytes; the
 * binary ones are written as objects, offset table and trailer.
 */
#include "Support/CraftedLists.h"

#include <QList>

namespace {

QByteArray bigEndian(quint64 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// 255 fits in 1 byte and 256 needs 2. Stopping at 8 avoids a shift by 64 bits, which is undefined.
int widthFor(quint64 largest) {
    int width = 1;
    while (width < 8 && largest >> (8 * width) != 0)
        ++width;
    return width;
}

// Objects 0 .. levels-1 are arrays holding `references` references to the next object; the last
// object is true. Object 0 is the top.
QByteArray chain(int levels, int references) {
    const quint64 objects = quint64(levels) + 1;
    const int referenceSize = widthFor(objects - 1);
    QByteArray bytes = "bplist00";
    QList<quint64> offsets;
    for (int level = 0; level < levels; ++level) {
        offsets.append(quint64(bytes.size()));
        // The low four bits hold the count, and 15 would announce a separate length, so references
        // must stay below 15.
        bytes += char(0xA0 | references);
        for (int i = 0; i < references; ++i)
            bytes += bigEndian(quint64(level) + 1, referenceSize);
    }
    offsets.append(quint64(bytes.size()));
    bytes += char(0x09);
    const quint64 table = quint64(bytes.size());
    const int offsetSize = widthFor(table);
    for (const quint64 offset : offsets)
        bytes += bigEndian(offset, offsetSize);
    // Six zero bytes, two sizes and three 8-byte numbers make up the 32-byte trailer.
    bytes += QByteArray(6, '\0') + char(offsetSize) + char(referenceSize);
    bytes += bigEndian(objects, 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

}

QByteArray nestedXml(int depth) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
        + "<true/>" + QByteArray("</array>").repeated(depth) + "</plist>\n";
}

QByteArray nestedBinary(int depth) {
    return chain(depth, 1);
}

// Each array names the next one twice, so 3 levels take 4 objects yet unfold to 8 leaves.
QByteArray doublingBinary(int levels) {
    return chain(levels, 2);
}
