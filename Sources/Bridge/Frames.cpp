/*
 * Packs and unpacks length-prefixed messages, leaving the actual reading to the function passed
 * in.
 */
#include "Bridge/Frames.h"

#include <cstring>

namespace BrowserExtension {

QByteArray frame(const QByteArray& data) {
    const quint32 length = quint32(data.size());
    QByteArray bytes(qsizetype(sizeof length), Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + data;
}

std::optional<QByteArray> readFrame(const FrameRead& read) {
    quint32 length = 0;
    const auto prefix = read(qsizetype(sizeof length));
    if (!prefix || prefix->size() != qsizetype(sizeof length))
        return std::nullopt;
    std::memcpy(&length, prefix->constData(), sizeof length);
    if (length > maxFrame)
        return std::nullopt;
    // Asking for 0 bytes would make NativeHost::readFully() return nothing, which would pass for
    // the end of the input.
    if (length == 0)
        return QByteArray();
    auto body = read(qsizetype(length));
    if (!body || body->size() != qsizetype(length))
        return std::nullopt;
    return body;
}

}
