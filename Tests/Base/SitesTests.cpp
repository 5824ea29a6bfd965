#include "Base/Sites.h"

#include "Support/Seeds.h"

#include <gtest/gtest.h>

TEST(HostOf, LowerCaseHostAsWritten) {
    const struct {
        const char16_t* link;
        const char* host;
    } cases[] = {
        {u"https://GitHub.COM/x", "github.com"},
        {u"https://B%C3%BCcher.de/", "b%c3%bccher.de"},
        {u"https://bücher.de/", "xn--bcher-kva.de"},
        {u"file:///etc/hosts", ""},
        {u"http://[::1]:8080/", "[::1]"},
        {u"mailto:a@b.c", nullptr},
        {u"not a link:", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        const auto host = hostOf(c.link);
        EXPECT_EQ(host.value_or("<none>"), c.host ? QString(c.host) : "<none>")
            << QString::fromUtf16(c.link).toStdString();
    }
}

TEST(IsWebLink, HttpWithAHostOrAnyFileLink) {
    const struct {
        const char* link;
        bool web;
    } cases[] = {
        {"https://a.com/", true},
        {"HTTP://a.com", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///Users/a/mockup.html", true},
        {"FILE:relative", true},
        {"mailto:a@b.c", false},
        {"ftp://a.com/", false},
        {"a.com/x", false},
        {"https://javascript:alert(1)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWebLink(QString(c.link)), c.web) << c.link;
}

TEST(IsPublic, DottedNamesOnly) {
    const struct {
        const char16_t* host;
        bool isPublic;
    } cases[] = {
        {u"github.com", true},  {u"localhost", false}, {u"192.168.0.1", false},
        {u"...", false},        {u"١٢.٣", false},   // Arabic-Indic digits are numbers too
        {u"a.com:8080", false}, {u"[::1]", false},     {u"1.2.3.a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPublic(c.host), c.isPublic) << QString::fromUtf16(c.host).toStdString();
}

TEST(SiteOf, FollowsThePublicSuffixRules) {
    const Suffixes list = Suffixes::parse(u"// comment\nuk\n co.uk \r\n*.kawasaki.jp\n!city.kawasaki.jp\njp\nελ\n");
    const struct {
        const char* host;
        const char* site;
    } cases[] = {
        {"w.x.co.uk", "x.co.uk"},
        {"co.uk", "co.uk"},
        {"uk", "uk"},
        {"a.b.kawasaki.jp", "a.b.kawasaki.jp"},
        {"city.kawasaki.jp", "city.kawasaki.jp"},
        {"a.city.kawasaki.jp", "city.kawasaki.jp"},
        {"W.X.CO.UK", "x.co.uk"},
        {"..w.x.co.uk", "x.co.uk"},
        {"a.b.xn--qxam", "b.xn--qxam"},   // the rule ελ in its punycode form
        {"10.0.0.1", "10.0.0.1"},
        {"[::1]", "[::1]"},
        {"[2001:db8::1]", "[2001:db8::1]"},
        {"intranet", "intranet"},
        {"", ""},
        {"a.b.example", "b.example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.site(QString::fromUtf8(c.host)), c.site) << c.host;
}

TEST(SiteOf, WithoutAListKeepsTheLastTwoLabels) {
    const Suffixes none = Suffixes::fromBytes("co.uk\n\xff\xfe");   // not UTF-8: no rules
    EXPECT_EQ(none.ruleCount(), 0);
    EXPECT_EQ(none.site(u"a.b.co.uk"), "co.uk");
    EXPECT_EQ(none.site(u"localhost"), "localhost");
}

TEST(SiteOf, AgreesWithThePublishedList) {
    const Suffixes& list = *seedSuffixes();
    const struct {
        const char* host;
        const char* site;
    } cases[] = {
        {"www.bbc.co.uk", "bbc.co.uk"},
        {"a.b.example.com.au", "example.com.au"},
        {"news.yahoo.co.jp", "yahoo.co.jp"},
        {"portal.receita.fazenda.gov.br", "fazenda.gov.br"},
        {"a.b.kawasaki.jp", "a.b.kawasaki.jp"},         // wildcard rule
        {"www.city.kawasaki.jp", "city.kawasaki.jp"},   // exception rule
        {"a.b.ck", "a.b.ck"},
        {"www.ck", "www.ck"},
        {"docs.github.io", "docs.github.io"},   // private section
        {"a.user.github.io", "user.github.io"},
        {"x.blogspot.com", "x.blogspot.com"},
        {"myapp.herokuapp.com", "myapp.herokuapp.com"},
        {"bucket.s3.amazonaws.com", "bucket.s3.amazonaws.com"},
        {"www.example.xn--55qx5d.cn", "example.xn--55qx5d.cn"},   // 公司.cn in punycode
        {"mail.google.com", "google.com"},
        {"192.168.1.20", "192.168.1.20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.site(QString::fromUtf8(c.host)), c.site) << c.host;
}

TEST(SiteOf, SharedListCanBeReplacedForTests) {
    Suffixes::setSharedForTesting(std::make_shared<Suffixes>(Suffixes::parse(u"co.uk")));
    EXPECT_EQ(siteOf(u"a.b.co.uk"), "b.co.uk");
    Suffixes::setSharedForTesting(nullptr);
}
