/*
 * Checks which bookmarks are read from a profile's files, in what order and with what date, for
 * Chromium, Firefox and Safari. A test first writes the browser's own file into the Profile folder
 * of a temporary home; load then builds a browser with one profile over that folder and hands the
 * profile to loadBookmarks. A date that is missing or can't be used shows up as 0, never as a lost
 * bookmark.
 */
#include "BrowserData/Bookmarks.h"
#include "Platform/Files.h"
#include "Platform/PropertyList.h"
#include "Support/FirefoxFixtures.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// The default date counts microseconds from 1601, as Chromium writes it: 13300000000 seconds less
// the 11644473600 between 1601 and 1970 gives 1655526400 in Unix time.
QJsonObject page(const QString& url, const QString& name, const QString& added = "13300000000000000") {
    return {{"type", "url"}, {"url", url}, {"name", name}, {"date_added", added}};
}

QJsonObject folder(const QString& name, const QJsonArray& children) {
    return {{"type", "folder"}, {"name", name}, {"children", children}};
}

QStringList titles(const QList<Bookmark>& bookmarks) {
    QStringList out;
    for (const Bookmark& bookmark : bookmarks)
        out << bookmark.title;
    return out;
}

// One profile of one browser of the given family, in a temporary home.
class Bookmarks : public ::testing::Test {
protected:
    // Write the profile's files before calling this, as it reads them at once. Each call makes a
    // new browser over the same folder, so a test can read the same files again under another id
    // or container. The browser is kept in a member so that it outlives the call.
    QList<Bookmark> load(Family family, const QString& id = "Default", std::optional<qint64> container = {}) {
        const QString folder = home_.makeFolder("Profile");
        browser_ = Browser::make("Browser", "com.example.browser", "/Applications/Browser.app", family, home_.path());
        browser_->setProfiles({{id, "Person", "", "", folder, std::nullopt, container}});
        return loadBookmarks(*browser_->profiles()[0]);
    }
    QList<Bookmark> chromium(const QJsonObject& roots) {
        home_.write("Profile/Bookmarks", QJsonDocument(QJsonObject{{"roots", roots}, {"version", 1}}).toJson());
        return load(Family::chromium);
    }
    QString profileFolder() const { return home_.path() + "/Profile"; }

    TestHome home_;
    BrowserPtr browser_;
};

}

TEST_F(Bookmarks, ChromiumRootsInPlainTextOrderAndEachRootInDocumentOrder) {
    // Written by hand so the roots stand in the file out of order. "\uFF41" comes before the
    // emoji by scalar value, after it by UTF-16 unit (the emoji is a surrogate pair).
    home_.write("Profile/Bookmarks", R"({"version": 1, "roots": {
        "synced": {"type": "folder", "children": [{"type": "url", "url": "https://s.example/", "name": "s"}]},
        "other": {"type": "folder", "children": [
            {"type": "url", "url": "https://o1.example/", "name": "o1"},
            {"type": "folder", "children": [{"type": "url", "url": "https://o2.example/", "name": "o2"}]},
            {"type": "url", "url": "https://o3.example/", "name": "o3"}]},
        "\ud83d\udd16": {"type": "folder", "children": [{"type": "url", "url": "https://e.example/", "name": "emoji"}]},
        "\uff41": {"type": "folder", "children": [{"type": "url", "url": "https://w.example/", "name": "wide"}]},
        "bookmark_bar": {"type": "folder", "children": [{"type": "url", "url": "https://b.example/", "name": "b"}]},
        "sync_transaction_version": "7"}})");
    // The keys sort as bookmark_bar, other, synced, U+FF41, U+1F516, wherever they stand in the
    // file. Inside other, the nested o2 keeps its place between o1 and o3. The root that is a text
    // instead of a folder adds nothing and does no harm to the rest.
    EXPECT_EQ(titles(load(Family::chromium)), QStringList({"b", "o1", "o2", "o3", "s", "wide", "emoji"}));
}

TEST_F(Bookmarks, ChromiumDateAddedMustBeAStrictNonZeroInteger) {
    // Spaces and trailing letters spoil the whole number, while a leading plus is accepted. The
    // twenty nines are more than 64 bits can hold. The value for exactly 1970 also comes out as 0,
    // so it can't be told from no date.
    const struct {
        QJsonValue added;
        double seconds;
    } cases[] = {
        {QJsonValue(QJsonValue::Undefined), 0},   // missing
        {QJsonValue(), 0},
        {"", 0},
        {"0", 0},
        {" 5", 0},
        {"5 ", 0},
        {"12a", 0},
        {"+", 0},
        {"99999999999999999999", 0},
        {13300000000000000.0, 0},   // a number, not text
        {"11644473600000000", 0},   // exactly 1970
        {"13300000000000000", 13300000000.0 - 11644473600.0},
        {"+13300000000000000", 13300000000.0 - 11644473600.0},
    };
    for (const auto& c : cases) {
        QJsonObject node = page("https://a.example/", "a");
        // Undefined stands for a key that isn't in the file at all, which is a different case from
        // the null after it.
        if (c.added.isUndefined())
            node.remove("date_added");
        else
            node["date_added"] = c.added;
        const auto found = chromium(QJsonObject{{"bookmark_bar", folder("Bar", QJsonArray{node})}});
        ASSERT_EQ(found.size(), 1) << c.added.toString().toStdString();
        EXPECT_EQ(found[0].added, c.seconds) << c.added.toString().toStdString();
    }
}

