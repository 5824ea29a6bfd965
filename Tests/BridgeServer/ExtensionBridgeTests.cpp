/*
 * Hands messages straight to the bridge and checks the replies, what the connection remembers, the
 * questions asked for a verdict, and the log. The fixture puts a recorder in the place of the
 * verdict, so a route that is asked about gets no reply here and is checked through asks. Tests
 * that call build first have an index from the start; the others leave their messages waiting
 * until settle. The clock is moved by hand through time, while now stays at the start, so
 * deadlines can be compared exactly.
 */
#include "BridgeServer/BridgeFixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The reply holds "off" in either case, so an absent text has to be a JSON null and not a missing
// key.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// An undefined wait leaves the key out altogether, which is how the default wait is tested; a null
// would be sent as a value.
QJsonObject route(const QJsonValue& id, const QJsonValue& wait = QJsonValue(QJsonValue::Undefined)) {
    QJsonObject message{{"id", id}, {"route", "https://b.example/x"}, {"from", "https://a.example/"}};
    if (!wait.isUndefined())
        message.insert("wait", wait);
    return message;
}

// This must be the id that BridgeWorld gives Safari's second profile.
const QString safariWork = "9C1F3E2A-4B5D-4E6F-8A7B-1C2D3E4F5A6B";

}

TEST_F(BridgeTest, HelloIsAnsweredWithTheProfileItRunsIn) {
    // Index 1 is folder B. The token is stored before the hello, because the hello is what makes
    // the bridge look for it.
    storeToken(1);
    build();
    handle(FakeExtension::hello(token));
    const ProfilePtr beta = profile("B");
    EXPECT_EQ(peer->next(),
              (QJsonObject{{"app", true}, {"profile", beta->label()}, {"off", orNull(store->browserLinksOff())}}));
    EXPECT_EQ(hellos, std::vector{beta});
    // The key stays with the connection, so that later routes need not name their profile.
    EXPECT_EQ(client->profileKey, beta->key());
    EXPECT_TRUE(logged.contains("extension: extension 0.2.0 in " + beta->label())) << logged.join('\n').toStdString();
}

TEST_F(BridgeTest, HelloFromAnUnknownProfileIsAnsweredWithNull) {
    build();
    handle({{"hello", "unknown-0123456789abcdefgh"}});
    EXPECT_EQ(peer->next(),
              (QJsonObject{{"app", true}, {"profile", QJsonValue::Null}, {"off", orNull(store->browserLinksOff())}}));
    // The callback also runs when no profile is found, with a null one; an empty list would mean
    // it was not called.
    EXPECT_EQ(hellos, std::vector<ProfilePtr>{nullptr});
    EXPECT_EQ(client->profileKey, std::nullopt);
    // The question mark stands in for a version the hello did not send.
    EXPECT_TRUE(logged.contains("extension: extension ? in an unknown profile")) << logged.join('\n').toStdString();
}

TEST_F(BridgeTest, HelloBeforeTheFirstIndexIsAnsweredOnceItIsBuilt) {
    storeToken(0);
    handle(FakeExtension::hello(token));
    EXPECT_FALSE(unread());
    // The waiting hello has itself asked for the index, and only once.
    ASSERT_EQ(world->priorities, std::vector{Store::Priority::userInitiated});
    settle();
    const auto reply = peer->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("profile"), profile("A")->label());
}

TEST_F(BridgeTest, EachHelloReplacesWhatTheConnectionSaidBefore) {
    const QString other = "other-0123456789abcdefgh";
    storeToken(0);
    storeToken(2, other);
    build();
    handle(FakeExtension::hello(token));
    // The key found by the first hello must be dropped here. If it were kept, routes of this
    // connection would be judged as coming from profile A.
    handle(FakeExtension::hello(other, QStringLiteral("0b7a1c9e-7f1d-4b2a-9c3e-5d6f7a8b9c0d")));
    EXPECT_EQ(client->token, other);
    EXPECT_EQ(client->firefox, "0b7a1c9e-7f1d-4b2a-9c3e-5d6f7a8b9c0d");
    // A Firefox identifier looks in Firefox's files, where nothing holds it.
    EXPECT_EQ(client->profileKey, std::nullopt);
    handle(FakeExtension::hello(other));
    EXPECT_EQ(client->firefox, std::nullopt);
    EXPECT_EQ(client->profileKey, profile("C")->key());
    // The replies are read only now, in the order of the hellos. The middle one is null, which
    // toString turns into an empty text.
    const QStringList expected = {profile("A")->label(), "", profile("C")->label()};
    for (const QString& label : expected) {
        const auto reply = peer->next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value("profile").toString(), label);
    }
}

