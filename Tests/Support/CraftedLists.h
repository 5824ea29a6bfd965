#pragma once

#include <QByteArray>

// Property lists made to hurt a reader: nested far deeper than any real one, or small lists that
// expand to vast trees. Written byte by byte, as no writer makes them.

// depth arrays, each holding the next, around one true: the true lies depth containers down.
QByteArray nestedXml(int depth);
QByteArray nestedBinary(int depth);

// levels arrays, each holding the next one twice, around one true: a few bytes a level, yet
// 2^levels nodes once every reference is followed.
QByteArray doublingBinary(int levels);
