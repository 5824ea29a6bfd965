/*
 * Checks how AppLinks::named pulls app links out of a page's HTML: which meta and link elements
 * count, how their attribute values are read, and in what order the links come back. The tables
 * pair a snippet of markup with the exact list expected, so a missing link, an extra one or a
 * changed order fails the row. The last two tests take a whole page and a deadline that has
 * already passed.
 */
#include "DesktopApps/AppLinks.h"

#include <gtest/gtest.h>

TEST(AppLinkHints, MetaTagsNameAppLinks) {
    // Element names, attribute names and keys match in any letter case, while the content keeps
    // the case it was written in.
    const struct {
        const char* page;
        QStringList links;
    } cases[] = {
        {R"(<meta property="al:ios:url" content="tunes://track/1">)", {"tunes://track/1"}},
        {R"(<meta property="al:android:url" content="tunes://track/1" />)", {"tunes://track/1"}},
        {R"(<META PROPERTY="AL:IOS:URL" CONTENT="Tunes://Track/1">)", {"Tunes://Track/1"}},
        {R"(<meta name="twitter:app:url:iphone" content="tunes://track/2">)", {"tunes://track/2"}},
        {R"(<meta name="twitter:app:url:googleplay" content='tunes://track/3'>)", {"tunes://track/3"}},
        // The property decides, even when it does not qualify.
        {R"(<meta property="og:url" name="al:ios:url" content="tunes://track/1">)", {}},
        {R"(<meta property="" name="al:ios:url" content="tunes://track/1">)", {}},
        // Unquoted values are not read.
        {R"(<meta property="al:ios:url" content=tunes://track/1>)", {}},
        {R"(<meta property=al:ios:url content="tunes://track/1">)", {}},
        // A longer name ending in the attribute's is another attribute.
        {R"(<meta property="al:ios:url" data-content="tunes://bad" content="tunes://good">)", {"tunes://good"}},
        {R"(<meta data-property="og:url" name="al:ios:url" content="tunes://good">)", {"tunes://good"}},
        {R"(<meta property = 'al:ios:url' content = "tunes://spaced">)", {"tunes://spaced"}},
        // Three entities are decoded, with their exact case.
        {R"(<meta property="al:ios:url" content="tunes://t?a=1&amp;b=2">)", {"tunes://t?a=1&b=2"}},
        {R"(<meta property="al:ios:url" content="tunes:&#x2F;&#47;t">)", {"tunes://t"}},
        {R"(<meta property="al:ios:url" content="tunes://t&#x2f;u">)", {"tunes://t&#x2f;u"}},
        // Web links and keys that are no app-link address are left out.
        {R"(<meta property="al:web:url" content="https://tunes.example/track/1">)", {}},
        {R"(<meta property="al:web:should_fallback" content="tunes://track/1">)", {}},
        {R"(<meta property="al:ios:app_store_id" content="tunes://track/1">)", {}},
        {R"(<meta property="al:ios:url" content="">)", {}},
        {R"(<meta property="al:ios:url" content="no scheme">)", {}},
        {R"(<meta property="al:ios:url">)", {}},
        {R"(<metadata property="al:ios:url" content="tunes://track/1">)", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLinks::named(QString::fromUtf8(c.page)), c.links) << c.page;
}

TEST(AppLinkHints, LinkElementsNameTheAppSchemeAfterTheStoreIdentifier) {
    const struct {
        const char* page;
        QStringList links;
    } cases[] = {
        {R"(<link rel="alternate" href="android-app://com.example.tunes/tunes/track/1">)", {"tunes://track/1"}},
        {R"(<link rel="alternate" href="ios-app://123456/tunes/track/1?x=1">)", {"tunes://track/1?x=1"}},
        {R"(<LINK HREF="IOS-APP://123456/Tunes/track/1">)", {"Tunes://track/1"}},
        {R"(<link href="ios-app://123456/tunes/">)", {"tunes://"}},
        {R"(<link href="ios-app://123456/tunes">)", {}},
        {R"(<link href="android-app://com.example.tunes/https/tunes.example/track/1">)", {}},
        {R"(<link href=" ios-app://123456/tunes/track/1">)", {}},
        {R"(<link href="ios-app://123456/9tunes/track/1">)", {}},
        {R"(<link href="android-app:&#x2F;&#x2F;com.example.tunes/tunes/t?a=1&amp;b=2">)", {"tunes://t?a=1&b=2"}},
        {R"(<link rel="canonical" href="https://tunes.example/track/1">)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLinks::named(QString::fromUtf8(c.page)), c.links) << c.page;
}

TEST(AppLinkHints, MetaTagsComeFirstAndEachLinkOnce) {
    const QString page = QStringLiteral(R"(<html><head>
        <link rel="alternate" href="ios-app://1/tunes/track/1">
        <link rel="alternate" href="android-app://com.example.tunes/tunes/track/9">
        <meta property="al:ios:url" content="tunes://track/1">
        <meta property="al:android:url" content="tunes://track/1">
        <meta name="twitter:app:url:ipad" content="tunes://track/2">
        </head></html>)");
    EXPECT_EQ(AppLinks::named(page), QStringList({"tunes://track/1", "tunes://track/2", "tunes://track/9"}));
}

TEST(AppLinkHints, APageReadPastItsDeadlineNamesNothing) {
    // The same tag yields its link in the first test, where no deadline is given, so the empty
    // list here comes from the deadline alone.
    const QString page = QStringLiteral(R"(<meta property="al:ios:url" content="tunes://track/1">)");
    EXPECT_TRUE(AppLinks::named(page, std::chrono::steady_clock::now() - std::chrono::seconds(1)).isEmpty());
}
