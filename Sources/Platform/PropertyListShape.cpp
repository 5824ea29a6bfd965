#include "Platform/PropertyListShape.h"

#include <QByteArrayView>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace PropertyListShape {
namespace {

quint64 bigEndian(const char* at, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | quint8(at[i]);
    return value;
}

quint64 bigEndian(const QByteArray& bytes, qsizetype at, int width) {
    return bigEndian(bytes.constData() + at, width);
}

// libplist aborts the process when a UTF-16 string or key of a binary list holds U+0000 (its
// getters assert that the text has no zero in it), so such a list is refused before libplist
// sees it. Walks the offset table's objects, every bound checked; a list whose table cannot be
// walked is refused too, as libplist would refuse it.
bool binaryStringsAreSafe(const QByteArray& bytes) {
    constexpr qsizetype headerSize = 8, trailerSize = 32;
    const qsizetype size = bytes.size();
    if (size < headerSize + trailerSize)
        return false;
    const qsizetype trailer = size - trailerSize;
    const int offsetSize = quint8(bytes[trailer + 6]);
    const quint64 objects = bigEndian(bytes, trailer + 8, 8);
    const quint64 table = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table < quint64(headerSize) || table > quint64(trailer)
        || objects > (quint64(trailer) - table) / quint64(offsetSize))
        return false;
    for (quint64 i = 0; i < objects; ++i) {
        const quint64 offset = bigEndian(bytes, qsizetype(table + i * quint64(offsetSize)), offsetSize);
        if (offset < quint64(headerSize) || offset >= table)
            return false;
        qsizetype at = qsizetype(offset);
        const quint8 marker = quint8(bytes[at++]);
        if (marker >> 4 != 0x6)
            continue;
        quint64 length = marker & 0xF;
        if (length == 0xF) {
            // The length follows as an integer object of 1, 2, 4 or 8 bytes.
            if (at >= qsizetype(table))
                return false;
            const quint8 integer = quint8(bytes[at++]);
            const int width = 1 << (integer & 0xF);
            if (integer >> 4 != 0x1 || width > 8 || quint64(at) + quint64(width) > table)
                return false;
            length = bigEndian(bytes, at, width);
            at += width;
        }
        if (length > (table - quint64(at)) / 2)
            return false;
        for (quint64 unit = 0; unit < length; ++unit) {
            if (bytes[at + qsizetype(2 * unit)] == 0 && bytes[at + qsizetype(2 * unit) + 1] == 0)
                return false;
        }
    }
    return true;
}

// The binary form: objects found through the offset table, containers holding references to
// other objects by number. The walk follows references from the top object with a stack of its
// own, remembering each object's height and the nodes it expands to, so that a shared object is
// measured once however often it is referenced.
class BinaryList {
public:
    explicit BinaryList(const QByteArray& bytes) : bytes_(bytes) {}

    bool fits(int maxDepth) {
        constexpr qsizetype headerSize = 8, trailerSize = 32;
        const qsizetype size = bytes_.size();
        if (size < headerSize + trailerSize)
            return false;
        const char* trailer = bytes_.constData() + size - trailerSize;
        offsetSize_ = quint8(trailer[6]);
        referenceSize_ = quint8(trailer[7]);
        objects_ = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        const quint64 tableEnd = quint64(size - trailerSize);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8
            || table_ < quint64(headerSize) || table_ > tableEnd || objects_ > (tableEnd - table_) / offsetSize_
            || top >= objects_)
            return false;
        // Every node but the top one is a reference, and a reference takes a byte at least.
        const quint64 nodeLimit = quint64(size);

        height_.assign(objects_, unmeasured);
        nodes_.assign(objects_, 0);
        std::vector<Frame> path;
        if (!enter(top, path, nodeLimit))
            return false;
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next == frame.references) {
                // Measured: hand the height and the count to the container holding it.
                height_[frame.object] = frame.height;
                nodes_[frame.object] = quint32(frame.nodes);
                const Frame done = frame;
                path.pop_back();
                if (!path.empty() && !add(path.back(), done.height, quint32(done.nodes), nodeLimit))
                    return false;
                continue;
            }
            const quint64 child =
                bigEndian(bytes_.constData() + frame.referencesAt + qsizetype(frame.next * quint64(referenceSize_)),
                          referenceSize_);
            ++frame.next;
            if (child >= objects_ || height_[child] == onPath)
                return false;   // nothing there, or a loop libplist would follow for ever
            // The child lies as many containers down as the path is long.
            const quint64 depth = path.size();
            if (height_[child] != unmeasured) {
                if (depth + height_[child] > quint64(maxDepth) || !add(frame, height_[child], nodes_[child], nodeLimit))
                    return false;
                continue;
            }
            if (depth > quint64(maxDepth) || !enter(child, path, nodeLimit))
                return false;
        }
        return true;
    }

