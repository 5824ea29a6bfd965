#pragma once

#include <QString>

// The link made to open as the Google account with that e-mail address: on Google's web
// services the "authuser" query item names the account and the numbered "/u/N/" path segment
// goes (on the mail host the address takes the number's place). Any other link, or an empty
// address, comes back unchanged. Pure; callable from any thread.
QString googleAccountLink(const QString& link, const QString& email);