TEST_F(BridgeTest, RouteWithoutAHelloGoesOnWithoutAProfile) {
    build();
    handle({{"id", 4}, {"route", "https://b.example/x"}, {"from", "https://a.example/"}, {"container", 3.7}});
    ASSERT_EQ(asks.size(), 1u);
    // The missing profile does not hold the request back: it is asked at once with all its other
    // fields. The container 3.7 is cut to 3, and loaded is true when "via" is missing.
    EXPECT_EQ(asks[0].inProfile, std::nullopt);
    EXPECT_EQ(asks[0].link, "https://b.example/x");
    EXPECT_EQ(asks[0].page, "https://a.example/");
    EXPECT_EQ(asks[0].container, 3);
    EXPECT_TRUE(asks[0].loaded);
    EXPECT_EQ(queue.pending(), 0);
}

TEST_F(BridgeTest, RouteLooksTheProfileUpAgainUntilOneIsFound) {
    build();
    handle(FakeExtension::hello(token));
    ASSERT_TRUE(peer->next());
    EXPECT_EQ(client->profileKey, std::nullopt);

    // The browser wrote the token after the hello: the next request finds it.
    storeToken(0);
    handle(route(1));
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].inProfile, profile("A")->key());
    EXPECT_EQ(client->profileKey, profile("A")->key());

    // Once found, the key serves without another look.
    QFile::remove(home.path() + "/A/Local Extension Settings/" + BrowserExtension::ids().front() + "/000003.log");
    // The file with the token is gone by now, so only the remembered key can give this profile.
    handle(route(2));
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[1].inProfile, profile("A")->key());
}

TEST_F(BridgeTest, TheDeadlineLeavesTheExtensionTimeToHearTheAnswer) {
    build();
    // The deadline is the wait less 0.3 seconds, with the wait capped at 10000 and the result no
    // lower than 0.1. So 1500 gives 1.2 and 60000 gives 9.7, while 350 would leave 0.05 and is
    // raised to 0.1. A missing wait or one that is a text counts as 1500.
    const struct {
        QJsonValue wait;
        double seconds;
    } cases[] = {
        {100, 0.1},    {1500, 1.2}, {60000, 9.7}, {10000, 9.7}, {350, 0.1}, {-2000, 0.1}, {QJsonValue::Undefined, 1.2},
        {"2000", 1.2},
    };
    for (const auto& c : cases) {
        asks.clear();
        handle(route(1, c.wait));
        ASSERT_EQ(asks.size(), 1u) << c.wait.toVariant().toString().toStdString();
        EXPECT_NEAR(asks[0].deadline - now, c.seconds, 1e-6) << c.wait.toVariant().toString().toStdString();
    }
}

TEST_F(BridgeTest, TheDeadlineCountsFromTheRequestsArrival) {
    build();
    // Read half a second before the main thread came to it.
    bridge->handle(route(1, 1500), client, now - 0.5);
    ASSERT_EQ(asks.size(), 1u);
    // Of the 1.2 seconds that a wait of 1500 allows, half a second is used up before the handling
    // starts, which leaves 0.7.
    EXPECT_NEAR(asks[0].deadline - now, 0.7, 1e-6);
}

TEST_F(BridgeTest, ARequestPastItsDeadlineStaysAtOnce) {
    // The first index comes after the request's wait: no verdict is asked for, the link stays.
    storeToken(0);
    handle(FakeExtension::hello(token));
    handle(route(1, 1500));
    // Both messages wait for the index. Five seconds are far more than the 1.2 the route allows,
    // but the hello has no deadline and is still answered.
    time += 5;
    settle();
    EXPECT_TRUE(asks.empty());
    ASSERT_TRUE(peer->next());   // the hello's reply
    auto reply = peer->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 1);
    EXPECT_EQ(reply->value("moved"), false);
    EXPECT_EQ(reply->value("why"), "Brevanto took too long to decide");

    // Read in time, but handled by the main thread only after the deadline: the same.
    bridge->handle(route(2, 1500), client, time - 1.2);
    // An arrival 1.2 seconds ago puts the deadline right at the present moment, and that already
    // counts as past.
    EXPECT_TRUE(asks.empty());
    reply = peer->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 2);
    EXPECT_EQ(reply->value("why"), "Brevanto took too long to decide");
}

TEST_F(BridgeTest, LoggedTextFromAnExtensionStaysOnOneLine) {
    storeToken(1);
    build();
    // The version and "via" come from the extension and go into the log. With a raw line break,
    // either could make one entry look like two.
    handle(FakeExtension::hello(token, std::nullopt, "1\nbrowser link moved from A to B"));
    connect(true);
    handle({{"id", 3}, {"route", "https://b.example/"}, {"safari", ""}, {"via", "tab\r\nforged"}});
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
    // The line feed is logged as a backslash and an n, so the text stays readable while the entry
    // keeps to one line.
    EXPECT_TRUE(logged.contains("extension: extension 1\\nbrowser link moved from A to B in " + profile("B")->label()))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.contains("extension: Safari link in Safari · Personal via tab\\r\\nforged"))
        << logged.join('\n').toStdString();
}

