#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Damaged copies of a fixture's bytes, for proving that a reader never crashes or reads out of
// bounds: every truncation at a few points, and bit flips from a fixed table of seeds.
QList<QByteArray> damagedCopies(const QByteArray& bytes);

// Puts each damaged copy of the file in its place in turn, calls read (which must neither crash
// nor hang), and restores the file.
void readDamagedCopies(const QString& path, const std::function<void()>& read);