private:
    static constexpr quint16 unmeasured = std::numeric_limits<quint16>::max();
    static constexpr quint16 onPath = unmeasured - 1;

    struct Frame {
        quint64 object = 0;
        qsizetype referencesAt = 0;
        quint64 references = 0;
        quint64 next = 0;
        quint16 height = 0;
        quint64 nodes = 1;   // itself
    };

    static bool add(Frame& container, quint16 childHeight, quint32 childNodes, quint64 nodeLimit) {
        container.height = std::max<quint16>(container.height, quint16(childHeight + 1));
        container.nodes += childNodes;
        return container.nodes <= nodeLimit;
    }

    // Starts measuring an object: a container goes on the path, anything else is one node.
    bool enter(quint64 object, std::vector<Frame>& path, quint64 nodeLimit) {
        const quint64 offset = bigEndian(bytes_.constData() + qsizetype(table_ + object * offsetSize_), offsetSize_);
        if (offset < 8 || offset >= table_)
            return false;
        qsizetype at = qsizetype(offset);
        const quint8 marker = quint8(bytes_[at++]);
        const int kind = marker >> 4;
        // Arrays, the two kinds of sets libplist reads as arrays, and dictionaries (a key and a
        // value per entry).
        if (kind != 0xA && kind != 0xB && kind != 0xC && kind != 0xD) {
            height_[object] = 0;
            nodes_[object] = 1;
            return path.empty() || add(path.back(), 0, 1, nodeLimit);
        }
        quint64 count = marker & 0xF;
        if (count == 0xF) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (quint64(at) >= table_)
                return false;
            const quint8 integer = quint8(bytes_[at++]);
            const int width = 1 << (integer & 0xF);
            if (integer >> 4 != 0x1 || width > 8 || quint64(at) + quint64(width) > table_)
                return false;
            count = bigEndian(bytes_.constData() + at, width);
            at += width;
        }
        const quint64 perEntry = kind == 0xD ? 2 : 1;
        if (count > (table_ - quint64(at)) / referenceSize_ / perEntry)
            return false;
        height_[object] = onPath;
        path.push_back(Frame{object, at, count * perEntry});
        return true;
    }

    const QByteArray& bytes_;
    int offsetSize_ = 0;
    int referenceSize_ = 0;
    quint64 objects_ = 0;
    quint64 table_ = 0;
    std::vector<quint16> height_;
    std::vector<quint32> nodes_;   // at most the list's size, which libplist keeps under 4 GiB
};

// The XML form, read the way libplist 2.2 reads it: "plist" elements are skipped over (their
// content counts as if they were not there), "array" and "dict" nest, the other known elements
// hold text (with CDATA sections and comments in it) up to their own closing tag. Nodes after
// the first complete one at the top are counted one level down, as libplist puts them inside an
// empty top container.
class XmlList {
public:
    explicit XmlList(const QByteArray& bytes) : at_(bytes.constData()), end_(bytes.constData() + bytes.size()) {}

