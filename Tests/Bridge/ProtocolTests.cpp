/*
 * Runs literal JSON through the parsing and building of messages and compares the results as text.
 * Requests go from a string through json and Protocol::request, together with the socket they came
 * on, and describe flattens the outcome so that one table row can state its kind and fields.
 * Replies go the other way: a function builds them and their exact bytes are compared. The tests
 * share no state and may run in any order.
 */
#include "Bridge/Protocol.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that fails to parse, or whose root is no object, gives an empty object here and no error. A
// typo in a row therefore shows up as "ignored".
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The request as one comparable line: its kind and fields.
QString describe(const Protocol::Request& request) {
    // The last branch names no type, so a new kind in the variant would compile and read as
    // "ignored" until it gets its own branch. The id is wrapped in an array because a JSON
    // document needs an array or object at its root; this also keeps types apart, as 7 prints [7]
    // and "x" prints ["x"].
    return std::visit(
        [](const auto& r) -> QString {
            using T = std::decay_t<decltype(r)>;
            // An absent value prints as "-", which keeps it apart from a text that is present but
            // empty.
            const auto text = [](const std::optional<QString>& t) { return t ? *t : QStringLiteral("-"); };
            if constexpr (std::is_same_v<T, Protocol::Handoff>)
                return "handoff " + r.link + " " + r.page;
            else if constexpr (std::is_same_v<T, Protocol::Hello>)
                return "hello " + r.token + " " + text(r.firefox) + " " + text(r.version);
            else if constexpr (std::is_same_v<T, Protocol::SafariHello>)
                return "safari hello " + text(r.version);
            else if constexpr (std::is_same_v<T, Protocol::RouteRequest>)
                return "route " + QString::fromUtf8(QJsonDocument(QJsonArray{r.id}).toJson(QJsonDocument::Compact))
                    + " " + r.route + " " + text(r.from) + " " + (r.container ? QString::number(*r.container) : "-")
                    + " " + QString::number(r.wait) + (r.click ? " click" : "");
            else
                return "ignored";
        },
        request);
}

}