TEST_F(BridgeTest, MessagesOfNoKnownKindGetNoAnswer) {
    build();
    // These go over the application socket, where a hello needs a text token; true with a version
    // would be a hello only on Safari's. A route needs both its "id" and a text "route", and a
    // handoff needs its "page".
    const QJsonObject messages[] = {
        {{"hello", 5}},
        {{"hello", true}, {"version", "1.0"}},
        {{"id", 1}},
        {{"route", "https://b.example/"}},
        {{"id", 1}, {"route", 7}},
        {{"handoff", "sim-notes://x"}},
        {{"page", "https://a.example/"}},
        {},
    };
    for (const QJsonObject& message : messages)
        handle(message);
    EXPECT_TRUE(asks.empty());
    EXPECT_TRUE(hellos.empty());
    EXPECT_FALSE(unread());
}

TEST_F(BridgeTest, AHandoffGetsNoReplyOnEitherSocket) {
    storeToken(0);
    build();
    handle(FakeExtension::hello(token));
    ASSERT_TRUE(peer->next());
    for (const bool safari : {false, true}) {
        // Each round gets a fresh connection, so the first tries the application socket and the
        // second Safari's, with nothing left over from the hello above.
        connect(safari);
        // A handoff with a hello's key too is a handoff only.
        handle(
            {{"handoff", "sim-notes://n/1"}, {"page", "https://notes.example/n/1"}, {"hello", token}, {"safari", ""}});
        EXPECT_FALSE(unread()) << safari;
    }
    // The one entry is from the hello before the loop; the "hello" key within the handoffs added
    // none.
    EXPECT_TRUE(hellos.size() == 1u);
}

TEST_F(BridgeTest, SafariHelloNamesTheProfileOfItsIdentifier) {
    connect(true);
    build();
    // On this socket the value of "hello" does not matter. An empty or missing "safari" means the
    // default profile, an id matches in lower case too, and an id that no profile has gives null.
    // The log shows the id as it was sent.
    const struct {
        QJsonObject message;
        QString profile;   // empty: none
        QString log;
    } cases[] = {
        {{{"hello", false}, {"safari", ""}}, "Personal", "? in Safari · Personal (no profile id)"},
        {{{"hello", "x"}, {"version", "1.2"}, {"safari", safariWork.toLower()}},
         "Work",
         "1.2 in Safari · Work (" + safariWork.toLower() + ")"},
        {{{"hello", QJsonValue::Null}}, "Personal", "? in Safari · Personal (no profile id)"},
        {{{"hello", 1}, {"safari", "nobody"}}, "", "? in an unknown profile (nobody)"},
    };
    for (const auto& c : cases) {
        // Both lists are emptied for each row, so that a match cannot come from an earlier one.
        hellos.clear();
        logged.clear();
        handle(c.message);
        const auto reply = peer->next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value("app"), true);
        EXPECT_EQ(reply->value("profile"),
                  c.profile.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue("Safari · " + c.profile));
        ASSERT_EQ(hellos.size(), 1u);
        // A null profile reads as an empty name, which is how the rows write "none".
        EXPECT_EQ(hellos[0] ? hellos[0]->name() : QString(), c.profile);
        EXPECT_TRUE(logged.contains("extension: Safari extension " + c.log)) << logged.join('\n').toStdString();
    }
    // A Safari hello leaves the connection as it was.
    EXPECT_EQ(client->token, std::nullopt);
    EXPECT_EQ(client->profileKey, std::nullopt);
}

TEST_F(BridgeTest, SafariRouteWaitsForTheIndexWithinItsWait) {
    connect(true);
    handle({{"id", 7}, {"route", "https://b.example/"}, {"safari", ""}, {"wait", 1500}, {"container", 2}});
    handle({{"id", 8}, {"route", "https://b.example/"}, {"safari", ""}, {"wait", 100}});
    EXPECT_TRUE(asks.empty());
    // Two requests are waiting, yet the index was asked for only once.
    ASSERT_EQ(world->priorities, std::vector{Store::Priority::userInitiated});
    time += 0.5;
    settle();
    // The wait counts from the arrival; the request whose wait is over stays unasked.
    ASSERT_EQ(asks.size(), 1u);
    // Counted from the arrival the deadline is 1.2 seconds after the start; counted from the
    // index, half a second later, it would be 1.7.
    EXPECT_NEAR(asks[0].deadline - now, 1.2, 1e-6);
    EXPECT_EQ(asks[0].inProfile, profile("Default")->key());
    // The container of 2 that was sent is dropped, as containers do not count on this socket.
    EXPECT_EQ(asks[0].container, std::nullopt);
    EXPECT_TRUE(asks[0].loaded);
    EXPECT_TRUE(logged.contains("extension: Safari link in Safari · Personal via tab"))
        << logged.join('\n').toStdString();
    // The first reply to be read belongs to 8, whose 0.1 seconds were over when the index came.
    // Request 7 went to the recorder, which answers nothing.
    const auto reply = peer->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("id"), 8);
    EXPECT_EQ(reply->value("why"), "Brevanto took too long to decide");
}