    bool fits(int maxDepth) {
        std::vector<bool> open;   // the containers open, innermost last: true for a dictionary
        bool hadTop = false;
        for (;;) {
            skipSpace();
            if (at_ == end_)
                return true;
            if (*at_ != '<' || ++at_ == end_)
                return false;
            if (*at_ == '?') {
                if (!skipPast("?>", true))
                    return false;
                continue;
            }
            if (*at_ == '!') {
                if (!skipDeclaration())
                    return false;
                continue;
            }
            const char* nameStart = at_;
            while (at_ != end_ && !isSpace(*at_) && *at_ != '<' && *at_ != '>')
                ++at_;
            QByteArrayView name(nameStart, at_ - nameStart);
            const char* tagEnd = unambiguousEnd(at_, ">");
            if (!tagEnd || std::memchr(at_, '<', size_t(tagEnd - at_)))
                return false;
            const bool empty = tagEnd[-1] == '/' && tagEnd - 1 >= nameStart + 1;
            if (name.endsWith('/'))
                name.chop(1);
            at_ = tagEnd + 1;

            if (name.startsWith('/')) {
                const QByteArrayView closed = name.sliced(1);
                if (closed == "plist")
                    continue;
                if (open.empty() || closed != (open.back() ? "dict" : "array"))
                    return false;
                open.pop_back();
                hadTop = hadTop || open.empty();
                continue;
            }
            if (name == "plist")
                continue;
            const std::size_t depth = open.size() + (hadTop ? 1 : 0);
            if (depth > std::size_t(maxDepth))
                return false;
            if (name == "array" || name == "dict") {
                if (empty)
                    hadTop = hadTop || open.empty();
                else
                    open.push_back(name == "dict");
                continue;
            }
            if (!isTextElement(name))
                return false;
            if (!empty && !skipText(name))
                return false;
            hadTop = hadTop || open.empty();
        }
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isTextElement(QByteArrayView name) {
        static constexpr std::array<const char*, 8> names = {"key",  "string",  "data", "date",
                                                             "real", "integer", "true", "false"};
        for (const char* known : names) {
            if (name == known)
                return true;
        }
        return false;
    }

    void skipSpace() {
        while (at_ != end_ && isSpace(*at_))
            ++at_;
    }

    bool startsWith(const char* text) const {
        const std::size_t length = std::strlen(text);
        return std::size_t(end_ - at_) >= length && std::memcmp(at_, text, length) == 0;
    }

    // Where terminator first begins from `from`: searched plainly, past quoted runs of ", and
    // past quoted runs of " and '. libplist skips some quotes and not others; markup whose end
    // depends on it is refused.
    const char* plainEnd(const char* from, const char* terminator) const {
        const QByteArrayView rest(from, end_ - from);
        const qsizetype found = rest.indexOf(QByteArrayView(terminator));
        return found < 0 ? nullptr : from + found;
    }

    const char* unambiguousEnd(const char* from, const char* terminator) const {
        const std::size_t length = std::strlen(terminator);
        const auto find = [&](const char* quotes) -> const char* {
            for (const char* p = from; p != end_;) {
                if (std::size_t(end_ - p) >= length && std::memcmp(p, terminator, length) == 0)
                    return p;
                if (*p != '\0' && std::strchr(quotes, *p)) {
                    const void* closing = std::memchr(p + 1, *p, size_t(end_ - p - 1));
                    if (!closing)
                        return nullptr;
                    p = static_cast<const char*>(closing) + 1;
                    continue;
                }
                ++p;
            }
            return nullptr;
        };
        const char* plain = find("");
        if (!plain || find("\"") != plain || find("\"'") != plain)
            return nullptr;
        return plain;
    }

    // libplist skips quoted runs in markup but not in comments and CDATA sections.
    bool skipPast(const char* terminator, bool quotesMatter) {
        const char* found = quotesMatter ? unambiguousEnd(at_, terminator) : plainEnd(at_, terminator);
        if (!found)
            return false;
        at_ = found + std::strlen(terminator);
        return true;
    }

    // At "!": a comment or a document type without declarations of its own. A CDATA section
    // outside an element's text is no list.
    bool skipDeclaration() {
        if (startsWith("!--"))
            return skipPast("-->", false);
        if (!startsWith("!DOCTYPE"))
            return false;
        const char* close = unambiguousEnd(at_, ">");
        if (!close || std::memchr(at_, '[', size_t(close - at_)))
            return false;
        at_ = close + 1;
        return true;
    }

    // An element's text up to its own closing tag; CDATA sections and comments may hold anything.
    bool skipText(QByteArrayView name) {
        for (;;) {
            const void* next = std::memchr(at_, '<', size_t(end_ - at_));
            if (!next)
                return false;
            at_ = static_cast<const char*>(next);
            if (startsWith("<![CDATA[")) {
                if (!skipPast("]]>", false))
                    return false;
                continue;
            }
            if (startsWith("<!--")) {
                if (!skipPast("-->", false))
                    return false;
                continue;
            }
            if (!startsWith("</"))
                return false;
            at_ += 2;
            if (QByteArrayView(at_, std::min<qsizetype>(name.size(), end_ - at_)) != name)
                return false;
            at_ += name.size();
            skipSpace();
            if (at_ == end_ || *at_ != '>')
                return false;
            ++at_;
            return true;
        }
    }

    const char* at_;
    const char* end_;
};

}

bool fits(const QByteArray& bytes, int maxDepth) {
    if (bytes.startsWith("bplist") && !binaryStringsAreSafe(bytes))
        return false;
    if (bytes.startsWith("bplist00"))
        return BinaryList(bytes).fits(maxDepth);
    return XmlList(bytes).fits(maxDepth);
}

}
