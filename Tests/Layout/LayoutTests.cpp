// The layering of the source tree: what the build cannot stop by itself (a header included from a
// library that was never declared as used, a circle of files, a map that has drifted from the
// build) fails here.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString root = QStringLiteral(BREVANTO_SOURCE_DIR);

struct Library {
    QString folder;
    QStringList uses;
};

// The graph CMake recorded: "Name Folder Uses..." a line.
QHash<QString, Library> builtGraph() {
    QHash<QString, Library> graph;
    QFile file(QStringLiteral(BREVANTO_LIBRARY_GRAPH));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << BREVANTO_LIBRARY_GRAPH;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList words = QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
        if (words.size() >= 2)
            graph.insert(words[0], {words[1], words.mid(2)});
    }
    return graph;
}

QStringList sourceFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(root + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The names a file's include lines give, by the pattern that captures them.
QStringList includesMatching(const QString& relativePath, const QRegularExpression& include) {
    QFile file(root + u'/' + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        names.append(matches.next().captured(1));
    return names;
}

QStringList quotedIncludes(const QString& relativePath) {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    return includesMatching(relativePath, include);
}

QStringList angleIncludes(const QString& relativePath) {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+<([^>]+)>)re"),
                                            QRegularExpression::MultilineOption);
    return includesMatching(relativePath, include);
}

// The Qt module of drawing and windows whose header this is ("QtGui" for <QImage>), or nothing.
QString windowModuleOf(const QString& header) {
    const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    for (const QString& module : {QStringLiteral("QtGui"), QStringLiteral("QtQuick"), QStringLiteral("QtWidgets")}) {
        if (header.startsWith(module + u'/')
            || (!header.contains(u'/') && QFile::exists(headers + u'/' + module + u'/' + header)))
            return module;
    }
    return {};
}

// A file's unit is its path without the extension: a header and its source are one node.
QString unitOf(const QString& path) {
    return path.left(path.lastIndexOf(u'.'));
}

// One circle of the graph, as the nodes along it, or nothing when it has none.
QStringList findCircle(const QHash<QString, QSet<QString>>& edges) {
    QHash<QString, int> state;   // 1 on the path, 2 done
    QStringList path;
    QStringList circle;
    std::function<bool(const QString&)> visit = [&](const QString& node) {
        state[node] = 1;
        path.append(node);
        const QSet<QString> targets = edges.value(node);
        QStringList next(targets.begin(), targets.end());
        next.sort();
        for (const QString& to : next) {
            if (state.value(to) == 1) {
                circle = path.mid(path.indexOf(to)) << to;
                return true;
            }
            if (state.value(to) == 0 && visit(to))
                return true;
        }
        path.removeLast();
        state[node] = 2;
        return false;
    };
    QStringList nodes(edges.keyBegin(), edges.keyEnd());
    nodes.sort();
    for (const QString& node : nodes)
        if (state.value(node) == 0 && visit(node))
            return circle;
    return {};
}

}

TEST(Layout, EveryIncludeNamesItsFolderAndExists) {
    const QStringList searched = {root + QStringLiteral("/Sources"), root + QStringLiteral("/Tests")};
    for (const QString& folder : {QStringLiteral("Sources"), QStringLiteral("Tests"), QStringLiteral("Benchmarks")}) {
        for (const QString& file : sourceFiles(folder)) {
            for (const QString& name : quotedIncludes(file)) {
                EXPECT_TRUE(name.contains(u'/')) << file.toStdString() << " includes \"" << name.toStdString() << '"';
                const bool generated = name == QStringLiteral("Platform/BuildInfo.h");
                const bool found = std::any_of(searched.begin(), searched.end(),
                                               [&](const QString& base) { return QFile::exists(base + u'/' + name); });
                EXPECT_TRUE(generated || found)
                    << file.toStdString() << " includes missing \"" << name.toStdString() << '"';
            }
        }
    }
}

