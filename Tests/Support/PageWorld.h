/*
 * Generates a repeatable browsing history in memory. The constructor first installs the public
 * suffix list, then grows a vocabulary, and from it draws hosts, titles, addresses, visits and
 * bookmarks for each profile in turn. One random generator feeds all of this, so adding, removing
 * or moving a draw changes everything made after it.
 */
#pragma once

#include "Base/Sites.h"
#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

// Visited, titled addresses on 2,000 hosts for page search, a number per profile of one browser,
// with a few bookmarks, all made in memory and the same on every run. Common words are far more
// frequent than rare ones, as in real titles. Visits lie within about 116 days before now.
struct PageWorld {
    BrowserPtr browser;
    std::unordered_map<ProfilePtr, FactsPtr> facts;
    QStringList vocabulary;   // the common words first

    PageWorld(int profiles, int addressesPerProfile, double now) {
        QFile list(QStringLiteral(BREVANTO_SEEDS "/public_suffix_list.dat"));
        list.open(QIODevice::ReadOnly);
        Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::fromBytes(list.readAll())));

        const QStringList common =
            QString("the how to guide care garden kettle recipe tips best home news review blue green travel "
                    "city photo music video shop sale book school learn world health food water light house "
                    "summer winter design report today free open data code cloud paper market story great "
                    "small easy quick new old first last top daily weekly energy power sound field river")
                .split(u' ');
        const QStringList syllables = QString("ka lo ren mi sta vor tel an pe dru sil ba no fer gan "
                                              "qui ro ma le tin cor sa ve del")
                                          .split(u' ');
        vocabulary = common;
        // The seed is fixed, and the numbers are cut down with % rather than by the standard
        // distributions, whose results may differ between libraries.
        std::mt19937 random(7);
        while (vocabulary.size() < 4000) {
            QString word;
            // Two or three syllables make a word. Repeats are not filtered out, so the 4,000
            // entries need not all differ.
            const int parts = 2 + int(random() % 2);
            for (int p = 0; p < parts; ++p)
                word += syllables[int(random() % syllables.size())];
            vocabulary.append(word);
        }
        // Skewed towards the front of the list: the common words come up most.
        const auto word = [&] {
            // Cubing u pulls it towards zero: 0.5 becomes 0.125, which times 3999 gives index 499.
            // The 60 common words are hit when u is below about 0.247, so by roughly a quarter of
            // the draws.
            const double u = double(random()) / double(std::mt19937::max());
            return vocabulary[qsizetype(u * u * u * double(vocabulary.size() - 1))];
        };
        const QStringList suffixes = {".com", ".org", ".co.uk", ".de", ".io"};

        std::vector<Browser::ProfileFields> fields;
        for (int p = 0; p < profiles; ++p)
            fields.push_back({"Profile " + QString::number(p), "P", "", "", "/nowhere", std::nullopt, std::nullopt});
        browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/nowhere");
        browser->setProfiles(fields);
        for (const ProfilePtr& profile : browser->profiles()) {
            auto one = std::make_shared<Facts>();
            for (int a = 0; a < addressesPerProfile; ++a) {
                const int site = int(random() % 2000);
                const QString host = (site % 3 == 0 ? "www." : "") + vocabulary[site % vocabulary.size()]
                    + QString::number(site) + suffixes[site % suffixes.size()];
                QString title;
                const int words = 3 + int(random() % 6);
                for (int w = 0; w < words; ++w)
                    title += (w == 0 ? "" : " ") + word();
                // Every fourth title ends in the word its host is built from, as a site's name
                // would.
                if (a % 4 == 0)
                    title += " - " + vocabulary[site % vocabulary.size()];
                // The address number in the path makes each address unique within its profile, so
                // no title overwrites another.
                const QString url = "https://" + host + "/" + word() + "/" + word() + "-" + word() + "/"
                    + QString::number(a) + (a % 5 == 0 ? "?ref=" + word() : "");
                const int visits = 1 + int(random() % 3);
                for (int v = 0; v < visits; ++v)
                    one->visits.append(Visit{now - double(random() % 10000000), url, host, VisitKind::link});
                one->titles.insert(url, title);
                // One address in twenty is bookmarked, with a time one second or more before any
                // visit can lie.
                if (a % 20 == 0)
                    one->bookmarks.append(Bookmark{url, word() + " " + word(), now - 1e7});
            }
            facts.emplace(profile, std::move(one));
        }
    }
};
