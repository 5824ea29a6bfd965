/*
 * Checks that brevanto: texts parse into an open, search or panel request or into nothing, that
 * links built from an address and a profile parse back to the same values, and that a profile
 * reference resolves to one profile or to null. The first and last checks are tables of inputs and
 * expected results. The middle one joins the parts: the key which the builder writes into a link
 * comes out of the parser and is then looked up among the browser's profiles.
 */
#include "Links/BrevantoLink.h"

#include <gtest/gtest.h>

namespace {

using Open = BrevantoLink::Open;
using Search = BrevantoLink::Search;
using Panel = BrevantoLink::Panel;

// Both sides of a table row are compared through this text, so a failure prints words instead of
// raw bytes. A missing field shows as "-": an open request with just the profile Work reads "open
// - in Work". A row must therefore not use "-" as a real value.
std::string describe(const std::optional<BrevantoLink>& link) {
    if (!link)
        return "nothing";
    if (const auto* open = std::get_if<Open>(&link->value))
        return "open " + open->url.value_or("-").toStdString() + " in " + open->profile.value_or("-").toStdString()
            + (open->privately ? " privately" : "");
    if (const auto* search = std::get_if<Search>(&link->value))
        return "search \"" + search->text.toStdString() + "\"";
    // Reached for whatever is neither an open nor a search request, so a new kind of request needs
    // its own branch above.
    return "panel";
}

// Profile ids come from the position in the list, so the second profile of com.google.Chrome gets
// the key "com.google.Chrome|Profile 1". The family is Chromium whatever name is passed.
BrowserPtr browser(const QString& name, const QString& bundleID, const QStringList& profiles,
                   const QStringList& emails = {}) {
    auto made = Browser::make(name, bundleID, "/Applications/" + name + ".app", Family::chromium, "/data/" + name);
    std::vector<Browser::ProfileFields> fields;
    // QStringList::value gives an empty string past the end, so the list of emails may be shorter
    // than the list of names.
    for (int i = 0; i < profiles.size(); ++i)
        fields.push_back({"Profile " + QString::number(i), profiles[i], emails.value(i), {}, {}, {}, {}});
    made->setProfiles(std::move(fields));
    return made;
}

}

