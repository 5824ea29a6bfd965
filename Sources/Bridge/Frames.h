#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// Native messaging's frames: a 32-bit unsigned length in the machine's byte order, then that many
// bytes of UTF-8 JSON. Browsers talk to their host this way over its standard input and output.
namespace BrowserExtension {

// The largest body a frame may announce: 64 MiB.
constexpr quint32 maxFrame = 67108864;

// The frame of data, which is far below 4 GiB (a line of the application, a made-up answer).
QByteArray frame(const QByteArray& data);

// Gives the given number of bytes, fewer when the input ends first, or nothing at the end of the
// input, on a failed read, or when a buffer of that size cannot be had.
using FrameRead = std::function<std::optional<QByteArray>(qsizetype count)>;

// The body of the next frame: empty for a length of 0. Nothing at the end of the input, for a
// length prefix or a body cut short, or for a length above maxFrame (whose body is never read).
std::optional<QByteArray> readFrame(const FrameRead& read);

}
