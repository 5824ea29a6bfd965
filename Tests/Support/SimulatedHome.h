#pragma once

#include "Base/Paths.h"
#include "Base/Sites.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Files.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The simulated world in a home of its own, its lists taken from the seed copies so that
// nothing is downloaded (the proxy named goes nowhere).
struct SimulatedHome {
    QTemporaryDir dir;
    QString root;

    SimulatedHome() {
        qputenv("http_proxy", "http://127.0.0.1:9");
        qputenv("https_proxy", "http://127.0.0.1:9");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        QDir().mkpath(dir.path() + "/private");
        Paths::setForTesting(dir.path(), dir.path() + "/.cache/Brevanto");
        Files::setPrivateBaseForTesting(dir.path() + "/private");
        QFile list(QStringLiteral(BREVANTO_SEEDS "/public_suffix_list.dat"));
        list.open(QIODevice::ReadOnly);
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::fromBytes(list.readAll())));
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        root = Simulation::start();
    }
    ~SimulatedHome() { Simulation::setRoot(std::nullopt); }
    SimulatedHome(const SimulatedHome&) = delete;
    SimulatedHome& operator=(const SimulatedHome&) = delete;
};
