#pragma once

// The lines the self-test's checks print while it lives, and the counters back at their start
// afterwards.

#include "SelfTest/SelfTest.h"

#include <QStringList>

class Printed {
public:
    Printed() {
        SelfTest::resetForTesting();
        SelfTest::setOutputForTesting([this](const QString& line) { lines.append(line); });
    }
    ~Printed() { SelfTest::resetForTesting(); }
    QStringList lines;
};
