/*
 * Replays stored inputs through the fuzz targets linked into the test program. Targets register by
 * name during static initialization, the suite is instantiated once per registered name, and each
 * instance feeds the files of the folder with that name to its entry. The last test goes the other
 * way and catches folders that no target claims.
 */
#include "Fuzz/FuzzTarget.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A function-local static is built on the first call, so registrations from other source files
// work whatever order their initializers run in.
std::map<std::string, FuzzEntry>& targets() {
    static std::map<std::string, FuzzEntry> registered;
    return registered;
}

std::vector<std::string> targetNames() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : targets())
        names.push_back(name);
    return names;
}

const QString corpus = QStringLiteral(BREVANTO_FUZZ_CORPUS);

class FuzzCorpus : public testing::TestWithParam<std::string> {};

}

// Returns false for a name already taken; emplace keeps the first entry.
bool registerFuzzTarget(const char* name, FuzzEntry entry) {
    return targets().emplace(name, entry).second;
}

// A crash ends the process, so the file being replayed is named before it runs.
TEST_P(FuzzCorpus, EveryInputRunsCleanly) {
    const QDir folder(corpus + u'/' + QString::fromStdString(GetParam()));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no seed corpus in " << qPrintable(folder.path());
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        const QByteArray bytes = file.readAll();
        std::printf("replaying %s\n", qPrintable(file.fileName()));
        // Abort need not write out buffered output, so without the flush the name could be lost.
        std::fflush(stdout);
        prepareFuzzInput();
        targets().at(GetParam())(bytes);
    }
}

// GoogleTest evaluates the generator when it is initialized from main, after the static
// registrations, so targetNames() sees them.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(targetNames()),
                         [](const testing::TestParamInfo<std::string>& target) { return target.param; });

TEST(FuzzCorpus, EveryCorpusFolderHasATarget) {
    for (const QString& name : QDir(corpus).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(targets().count(name.toStdString())) << "corpus/" << qPrintable(name) << " has no target";
}
