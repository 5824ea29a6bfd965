#pragma once

// The published addresses of the lists the program downloads, in one place.
namespace ListAddresses {

inline constexpr const char* publicSuffixes = "https://publicsuffix.org/list/public_suffix_list.dat";
inline constexpr const char* cleanRules = "https://rules2.clearurls.xyz/data.minify.json";
inline constexpr const char* shortLinks =
    "https://raw.githubusercontent.com/PeterDaveHello/url-shorteners/master/list";

inline constexpr const char* knownBrowsers =
    "https://raw.githubusercontent.com/johnste/finicky/main/packages/config-api/src/data/browsers.json";

}
