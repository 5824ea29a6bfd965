/*
 * Pairs installed apps with sites whose first host label equals a word made from the app's name or
 * schemes. Sites are indexed by label once, then each app that is not background-only looks up its
 * words there. Matching is exact: names are lower-cased here, while labels and schemes are
 * compared as given. Results follow the order of the apps, with each app's sites ascending.
 */
#include "DesktopApps/NamedApps.h"

#include "Base/Text.h"

#include <QHash>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace DesktopApps {
namespace {

// User-perceived characters: a letter with its combining marks stays one character.
QStringList characters(const QString& text) {
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        result << text.mid(start, finder.position() - start);
        start = finder.position();
    }
    return result;
}

// A character counts by its first code point's Unicode properties.
char32_t firstCodePoint(const QString& character) {
    // Decoding to UCS-4 joins surrogate pairs, so a letter outside the basic plane is judged
    // whole. Empty text gives 0, which is neither letter nor number.
    return character.toUcs4().value(0);
}

bool isLetterOrNumber(const QString& character) {
    return QChar::isLetterOrNumber(firstCodePoint(character));
}

bool isNumber(const QString& character) {
    return QChar::isNumber(firstCodePoint(character));
}

// "foo.example.com" gives "foo". Leading dots are skipped, and a site without any label gives
// empty text, which named() then ignores.
QString firstLabel(const QString& site) {
    const QStringList labels = site.split(u'.', Qt::SkipEmptyParts);
    return labels.isEmpty() ? QString() : labels.front();
}

// The name "Foo Bar 2" gives "foo" and "foobar2"; punctuation before the first word is skipped.
QStringList wordsOf(const Installed& record) {
    const QStringList name = characters(Text::lower(record.app.name));
    QString firstWord;
    auto it = std::find_if(name.begin(), name.end(), isLetterOrNumber);
    for (; it != name.end() && isLetterOrNumber(*it); ++it)
        firstWord += *it;
    QString runTogether;
    for (const QString& character : name) {
        if (isLetterOrNumber(character))
            runTogether += character;
    }
    QStringList words{firstWord, runTogether};
    for (const QString& scheme : record.schemes) {
        QStringList letters = characters(scheme);
        // A scheme with "+", "-" or "." in it gives no word at all, not even its first part.
        if (!std::all_of(letters.begin(), letters.end(), isLetterOrNumber))
            continue;
        words << scheme;
        // The scheme "foo2" gives both "foo2" and "foo".
        while (!letters.isEmpty() && isNumber(letters.back()))
            letters.removeLast();
        words << letters.join(QString());
    }
    words.removeDuplicates();
    // Filtering last also drops the empty words left by a name without letters or by a scheme of
    // digits alone.
    words.removeIf([](const QString& word) { return Text::graphemeCount(word) <= 2; });
    return words;
}

}

std::vector<Named> named(const std::vector<Installed>& installed, const QSet<QString>& sites) {
    QHash<QString, QStringList> byLabel;
    for (const QString& site : sites) {
        const QString label = firstLabel(site);
        if (Text::graphemeCount(label) > 2)
            byLabel[label] << site;
    }
    std::vector<Named> result;
    for (const Installed& record : installed) {
        if (record.background)
            continue;
        QStringList matched;
        for (const QString& word : wordsOf(record))
            matched << byLabel.value(word);
        matched.removeDuplicates();
        // QSet iterates in no fixed order, so sorting is what keeps the result the same from run
        // to run.
        std::sort(matched.begin(), matched.end(),
                  [](const QString& a, const QString& b) { return Text::plainLess(a, b); });
        for (const QString& site : matched)
            result.push_back({record.app, site, record.team});
    }
    return result;
}

}
