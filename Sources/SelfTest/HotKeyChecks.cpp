#include "Platform/GlobalKeys.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/HotKey.h"

#include <QVariantList>

#include <map>
#include <utility>

namespace SelfTest {
namespace {

// The system's shortcut table with the one for switching input sources, ⌃⌥Space, on or off.
QVariantMap inputSources(int enabled) {
    const QVariantMap value{{QStringLiteral("parameters"), QVariantList{32, 49, 786432}},
                            {QStringLiteral("type"), QStringLiteral("standard")}};
    return {
        {QStringLiteral("61"), QVariantMap{{QStringLiteral("enabled"), enabled}, {QStringLiteral("value"), value}}}};
}

// A reserved host no other check uses.
const QString undoSite = QStringLiteral("undo-test.example");

// The profile keys of the site's learned picks that count against a profile, oldest first.
QStringList negativePicks(const Prefs& prefs) {
    QStringList keys;
    for (const Learned& pick : prefs.learned()) {
        if (pick.site == undoSite && pick.weight < 0)
            keys.append(pick.profile);
    }
    return keys;
}

// Shortcuts held within this process: a combination held already is refused, as the desktop
// refuses one another program holds. Nothing reaches the desktop's keyboard.
class KeyRegistry : public GlobalKeys::System {
public:
    bool add(quint32, quint32 id, quint32 keyCode, quint32 modifiers) override {
        for (const auto& [heldID, combination] : held_) {
            if (combination == std::pair{keyCode, modifiers})
                return false;
        }
        held_[id] = {keyCode, modifiers};
        return true;
    }
    void remove(quint32 id) override { held_.erase(id); }
    void setPressed(GlobalKeys::Pressed) override {}

private:
    std::map<quint32, std::pair<quint32, quint32>> held_;
};

}

std::shared_ptr<GlobalKeys::System> keyRegistry() {
    return std::make_shared<KeyRegistry>();
}

void usedTwiceCheck(std::vector<std::shared_ptr<HotKey>>& keep) {
    // No desktop grabs keys here: the run's key service refuses a combination held already, as
    // the desktop refuses one another program holds; the line says so.
    for (int times = 0; times < 2; ++times)
        keep.push_back(std::make_shared<HotKey>(40, 6144, [] {}));
    const bool second = keep.back()->registered();
    const std::optional<QString> problem = HotKey::problem(40, 6144, QVariantMap());
    check(QStringLiteral("a shortcut used twice is flagged (the key service refused the second one)"),
          !second && problem.has_value(), [&] {
              return second ? QStringLiteral("the second registration was taken") : QStringLiteral("nothing flagged");
          });
}

void hotKeyChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;

    const auto taken = HotKey::problem(49, 6144, inputSources(1));
    check(QStringLiteral("⌃⌥Space taken by input sources is flagged"),
          taken && taken->contains(QStringLiteral("input sources")));
    check(QStringLiteral("…not when that's turned off"), !HotKey::problem(49, 6144, inputSources(0)));

    usedTwiceCheck(run.hotKeys);

    if (store.profiles().size() < 2)
        return;
    const ProfilePtr first = store.profiles()[0];
    const ProfilePtr second = store.profiles()[1];
    const Choice undone = Choice::of(first, QStringLiteral("https://") + undoSite + QStringLiteral("/a"), QString());

    store.undo(undone);
    waitUntil([&] { return std::holds_alternative<Modes::Pick>(store.mode()); }, 1);
    store.showHome();
    check(QStringLiteral("a cancelled Undo counts nothing"), negativePicks(prefs).isEmpty(),
          [&] { return describe(negativePicks(prefs)); });

    store.undo(undone);
    waitUntil([&] { return !store.choices().isEmpty(); }, 1);
    for (const Choice& choice : store.choices()) {
        if (choice.profile == second) {
            store.openChoice(Choice(choice), false, false);
            break;
        }
    }
    waitUntil([&] { return !negativePicks(prefs).isEmpty(); }, 1);
    check(QStringLiteral("Undo then another profile counts against the first"),
          negativePicks(prefs) == QStringList{first->key()}, [&] { return describe(negativePicks(prefs)); });
    prefs.forget(undoSite);
}

}