TEST(BrevantoLink, ParsesTheThreeVerbs) {
    const struct {
        QString text;
        std::optional<BrevantoLink> link;
    } cases[] = {
        {"brevanto://open?url=https%3A%2F%2Fa.example%2Fp%3Fx%3D1&profile=com.google.Chrome%7CDefault",
         BrevantoLink{Open{"https://a.example/p?x=1", "com.google.Chrome|Default", false}}},
        // Scheme, verb, keys and the flag in capitals; the values keep their case.
        {"BREVANTO://OPEN?URL=https://a.example/P&Profile=Work&PRIVATE=YES",
         BrevantoLink{Open{"https://a.example/P", "Work", true}}},
        // The verb in the path when there is no "//".
        {"brevanto:open?url=a.example", BrevantoLink{Open{"https://a.example", std::nullopt, false}}},
        {"brevanto:/open/?url=a.example&private=true", BrevantoLink{Open{"https://a.example", std::nullopt, true}}},
        // Addresses: a port without a scheme is not prefixed and so refused; file links never.
        {"brevanto://open?url=a.example:8080/x", std::nullopt},
        {"brevanto://open?url=file:///etc/passwd&profile=Work", std::nullopt},
        {"brevanto://open?url=mailto:a@b.example", std::nullopt},
        {"brevanto://open?url=%20%20&profile=Work", BrevantoLink{Open{std::nullopt, "Work", false}}},
        {"brevanto://open?url=%20%20", std::nullopt},
        {"brevanto://open", std::nullopt},
        // Only the first item of a name counts, even when it is empty.
        {"brevanto://open?url=&url=https://b.example/&profile=Work", BrevantoLink{Open{std::nullopt, "Work", false}}},
        {"brevanto://open?url=https://a.example/&url=https://b.example/",
         BrevantoLink{Open{"https://a.example/", std::nullopt, false}}},
        {"brevanto://open?profile=Work&private=0", BrevantoLink{Open{std::nullopt, "Work", false}}},
        {"brevanto://open?profile=Work&private=no", BrevantoLink{Open{std::nullopt, "Work", false}}},
        {"brevanto://open?profile=Work&private=", BrevantoLink{Open{std::nullopt, "Work", false}}},
        {"brevanto://open?profile=Work&private=1", BrevantoLink{Open{std::nullopt, "Work", true}}},
        // Search: "q", else "query", else empty; never trimmed.
        {"brevanto://search?q=%20mail%20", BrevantoLink{Search{" mail "}}},
        {"brevanto://search?q=&query=news", BrevantoLink{Search{"news"}}},
        {"brevanto://search", BrevantoLink{Search{""}}},
        {"brevanto://", BrevantoLink{Panel{}}},
        {"brevanto:", BrevantoLink{Panel{}}},
        {"brevanto://panel/extra#x", BrevantoLink{Panel{}}},
        {"brevanto://Panel", BrevantoLink{Panel{}}},
        {"brevanto://other", std::nullopt},
        {"https://open?url=a.example", std::nullopt},
        {"open?url=a.example", std::nullopt},
        {" brevanto://panel", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(BrevantoLink::parse(c.text)), describe(c.link)) << c.text.toStdString();
}

TEST(BrevantoLink, BuiltLinksParseBackToWhatWasGiven) {
    const auto chrome = browser("Chrome", "com.google.Chrome", {"Work + Home"});
    const ProfilePtr profile = chrome->profiles().front();
    // These characters would change the meaning of the link if they were left bare: "&" would
    // start another item and "#" a fragment. The "%41" is written as "%2541", so that one round of
    // decoding gives "%41" again and not "A".
    const QString address = "https://a.example/a b/é?x=1+2&y=%41#frag";

    const QString built = BrevantoLink::open(address, profile, true);
    EXPECT_EQ(built,
              "brevanto://open?url=https://a.example/a%20b/%C3%A9?x%3D1%2B2%26y%3D%2541%23frag"
              "&profile=com.google.Chrome%7CProfile%200&private=1");
    EXPECT_EQ(BrevantoLink::parse(built), (BrevantoLink{Open{address, "com.google.Chrome|Profile 0", true}}));
    // The key taken from the link has to find the profile it was built from, which ties the format
    // of the builder to the lookup.
    EXPECT_EQ(profileNamed(std::get<Open>(BrevantoLink::parse(built)->value).profile.value(), chrome->profiles()),
              profile);

    // A missing address and a false flag are left out of the text altogether; the parser reads
    // their absence as no value and false.
    const QString windowOnly = BrevantoLink::open(std::nullopt, profile, false);
    EXPECT_EQ(windowOnly, "brevanto://open?profile=com.google.Chrome%7CProfile%200");
    EXPECT_EQ(BrevantoLink::parse(windowOnly), (BrevantoLink{Open{std::nullopt, profile->key(), false}}));
}

TEST(ProfileNamed, FindsOneProfileOrNothing) {
    // The third email is empty on purpose: an empty reference must not match a profile that has no
    // email.
    const auto chrome = browser("Chrome", "com.google.Chrome", {"Work", "Home", "Firefox Work"},
                                {"me@work.example", "me@home.example", ""});
    // The names are chosen to collide: "Work" exists in both browsers, and "Chrome · Home" is a
    // name here but also the label of a Chrome profile.
    const auto firefox = browser("Firefox", "org.mozilla.firefox", {"Work", "Chrome · Home"});
    // Chrome's three profiles go in first, then Firefox's two. The indexes 0 to 4 below depend on
    // this order.
    std::vector<ProfilePtr> all = chrome->profiles();
    for (const ProfilePtr& profile : firefox->profiles())
        all.push_back(profile);
    const ProfilePtr chromeWork = all[0], chromeHome = all[1], chromeFirefoxWork = all[2], firefoxWork = all[3],
                     firefoxOddName = all[4];

    const struct {
        QString reference;
        ProfilePtr profile;
    } cases[] = {
        {"com.google.Chrome|Profile 0", chromeWork},
        {"  org.mozilla.firefox|Profile 0 \n", firefoxWork},
        // A key differing in case is no key; it may still be a name.
        {"COM.GOOGLE.CHROME|PROFILE 0", nullptr},
        // The bare name of two profiles is ambiguous; browser and name tell them apart.
        {"work", nullptr},
        {"Chrome Work", chromeWork},
        {"firefox/work", firefoxWork},
        {"CHROME · WORK", chromeWork},
        {"ME@HOME.EXAMPLE", chromeHome},
        // The label comes before the name: "Chrome · Home" is one profile's label, another's name.
        {"Chrome · Home", chromeHome},
        {"Chrome Firefox Work", chromeFirefoxWork},
        {"Firefox · Chrome · Home", firefoxOddName},
        {"", nullptr},
        {"   ", nullptr},
        {"Wor", nullptr},
        {"Safari Work", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profileNamed(c.reference, all), c.profile) << c.reference.toStdString();
}
