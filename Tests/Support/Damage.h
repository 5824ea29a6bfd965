#pragma once

#include <QByteArray>
#include <QList>

// Damaged copies of a fixture's bytes, for proving that a reader never crashes or reads out of
// bounds: every truncation at a few points, and bit flips from a fixed table of seeds.
QList<QByteArray> damagedCopies(const QByteArray& bytes);
