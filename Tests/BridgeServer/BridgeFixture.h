#pragma once

#include "Bridge/BrowserExtension.h"
#include "Bridge/Protocol.h"
#include "BridgeServer/ExtensionBridge.h"
#include "BridgeServer/RouteRequests.h"
#include "Store/StoreFixture.h"
#include "Support/ExtensionPeers.h"

#include <QJsonDocument>

#include <poll.h>
#include <sys/socket.h>

// Chrome's profiles live in the test's home, so that a token written into one's extension storage
// leads to it; Safari has its default profile and one more.
struct BridgeWorld : FakeWorld {
    BrowserPtr safari = Browser::make("Safari", "com.apple.Safari", "", Family::safari, "/x/Safari");

    explicit BridgeWorld(const TestHome& home) {
        chrome->setProfiles({{"A", "Alpha", "", "", home.makeFolder("A"), {}, {}},
                             {"B", "Beta", "", "", home.makeFolder("B"), {}, {}},
                             {"C", "Gamma", "", "", home.makeFolder("C"), {}, {}}});
        safari->setProfiles({{"Default", "Personal", "", "", "/x/Safari", {}, {}},
                             {"9C1F3E2A-4B5D-4E6F-8A7B-1C2D3E4F5A6B", "Work", "", "", "/x/Safari/w", {}, {}}});
        p = chrome->profiles();
        p.push_back(firefox->profiles().front());
        for (const ProfilePtr& profile : safari->profiles())
            p.push_back(profile);
        facts.clear();
        for (const ProfilePtr& profile : p)
            facts.emplace(profile, std::make_shared<Facts>());
    }
    std::vector<BrowserPtr> discover() override { return {chrome, firefox, safari}; }
};

// A bridge over the store of the fake world, and one connection to it: the bridge's end is
// client (on the application socket unless the test makes another), the extension's end is peer.
class BridgeTest : public StoreTest {
protected:
    static constexpr const char* token = "Tk-0123456789abcdefXYZ";

    void SetUp() override {
        world = bridgeWorld;
        StoreTest::SetUp();
        bridge = ExtensionBridge::make(store);
        bridge->onHello = [this](const ProfilePtr& profile) { hellos.push_back(profile); };
        RouteRequests::setVerdictForTesting(
            [this](Store&, const RouteRequests::Asked& asked) { asks.push_back(asked); });
        connect(false);
    }
    void TearDown() override {
        RouteRequests::setVerdictForTesting();
        asks.clear();
        bridge.reset();
        client.reset();
        peer.reset();
        StoreTest::TearDown();
    }

    // A new connection in place of the last one.
    void connect(bool safari) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        client = std::make_shared<ExtensionBridge::Client>(ends[0], safari);
        peer = std::make_unique<LinePeer>(ends[1]);
        peerEnd = ends[1];
    }

    // Writes the token into the profile's extension storage, as the browser keeps it.
    void storeToken(int profile, const QString& value = token) {
        home.write(QStringLiteral("%1/Local Extension Settings/%2/000003.log")
                       .arg(QString(QChar(u'A' + profile)), BrowserExtension::ids().front()),
                   "\x01leveldb " + value.toUtf8());
    }

    void handle(const QJsonObject& message) { bridge->handle(message, client); }

    // Whether the extension's end has anything to read now; never waits.
    bool unread() const {
        pollfd wanted{peerEnd, POLLIN, 0};
        return ::poll(&wanted, 1, 0) > 0;
    }

    ProfilePtr profile(const QString& id) const {
        for (const ProfilePtr& each : bridgeWorld->p)
            if (each->id() == id)
                return each;
        return nullptr;
    }

    std::shared_ptr<BridgeWorld> bridgeWorld = std::make_shared<BridgeWorld>(home);
    std::shared_ptr<ExtensionBridge> bridge;
    ExtensionBridge::ClientPtr client;
    std::unique_ptr<LinePeer> peer;
    int peerEnd = -1;
    std::vector<ProfilePtr> hellos;
    std::vector<RouteRequests::Asked> asks;
};
