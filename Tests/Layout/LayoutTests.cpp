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

#include <algorithm>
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

// The code of a C++ or QML file with every comment blanked and every quoted text's inside turned to
// 'x', the quotes kept: what a call reads is then plain to see, and no text or comment looks like a
// call. Raw strings and digit separators are read as C++ reads them.
QString maskedCode(const QString& text) {
    QString masked = text;
    const qsizetype size = text.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < size ? text[k] : QChar(); };
    auto blank = [&](qsizetype from, qsizetype to, QChar with) {
        for (qsizetype k = from; k < to && k < size; ++k)
            if (text[k] != u'\n')
                masked[k] = with;
    };
    while (i < size) {
        const QChar c = text[i];
        if (c == u'/' && at(i + 1) == u'/') {
            const qsizetype end = text.indexOf(u'\n', i);
            blank(i, end < 0 ? size : end, u' ');
            i = end < 0 ? size : end;
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            blank(i, end < 0 ? size : end + 2, u' ');
            i = end < 0 ? size : end + 2;
        } else if (c == u'"' && i > 0 && text[i - 1] == u'R' && !(i > 1 && text[i - 2].isLetterOrNumber())) {
            const qsizetype open = text.indexOf(u'(', i);
            const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = open < 0 ? -1 : text.indexOf(close, open);
            const qsizetype last = end < 0 ? size : end + close.size() - 1;
            blank(i + 1, last, u'x');
            i = last + 1;
        } else if (c == u'\'' && i > 0 && text[i - 1].isDigit() && at(i + 1).isLetterOrNumber()) {
            ++i;
        } else if (c == u'"' || c == u'\'') {
            qsizetype k = i + 1;
            while (k < size && text[k] != c && text[k] != u'\n')
                k += text[k] == u'\\' ? 2 : 1;
            blank(i + 1, k, u'x');
            i = k + 1;
        } else {
            ++i;
        }
    }
    return masked;
}

// The calls in a file's code whose text a translator would not get whole, as the line and start
// of each: a text joined from pieces or chosen by a ternary inside the call, or a call joined to
// another piece with "+". A text is one literal (adjacent literals count as one) or a name, the
// entry of a table whose texts are marked where they are written. The translate family takes a
// literal context first.
QStringList unreadableTranslations(const QString& code) {
    const QString masked = maskedCode(code);
    static const QRegularExpression call(QStringLiteral(
        R"(\b(?:(QCoreApplication::translate|qsTranslate|QT_TRANSLATE_NOOP3?|QT_TRANSLATE_N_NOOP3?)|(?:\w+::)?(?:tr|qsTr|QT_TR_NOOP|QT_TR_N_NOOP))\s*\()"));
    static const QRegularExpression literal(QStringLiteral(R"(^\s*(?:(?:"x*"|'x*')\s*)+$)"));
    static const QRegularExpression name(QStringLiteral(R"(^\s*[\w.:\[\]>-]+\s*$)"));
    static const QRegularExpression joinedAfter(QStringLiteral(R"(^\s*\+(?![+=]))"));
    static const QRegularExpression joinedBefore(QStringLiteral(R"((?<![+])\+\s*$)"));
    QStringList found;
    auto matches = call.globalMatch(masked);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QStringList arguments;
        qsizetype from = match.capturedEnd();
        qsizetype end = masked.size();
        int depth = 0;
        for (qsizetype k = from; k < masked.size(); ++k) {
            const QChar c = masked[k];
            if (c == u'(' || c == u'[' || c == u'{') {
                ++depth;
            } else if ((c == u')' || c == u']' || c == u'}') && depth > 0) {
                --depth;
            } else if ((c == u',' || c == u')') && depth == 0) {
                arguments.append(masked.mid(from, k - from));
                from = k + 1;
                if (c == u')') {
                    end = k + 1;
                    break;
                }
            }
        }
        const int text = match.capturedLength(1) > 0 ? 1 : 0;
        const bool whole = arguments.size() > text && (text == 0 || literal.match(arguments[0]).hasMatch())
            && (literal.match(arguments[text]).hasMatch() || name.match(arguments[text]).hasMatch());
        const qsizetype start = match.capturedStart();
        const bool joined = joinedAfter.match(masked.mid(end, 8)).hasMatch()
            || joinedBefore.match(masked.mid(std::max<qsizetype>(0, start - 8), std::min<qsizetype>(8, start)))
                   .hasMatch();
        if (!whole || joined)
            found.append(QStringLiteral("line %1: %2")
                             .arg(masked.left(start).count(u'\n') + 1)
                             .arg(code.mid(start, 60).simplified()));
    }
    return found;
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

// A text shown to the user reaches its tr() or translate() call whole, so that a translator is
// given the sentence: never pieces joined together, inside the call or around it, or a ternary
// between two texts.
TEST(Layout, ShownTextsAreWholeInTheirTranslationCalls) {
    QStringList files = sourceFiles(QStringLiteral("Sources"));
    QDirIterator it(root + QStringLiteral("/Sources"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    for (const QString& file : files) {
        QFile source(root + u'/' + file);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
        for (const QString& call : unreadableTranslations(QString::fromUtf8(source.readAll())))
            ADD_FAILURE() << file.toStdString() << ": " << call.toStdString();
    }
}

TEST(Layout, TellsAWholeTextFromPieces) {
    const struct {
        const char* code;
        bool readable;
    } cases[] = {
        {R"(tr("Opened in %1").arg(name))", true},
        {R"(tr("%n profiles", nullptr, count))", true},
        {"tr(\"Kept on this \"\n   \"computer.\")", true},
        {R"(QCoreApplication::translate("Footer", "just now"))", true},
        {R"(QT_TRANSLATE_NOOP("Banner", "Couldn't read %1."))", true},
        {R"(qsTr('Done'))", true},
        {R"c(attr(pattern) + "tr(pattern)" + u'"')c", true},
        {"x = 1'000; // tr(pattern)\n/* qsTr(name) */", true},
        {"f(R\"(tr(pattern) \")\", tr(\"a\"))", true},
        {R"(QCoreApplication::translate("Reasons", reasons[i].text))", true},
        {R"(line += tr("Saved."))", true},
        {R"(tr(count == 1 ? "%1 rule" : "%1 rules"))", false},
        {R"(tr(n == 1 ? one : many))", false},
        {R"(tr("Forget " + site))", false},
        {R"(QCoreApplication::translate("Footer", "%1 " + unit))", false},
        {R"(QCoreApplication::translate(context, "just now"))", false},
        {R"(qsTr("Kept in " + name))", false},
        {R"(tr("Forget ") + site)", false},
        {R"(header + tr(" sites"))", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unreadableTranslations(QString::fromUtf8(c.code)).isEmpty(), c.readable) << c.code;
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
