#include "Fuzz/FuzzTarget.h"

#include "Base/Url.h"

FUZZ_TARGET(Url) {
    const QString text = fuzzText(bytes);
    Url::punycode(text);
    percentDecoded(text);
    const auto url = Url::parse(text);
    if (!url)
        return;
    url->user();
    url->password();
    url->host();
    url->percentEncodedHost();
    url->path();
    url->queryItems();
    url->percentEncodedQueryItems();
    url->fragment();
    // What the parser accepted, put back together, is a URL that rebuilds to itself.
    const QString rebuilt = url->toString();
    const auto again = Url::parse(rebuilt);
    fuzzCheck(again.has_value(), "a rebuilt URL parses");
    fuzzCheck(again->toString() == rebuilt, "a rebuilt URL rebuilds to itself");
}
