/*
 * Checks how a route request turns into an entry in asks, and how the verdict on that entry turns
 * into what the connection's other end reads. The test plays the store: it hands a message in,
 * then calls done, reopen or close on the entry by hand, so it picks the moment and order of each
 * verdict. What comes out is read from peer, in the order it was written.
 */
#include "BridgeServer/BridgeFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// An absent text becomes a JSON null, which is not the same as a missing key: the replies compared
// below must contain off even when it has nothing to say.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}

TEST(RouteRequests, OnlyAClickMeansTheLinkHasNotLoaded) {
    const struct {
        QJsonObject message;
        bool loaded;
    } cases[] = {
        {{{"via", "click"}}, false},
        {{{"via", "Click"}}, true},
        {{{"via", "click "}}, true},
        {{{"via", "tab"}}, true},
        {{{"via", 1}}, true},
        {{{"via", QJsonValue::Null}}, true},
        {{}, true},
    };
    // The value has to be exactly the text "click". Another case, a trailing space, a number, null
    // or no key at all count as loaded.
    for (const auto& c : cases)
        EXPECT_EQ(RouteRequests::loaded(c.message), c.loaded) << QJsonDocument(c.message).toJson().toStdString();
}

TEST_F(BridgeTest, RouteRepliesSayWhereTheLinkWentOrWhyItStayed) {
    build();
    handle({{"id", 1}, {"route", "https://b.example/?utm_source=x"}, {"via", "click"}});
    handle({{"id", "two"}, {"route", "https://b.example/?utm_source=x"}});
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_FALSE(asks[0].loaded);
    EXPECT_TRUE(asks[1].loaded);

    // Replies go out in the order the verdicts come, with the id as it came.
    asks[1].done(Store::BrowserLinkResult::moved(profile("B"), "https://b.example/"));
    asks[0].done(Store::BrowserLinkResult::stayed("it's a sign-in link"));
    const QJsonValue off = orNull(store->browserLinksOff());
    // The profile's name, not its label.
    EXPECT_EQ(
        peer->next(),
        (QJsonObject{{"id", "two"}, {"moved", true}, {"to", "Beta"}, {"url", "https://b.example/"}, {"off", off}}));
    EXPECT_EQ(peer->next(), (QJsonObject{{"id", 1}, {"moved", false}, {"why", "it's a sign-in link"}, {"off", off}}));
}

TEST_F(BridgeTest, WhyLinksAreNotMovedIsReadWhenTheReplyIsMade) {
    build();
    handle({{"id", 1}, {"route", "https://b.example/"}});
    ASSERT_EQ(asks.size(), 1u);
    // Changed after the request was taken but before its verdict, so an off text remembered from
    // the request would be out of date by now.
    prefs->setBrowserLinks(!prefs->browserLinks());
    asks[0].done(Store::BrowserLinkResult::stayed("it's on the same site as the page"));
    const auto reply = peer->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("off"), orNull(store->browserLinksOff()));
}

TEST_F(BridgeTest, LaterPushesGoToTheSameConnection) {
    build();
    // An id needn't be a number or a text: this array has to come back unchanged in the close
    // push.
    const QJsonValue id = QJsonArray{3, "x"};
    handle({{"id", id}, {"route", "https://b.example/?utm_source=x"}});
    ASSERT_EQ(asks.size(), 1u);
    asks[0].done(Store::BrowserLinkResult::moved(profile("B"), "https://b.example/"));
    ASSERT_TRUE(peer->next());
    asks[0].reopen();
    asks[0].close();
    // The link as the extension sent it, not as it was opened.
    EXPECT_EQ(peer->next(), (QJsonObject{{"reopen", "https://b.example/?utm_source=x"}}));
    EXPECT_EQ(peer->next(), (QJsonObject{{"close", id}}));
}

TEST_F(BridgeTest, SafariHearsOneAnswerAndNoPushes) {
    connect(true);
    build();
    handle({{"id", 9}, {"route", "https://b.example/"}, {"safari", "nobody"}, {"via", "click"}});
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].inProfile, std::nullopt);
    EXPECT_FALSE(asks[0].loaded);
    EXPECT_TRUE(logged.contains("extension: Safari link in an unknown profile via click"))
        << logged.join('\n').toStdString();
    // These pushes write nothing, and they must not use up the answer either: done still gets its
    // reply through afterwards.
    asks[0].close();
    asks[0].reopen();
    EXPECT_FALSE(unread());
    asks[0].done(Store::BrowserLinkResult::stayed("Brevanto hasn't found this profile yet"));
    const auto reply = peer->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 9);
    EXPECT_EQ(reply->value("why"), "Brevanto hasn't found this profile yet");
}

TEST_F(BridgeTest, AnswersToAClosedConnectionAreDropped) {
    build();
    handle({{"id", 1}, {"route", "https://b.example/"}});
    ASSERT_EQ(asks.size(), 1u);
    const int old = client->fd();
    client->close();
    EXPECT_TRUE(client->closed());

    // The system hands the number out again; nothing meant for the old connection may reach it.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    LinePeer reused(ends[0]);
    LinePeer other(ends[1]);
    // Without this the test would prove nothing: one of the new ends must really carry the old
    // connection's number.
    EXPECT_TRUE(ends[0] == old || ends[1] == old);
    asks[0].done(Store::BrowserLinkResult::stayed("Brevanto took too long to decide"));
    asks[0].close();
    asks[0].reopen();
    // Both ends are looked at, because bytes written to the reused number would turn up at the
    // opposite end.
    for (const int fd : ends) {
        pollfd wanted{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&wanted, 1, 0), 0);
    }
}
