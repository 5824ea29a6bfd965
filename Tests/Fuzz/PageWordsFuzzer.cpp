#include "Fuzz/FuzzTarget.h"

#include "Ranking/PageWords.h"

// The first line is a page's address, the rest its title.
FUZZ_TARGET(PageWords) {
    const QString text = fuzzText(bytes);
    const qsizetype newline = text.indexOf(u'\n');
    const QString address = newline < 0 ? text : text.left(newline);
    const QString title = newline < 0 ? QString() : text.mid(newline + 1);
    pageWords(text);
    addressWords(address);
    hostWords(address);
    isSearchPage(address, title);
    pathAndQuery(address);
    decoded(text);
    squash(bytes, false);
    squash(bytes, true);
}