TEST_F(Bookmarks, ChromiumTreesAreReadDownToLevel64Only) {
    // Level n holds the bookmark "n" and the folder of level n + 1.
    QJsonObject node = folder("70", {page("https://a.example/", "71")});
    // Built from the inside out, ending with folder "0" as the root, whose children are bookmark
    // "1" and folder "1". Bookmark "64" lies in folder "63" and is the last one read; "65" to "71"
    // are in the file but left out, without losing those above them. Each bookmark stands before
    // its sibling folder, so the titles come out in rising order.
    for (int level = 69; level >= 0; --level)
        node = folder(QString::number(level), {page("https://a.example/", QString::number(level + 1)), node});
    QStringList expected;
    for (int level = 1; level <= 64; ++level)
        expected << QString::number(level);
    EXPECT_EQ(titles(chromium(QJsonObject{{"bookmark_bar", node}})), expected);
}

TEST_F(Bookmarks, ChromiumChildrenThatAreNotAllObjectsAreNone) {
    // One stray text costs the whole list, even the good page before it, but only in this folder:
    // the other root is still read.
    const QJsonObject bar{{"type", "folder"}, {"children", QJsonArray{page("https://a.example/", "a"), "stray"}}};
    const QJsonObject other = folder("Other", {page("https://b.example/", "b")});
    EXPECT_EQ(titles(chromium(QJsonObject{{"bookmark_bar", bar}, {"other", other}})), QStringList({"b"}));
}

TEST_F(Bookmarks, OnlyHttpAndHttpsAddressesWithAHostAreKept) {
    const QJsonArray links{
        page("javascript:alert(1)", "bookmarklet"),
        page("file:///Users/a/notes.html", "file"),
        page("HTTPS://UPPER.EXAMPLE/", "upper"),
        page("http://plain.example/a", "http"),
        page("http:no-host", "no host"),
        page("https://javascript:alert(1)", "not an address"),
        page("https://secure.example/b?q=1", "https"),
    };
    const auto found = chromium(QJsonObject{{"bookmark_bar", folder("Bar", links)}});
    EXPECT_EQ(titles(found), QStringList({"http", "https"}));
    EXPECT_EQ(found[1].url, "https://secure.example/b?q=1");
}

TEST_F(Bookmarks, FirefoxContainersHaveNoneTheirProfileHasThem) {
    FirefoxPlaces(profileFolder())
        .place(1, "https://a.example/", "Page A")
        .place(2, "https://b.example/")
        .bookmark(1, "A", 1700000000500000)
        .bookmark(2, "B", 1700000001000000);
    // The database already holds two bookmarks here, so the empty result comes from asking for
    // container 2, not from a lack of data. The same folder without a container gives both.
    EXPECT_TRUE(load(Family::firefox, profileFolder() + "#2", 2).isEmpty());
    const auto found = load(Family::firefox, profileFolder());
    // The titles are the bookmarks' own: "A", not the "Page A" its place is called.
    ASSERT_EQ(titles(found), QStringList({"A", "B"}));
    EXPECT_EQ(found[0].url, "https://a.example/");
    // Firefox counts microseconds from 1970, so 1700000000500000 becomes 1700000000.5: no shift of
    // epoch, and the half second is kept.
    EXPECT_EQ(found[0].added, 1700000000.5);
}

TEST_F(Bookmarks, AnUnreadableFirefoxDatabaseGivesNone) {
    FirefoxPlaces(profileFolder()).place(1, "https://a.example/").bookmark(1, "A", 1700000000000000);
    // The database is read through a private copy, so refusing that copy is enough to make it
    // unreadable. The failure must end as an empty list, not as an exception, and leave nothing in
    // the folder for copies.
    Files::setCopyRefusalForTesting([](const QString& source) { return source.endsWith("places.sqlite"); });
    QList<Bookmark> found;
    EXPECT_NO_THROW(found = load(Family::firefox, profileFolder()));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(QDir(home_.privateCopies()).isEmpty());
}

TEST_F(Bookmarks, SafariReadingListKeepsItsDateOnlyForTheDefaultProfile) {
    const QDateTime added = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QVariantMap plain{{"URLString", "https://plain.example/"},
                            {"WebBookmarkType", "WebBookmarkTypeLeaf"},
                            {"URIDictionary", QVariantMap{{"title", "Plain"}}}};
    const QVariantMap later{{"URLString", "https://later.example/"},
                            {"WebBookmarkType", "WebBookmarkTypeLeaf"},
                            {"URIDictionary", QVariantMap{{"title", "Later"}}},
                            {"ReadingList", QVariantMap{{"DateAdded", added}}}};
    // The two folders have a title but no WebBookmarkType, and their children are read all the
    // same.
    const QVariantMap root{
        {"WebBookmarkType", "WebBookmarkTypeList"},
        {"Children",
         QVariantList{QVariantMap{{"Title", "BookmarksBar"}, {"Children", QVariantList{plain}}},
                      QVariantMap{{"Title", "com.apple.ReadingList"}, {"Children", QVariantList{later}}}}}};
    home_.write("Profile/Bookmarks.plist", *PropertyList::serialize(root, PropertyList::Format::binary));

    const auto found = load(Family::safari);
    ASSERT_EQ(titles(found), QStringList({"Plain", "Later"}));
    EXPECT_EQ(found[0].added, 0);
    EXPECT_EQ(found[1].added, 1700000000.0);
    // The folder and file are the same as above and only the id differs, so it is the id that
    // decides: a profile other than the default one gets no bookmarks at all, not just no reading
    // list.
    EXPECT_TRUE(load(Family::safari, "6F1E2D3C-0000-4000-8000-000000000001").isEmpty());
}
