#include "Store/Store.h"

// The picker's rows and its queue are not part of the store yet: asking puts the panel in pick
// mode for the link and shows it.
void Store::ask(const QString& url, const std::optional<QString>& source) {
    setPickSource(source);
    setMode(Modes::Pick{url});
    setAlwaysUse(false);
    setFailed(nullptr);
    showPanel();
}
