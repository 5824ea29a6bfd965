/*
 * Checks the recording search index, which logs each request and holds the items that remain, and
 * how it is swapped for another index and restored.
 */
#include "Platform/SearchIndex.h"

#include <gtest/gtest.h>

namespace {

SearchIndex::Item item(const QString& id, const QString& domain) {
    SearchIndex::Item made;
    made.id = id;
    made.domain = domain;
    made.title = id;
    return made;
}

TEST(SearchIndexRecording, KeepsRequestsAndWhatTheyLeave) {
    SearchIndex::Recording recording;
    std::vector<std::optional<QString>> completions;
    // An empty optional is a completion without error. The completions are counted right after the
    // calls, so they have to run before those return.
    const auto done = [&](const std::optional<QString>& error) { completions.push_back(error); };

    recording.index({item("a", "one"), item("b", "two")}, done);
    recording.index({item("a", "one"), item("c", "one")}, done);   // a again replaces the first
    recording.deleteDomains({"two"}, done);
    EXPECT_EQ(completions, std::vector<std::optional<QString>>(3, std::nullopt));

    const auto requests = recording.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].indexed.size(), 2u);
    EXPECT_EQ(requests[2].deleted, QStringList({"two"}));
    // Indexing left a, b and c; deleting domain two took b away.
    const auto held = recording.items();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].id, "a");
    EXPECT_EQ(held[1].id, "c");

    recording.forget();
    EXPECT_TRUE(recording.requests().empty());
    EXPECT_TRUE(recording.items().empty());
}

TEST(SearchIndexRecording, IsTheStandInUnlessReplaced) {
    EXPECT_EQ(SearchIndex::current(), SearchIndex::recording());
    const auto fake = std::make_shared<SearchIndex::Recording>();
    SearchIndex::setForTesting(fake);
    EXPECT_EQ(SearchIndex::current(), fake);
    // Without an argument the shared recording comes back, so later tests do not see the fake.
    SearchIndex::setForTesting();
    EXPECT_EQ(SearchIndex::current(), SearchIndex::recording());
}

}