TEST(Layout, LibrariesIncludeOnlyWhatTheyUse) {
    const QHash<QString, Library> graph = builtGraph();
    QHash<QString, QString> libraryOfFolder;
    for (auto it = graph.begin(); it != graph.end(); ++it)
        libraryOfFolder.insert(it->folder, it.key());
    QHash<QString, QSet<QString>> libraryEdges;

    for (auto it = graph.begin(); it != graph.end(); ++it) {
        libraryEdges[it.key()] = QSet<QString>(it->uses.begin(), it->uses.end());
        for (const QString& file : sourceFiles(QStringLiteral("Sources/") + it->folder)) {
            for (const QString& name : quotedIncludes(file)) {
                const QString folder = name.section(u'/', 0, 0);
                if (folder == it->folder)
                    continue;
                const QString used = libraryOfFolder.value(folder);
                EXPECT_TRUE(it->uses.contains(used))
                    << file.toStdString() << " includes \"" << name.toStdString() << "\", but "
                    << it.key().toStdString() << " does not use " << (used.isEmpty() ? folder : used).toStdString();
            }
        }
    }
    EXPECT_EQ(findCircle(libraryEdges), QStringList());
    // Every folder of Sources/ is a library.
    for (const QString& folder : QDir(root + QStringLiteral("/Sources")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(libraryOfFolder.contains(folder)) << "Sources/" << folder.toStdString() << " is no library";
}

// Windows, drawing and widgets belong to the interface, the shell and the self-test, and to what
// stands above them; nothing below includes Qt Gui, Quick or Widgets.
TEST(Layout, OnlyTheInterfaceLayersIncludeQtGuiQuickOrWidgets) {
    ASSERT_EQ(windowModuleOf(QStringLiteral("QImage")), QStringLiteral("QtGui"));
    ASSERT_EQ(windowModuleOf(QStringLiteral("QtQuick/QQuickItem")), QStringLiteral("QtQuick"));
    ASSERT_EQ(windowModuleOf(QStringLiteral("QString")), QString());

    const QHash<QString, Library> graph = builtGraph();
    const QSet<QString> interfaceLayers = {QStringLiteral("Shell"), QStringLiteral("Interface"),
                                           QStringLiteral("SelfTest")};
    std::function<bool(const QString&)> mayDraw = [&](const QString& name) {
        const QStringList uses = graph.value(name).uses;
        return interfaceLayers.contains(name) || std::any_of(uses.begin(), uses.end(), mayDraw);
    };
    for (auto it = graph.begin(); it != graph.end(); ++it) {
        if (mayDraw(it.key()))
            continue;
        for (const QString& file : sourceFiles(QStringLiteral("Sources/") + it->folder)) {
            for (const QString& name : angleIncludes(file)) {
                const QString module = windowModuleOf(name);
                EXPECT_TRUE(module.isEmpty()) << file.toStdString() << " includes <" << name.toStdString() << "> of "
                                              << module.toStdString() << ", below the interface";
            }
        }
    }
}

TEST(Layout, NoCircleOfFiles) {
    QHash<QString, QSet<QString>> edges;
    for (const QString& file : sourceFiles(QStringLiteral("Sources"))) {
        const QString unit = unitOf(file.mid(QStringLiteral("Sources/").size()));
        edges[unit];
        for (const QString& name : quotedIncludes(file))
            if (unitOf(name) != unit)
                edges[unit].insert(unitOf(name));
    }
    EXPECT_EQ(findCircle(edges), QStringList());
}

TEST(Layout, FindsACircle) {
    const QHash<QString, QSet<QString>> edges = {
        {"Base/A", {"Base/B"}}, {"Base/B", {"Base/C"}}, {"Base/C", {"Base/A"}}, {"Base/D", {}}};
    EXPECT_EQ(findCircle(edges), QStringList({"Base/A", "Base/B", "Base/C", "Base/A"}));
    EXPECT_EQ(findCircle({{"Base/A", {"Base/B"}}, {"Base/B", {}}}), QStringList());
}

// docs/ARCHITECTURE.md lists the libraries in a table whose rows read
// "| Name | Sources/Folder | Uses, ... |"; it must say what CMake builds.
TEST(Layout, ArchitectureMapMatchesTheBuild) {
    QFile file(root + QStringLiteral("/docs/ARCHITECTURE.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    static const QRegularExpression row(QStringLiteral(R"(^\| `(\w+)` \| Sources/(\w+)/ \| ([^|]*)\|)"),
                                        QRegularExpression::MultilineOption);
    QHash<QString, Library> written;
    auto matches = row.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext()) {
        const auto match = matches.next();
        QStringList uses;
        for (const QString& use : match.captured(3).split(u',', Qt::SkipEmptyParts))
            if (const QString name = use.trimmed().remove(u'`'); name != QStringLiteral("—"))
                uses.append(name);
        written.insert(match.captured(1), {match.captured(2), uses});
    }
    const QHash<QString, Library> built = builtGraph();
    EXPECT_EQ(written.size(), built.size());
    for (auto it = built.begin(); it != built.end(); ++it) {
        ASSERT_TRUE(written.contains(it.key())) << it.key().toStdString() << " is missing from the map";
        EXPECT_EQ(written[it.key()].folder, it->folder) << it.key().toStdString();
        QStringList a = written[it.key()].uses, b = it->uses;
        a.sort();
        b.sort();
        EXPECT_EQ(a, b) << it.key().toStdString() << " uses other libraries than the map says";
    }
}
