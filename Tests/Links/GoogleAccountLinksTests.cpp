#include "Links/GoogleAccountLinks.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

TEST(GoogleAccountLink, NamesTheAccountOnGoogleServicesOnly) {
    TestHome home;   // the public suffix list
    const QString email = "a+b@c.example";
    const struct {
        QString link;
        QString email;
        QString result;
    } cases[] = {
        // The account item is added, or replaced, and comes last; the "+" is escaped there.
        {"https://docs.google.com/document/d/1", email,
         "https://docs.google.com/document/d/1?authuser=a%2Bb@c.example"},
        {"https://docs.google.com/d?authuser=2&usp=x&authuser=3", "x@y.example",
         "https://docs.google.com/d?usp=x&authuser=x@y.example"},
        {"https://docs.google.com/d?auth%75ser=2", "x@y.example", "https://docs.google.com/d?authuser=x@y.example"},
        // The numbered account segment goes, on any host but the mail host.
        {"https://drive.google.com/a/u/1/b", "x@y.example", "https://drive.google.com/a/b?authuser=x@y.example"},
        {"https://DRIVE.Google.com/drive/u/+1/x#f", "x@y.example",
         "https://DRIVE.Google.com/drive/x?authuser=x@y.example#f"},
        // Not a number, nothing after it, too large a number, or a "u" that is not the first.
        {"https://docs.google.com/u/abc/x", "x@y.example", "https://docs.google.com/u/abc/x?authuser=x@y.example"},
        {"https://docs.google.com/x/u", "x@y.example", "https://docs.google.com/x/u?authuser=x@y.example"},
        {"https://docs.google.com/u/99999999999999999999/", "x@y.example",
         "https://docs.google.com/u/99999999999999999999/?authuser=x@y.example"},
        {"https://docs.google.com/u/a/u/1/", "x@y.example", "https://docs.google.com/u/a/u/1/?authuser=x@y.example"},
        // The mail host takes the address in the path, with a plain "+"; its query only when
        // it already names an account.
        {"https://mail.google.com/mail/u/0/#inbox", email, "https://mail.google.com/mail/u/a+b@c.example/#inbox"},
        {"https://mail.google.com/mail/u/0/?authuser=1&view=cm", "x@y.example",
         "https://mail.google.com/mail/u/x@y.example/?view=cm&authuser=x@y.example"},
        // Untouched: an empty address, the excluded hosts, other sites, no link at all.
        {"https://docs.google.com/u/1/?authuser=1", "", "https://docs.google.com/u/1/?authuser=1"},
        {"https://accounts.google.com/u/1/", email, "https://accounts.google.com/u/1/"},
        {"https://myaccount.google.com/", email, "https://myaccount.google.com/"},
        {"https://script.google.com/home", email, "https://script.google.com/home"},
        {"https://sites.google.com/view/x", email, "https://sites.google.com/view/x"},
        {"https://www.google.co.uk/search?q=x", email, "https://www.google.co.uk/search?q=x"},
        {"https://google.com.evil.example/u/1/", email, "https://google.com.evil.example/u/1/"},
        {"https://a.example/u/1/", email, "https://a.example/u/1/"},
        {"1http://docs.google.com/", email, "1http://docs.google.com/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(googleAccountLink(c.link, c.email), c.result) << c.link.toStdString();
}
