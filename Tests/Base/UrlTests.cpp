#include "Base/Url.h"

#include <gtest/gtest.h>

namespace {

std::string show(const std::optional<QString>& text) {
    return text ? text->toStdString() : std::string("<none>");
}

}

TEST(Url, WhatParses) {
    const struct {
        const char16_t* text;
        bool parses;
    } cases[] = {
        {u"https://github.com/", true},
        {u"HTTPS://GitHub.com:443/a?b=c#d", true},
        {u"mailto:a", true},
        {u"file:///etc/hosts", true},
        {u"brevanto:", true},
        {u"brevanto://open?url=file:///etc/hosts&profile=chrome/personal", true},
        {u"x:?a=1", true},
        {u"myapp://", true},
        {u"http://127.0.0.1:9/add-extension-XXXXXXXX", true},
        {u"http://[::1]:8080/", true},
        {u"https://a.com/a b", true},     // the space is escaped
        {u"https://bücher.de/ä", true},   // IDNA host, escaped path
        {u"a.com/x", true},               // a relative reference
        {u"", false},
        {u"https://javascript:alert(1)", false},   // a port that is no number
        {u"http://a.com:65536/", false},
        {u" https://a.com", false},   // no valid scheme before the ":"
        {u"1http://a.com", false},
        {u"https://a b.com/", false},   // a space in the host
        {u"http://[::g]/", false},
        {u"http://[::1/", false},
        {u"https://a.com/\n", false},
        {u"https://[*.]example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Url::parse(c.text).has_value(), c.parses) << QString::fromUtf16(c.text).toStdString();
}

TEST(Url, ComponentsAsWrittenAndDecoded) {
    const struct {
        const char16_t* text;
        const char* scheme;
        const char* host;
        const char* encodedHost;
        int port;   // -1: none
        const char16_t* path;
        const char* encodedPath;
        const char* fragment;
    } cases[] = {
        {u"HTTPS://GitHub.com:443/a%20b#x%21", "HTTPS", "GitHub.com", "GitHub.com", 443, u"/a b", "/a%20b", "x!"},
        {u"http://[::1]:8080/", "http", "[::1]", "[::1]", 8080, u"/", "/", nullptr},
        {u"http://a.com:/", "http", "a.com", "a.com", -1, u"/", "/", nullptr},
        {u"file:///etc/hosts", "file", "", "", -1, u"/etc/hosts", "/etc/hosts", nullptr},
        {u"mailto:a", "mailto", nullptr, nullptr, -1, u"a", "a", nullptr},
        {u"http://b%C3%BCcher.de/", "http", "bücher.de", "b%C3%BCcher.de", -1, u"/", "/", nullptr},
        {u"http://bücher.de/ä", "http", "xn--bcher-kva.de", "xn--bcher-kva.de", -1, u"/ä", "/%C3%A4", nullptr},
        {u"https://u:p%40@a.com/", "https", "a.com", "a.com", -1, u"/", "/", nullptr},
        {u"https://a.com#", "https", "a.com", "a.com", -1, u"", "", ""},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        const std::string name = QString::fromUtf16(c.text).toStdString();
        ASSERT_TRUE(url) << name;
        EXPECT_EQ(url->scheme(), QString(c.scheme)) << name;
        EXPECT_EQ(show(url->host()), c.host ? std::string(c.host) : "<none>") << name;
        EXPECT_EQ(show(url->percentEncodedHost()), c.encodedHost ? std::string(c.encodedHost) : "<none>") << name;
        EXPECT_EQ(url->port().value_or(-1), c.port) << name;
        EXPECT_EQ(url->path(), QString::fromUtf16(c.path)) << name;
        EXPECT_EQ(url->percentEncodedPath(), QString(c.encodedPath)) << name;
        EXPECT_EQ(show(url->fragment()), c.fragment ? std::string(c.fragment) : "<none>") << name;
    }
    const auto withUser = Url::parse(u"https://u:p%40@a.com/");
    EXPECT_EQ(withUser->user(), QString("u"));
    EXPECT_EQ(withUser->password(), QString("p@"));
}

TEST(Url, QueryItems) {
    using Item = Url::QueryItem;
    const struct {
        const char16_t* text;
        std::optional<std::vector<Item>> items;
    } cases[] = {
        {u"https://a.com/", std::nullopt},
        {u"https://a.com/?", std::vector<Item>{}},
        {u"https://a.com/?q=Trail+Maps+login", std::vector<Item>{{"q", "Trail+Maps+login"}}},
        {u"https://a.com/?a=1&flag&b=&c=x=y",
         std::vector<Item>{{"a", "1"}, {"flag", std::nullopt}, {"b", ""}, {"c", "x=y"}}},
        {u"https://a.com/?na%6De=%E2%9C%93%2B", std::vector<Item>{{"name", "✓+"}}},
        {u"https://a.com/?a=1&&b", std::vector<Item>{{"a", "1"}, {"", std::nullopt}, {"b", std::nullopt}}},
        {u"x:?redirect_uri=https%3A%2F%2Fa.com%2F", std::vector<Item>{{"redirect_uri", "https://a.com/"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Url::parse(c.text)->queryItems(), c.items) << QString::fromUtf16(c.text).toStdString();
    const auto encoded = Url::parse(u"https://a.com/?na%6De=%E2%9C%93")->percentEncodedQueryItems();
    EXPECT_EQ(encoded, (std::vector<Item>{{"na%6De", "%E2%9C%93"}}));
}

TEST(Url, RebuildsTheTextItWasParsedFrom) {
    for (const char16_t* text :
         {u"HTTPS://GitHub.com:0443/A%2fb?x=%41&y#Frag%20", u"mailto:a@b.c", u"file:///etc/hosts", u"brevanto:",
          u"http://[::1]:8080/", u"a.com/x?", u"https://u:p@a.com:/"})
        EXPECT_EQ(Url::parse(text)->toString(), QString::fromUtf16(text));
    EXPECT_EQ(Url::parse(u"https://a.com/a b?q=ü#100%")->toString(),
              QStringLiteral("https://a.com/a%20b?q=%C3%BC#100%25"));
}

TEST(Url, PunycodeOfAHost) {
    EXPECT_EQ(Url::punycode(u"bücher.de"), QString("xn--bcher-kva.de"));
    EXPECT_EQ(Url::punycode(u"Example.COM"), QString("example.com"));
    EXPECT_EQ(Url::punycode(u"xn--bcher-kva.de"), QString("xn--bcher-kva.de"));
    EXPECT_FALSE(Url::punycode(u""));
}

TEST(Url, PercentDecodingIsStrict) {
    EXPECT_EQ(percentDecoded(u"a%20b%E2%9C%93"), QString("a b✓"));
    EXPECT_FALSE(percentDecoded(u"%zz"));
    EXPECT_FALSE(percentDecoded(u"%E2%9C"));   // not whole UTF-8
    EXPECT_FALSE(percentDecoded(u"100%"));
}