TEST(Protocol, RequestsAreRecognisedInOrder) {
    using enum Protocol::Socket;
    // Numbers are brought into range on the way: a container of 2.9 becomes 2, a wait of 60000
    // becomes 10000, and a wait that is missing or a text becomes 1500. An id may have any JSON
    // type, even null, but its key must be there.
    const struct {
        const char* message;
        Protocol::Socket socket;
        const char* kind;
    } cases[] = {
        {R"({"hello":"tok","firefox":"f-1","version":"0.2"})", application, "hello tok f-1 0.2"},
        {R"({"hello":"tok","firefox":7})", application, "hello tok - -"},
        // A token that is no text is no hello there, and without "id" and "route" nothing.
        {R"({"hello":5})", application, "ignored"},
        {R"({"hello":5,"id":1,"route":"https://a.example/"})", application, "route [1] https://a.example/ - - 1500"},
        {R"({"hello":false})", safari, "safari hello -"},
        {R"({"hello":"x","version":"1.0"})", safari, "safari hello 1.0"},
        // A handoff comes first, on both sockets; without a text "page" it is no handoff.
        {R"({"handoff":"zoom://j","page":"https://p.example/","hello":"tok"})", application,
         "handoff zoom://j https://p.example/"},
        {R"({"handoff":"zoom://j","page":"https://p.example/"})", safari, "handoff zoom://j https://p.example/"},
        {R"({"handoff":"zoom://j","page":3,"hello":"tok"})", application, "hello tok - -"},
        {R"({"id":7,"route":"https://a.example/","from":"https://p.example/","container":2.9,"wait":2500,"via":"click"})",
         application, "route [7] https://a.example/ https://p.example/ 2 2500 click"},
        // The container counts on the application socket only; a "from" of another type is none.
        {R"({"id":7,"route":"https://a.example/","from":1,"container":2,"via":"load"})", safari,
         "route [7] https://a.example/ - - 1500"},
        {R"({"id":"x","route":"https://a.example/","wait":"2000"})", application,
         "route [\"x\"] https://a.example/ - - 1500"},
        {R"({"id":null,"route":"https://a.example/","wait":60000})", application,
         "route [null] https://a.example/ - - 10000"},
        {R"({"id":7,"route":5})", application, "ignored"},
        {R"({"route":"https://a.example/"})", application, "ignored"},
        {R"({})", safari, "ignored"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(Protocol::request(json(c.message), c.socket)), c.kind) << c.message;
}

TEST(Protocol, RepliesAndNotesHaveTheirKeys) {
    // The expected lines have their keys in alphabetical order, because QJsonObject sorts them
    // whatever order they are inserted in. An absent "off" or "profile" is written as null in
    // these replies and not left out.
    const struct {
        QJsonObject message;
        const char* line;
    } cases[] = {
        {Protocol::helloReply("Chrome · Work", std::nullopt), R"({"app":true,"off":null,"profile":"Chrome · Work"})"},
        {Protocol::helloReply(std::nullopt, "Off for now."), R"({"app":true,"off":"Off for now.","profile":null})"},
        {Protocol::stayedReply(7, "kept", std::nullopt), R"({"id":7,"moved":false,"off":null,"why":"kept"})"},
        {Protocol::movedReply(7, "Work", "https://a.example/", std::nullopt),
         R"({"id":7,"moved":true,"off":null,"to":"Work","url":"https://a.example/"})"},
        {Protocol::closeMessage(7), R"({"close":7})"},
        {Protocol::reopenMessage("https://a.example/"), R"({"reopen":"https://a.example/"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Protocol::line(c.message), QByteArray(c.line) + '\n');
}

TEST(Protocol, ALineNeverHoldsALineFeed) {
    // JSON escapes the line feed within the text as two characters, so the one raw line feed is
    // the terminator. A raw one inside would make the reader see two messages.
    const QByteArray line = Protocol::line({{"route", "https://a.example/\n{\"x\":1}"}});
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_TRUE(line.endsWith('\n'));
    // Parsing the line back without its terminator restores the real line feed, so the escaping
    // loses nothing.
    EXPECT_EQ(Protocol::message(line.chopped(1))->value("route").toString(), "https://a.example/\n{\"x\":1}");
}

TEST(Protocol, MadeUpAnswersAreThoseOfAnAbsentApplication) {
    // Here the presence of a key decides, not its type: a "hello" of 3 is answered, and so is an
    // "id" without a "route". A message with both keys gets both answers, the hello's first, and
    // each id comes back with the type it had.
    const struct {
        const char* message;
        QStringList answers;
    } cases[] = {
        {R"({"hello":"tok"})", {R"({"app":false})"}},
        {R"({"hello":3})", {R"({"app":false})"}},
        {R"({"id":7,"route":"https://a.example/"})", {R"({"id":7,"moved":false})"}},
        {R"({"id":"7"})", {R"({"id":"7","moved":false})"}},
        {R"({"hello":"tok","id":[1,2]})", {R"({"app":false})", R"({"id":[1,2],"moved":false})"}},
        {R"({"handoff":"zoom://j","page":"https://p.example/"})", {}},
    };
    for (const auto& c : cases) {
        QStringList answers;
        for (const QJsonObject& answer : Protocol::madeUpAnswers(json(c.message)))
            answers << QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        EXPECT_EQ(answers, c.answers) << c.message;
    }
}

TEST(Protocol, OnlyJsonObjectsAreMessages) {
    // An array and a string are valid JSON but no messages. The last sample holds two objects on
    // one line, which is refused as a whole and not read up to the first end.
    for (const char* line : {"", "not json", "[1]", "\"text\"", "{\"a\":1", "{\"a\":1}{}"})
        EXPECT_FALSE(Protocol::message(line)) << line;
    EXPECT_EQ(Protocol::message(R"({"a":1})")->value("a").toInt(), 1);
}
