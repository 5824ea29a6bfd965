#pragma once

// The published addresses of the lists the program downloads, in one place.
namespace ListAddresses {

inline constexpr const char* publicSuffixes = "https://publicsuffix.org/list/public_suffix_list.dat";
inline constexpr const char* cleanRules = "https://rules2.clearurls.xyz/data.minify.json";
inline constexpr const char* shortLinks = "https://raw.githubusercontent.com/PeterDaveHello/url-shorteners/master/list";

inline constexpr const char* knownBrowsers =
    "https://raw.githubusercontent.com/johnste/finicky/main/packages/config-api/src/data/browsers.json";

// The lists the simulated world samples popular sites from.
inline constexpr const char* trancoLatest = "https://tranco-list.eu/api/lists/date/latest";
inline constexpr const char* trancoDownload = "https://tranco-list.eu/download/";   // + id + "/1000"
inline constexpr const char* cruxUnitedStates =
    "https://raw.githubusercontent.com/zakird/crux-top-lists/main/data/country/us/";   // + YYYYMM.csv.gz
inline constexpr const char* adultHosts =
    "https://raw.githubusercontent.com/StevenBlack/hosts/master/alternates/gambling-porn/hosts";

}
