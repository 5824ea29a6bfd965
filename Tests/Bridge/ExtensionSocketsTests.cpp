/*
 * Checks which socket paths the application and the Safari extension use. A non-empty BV_SOCKET
 * comes first, then the simulated world's root, then the standard place under the home folder.
 * Both overrides are process-wide, so each case sets or clears the two before it asks for the
 * path.
 */
#include "Bridge/ExtensionSockets.h"
#include "BrowserData/SimulationSwitch.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

TEST(ExtensionSockets, TheApplicationSocketFollowsBvSocketThenTheWorld) {
    TestHome home;
    const QString standard = home.path() + "/.local/share/Brevanto/extension.sock";
    const struct {
        std::optional<QByteArray> bvSocket;
        std::optional<QString> world;
        QString path;
    } cases[] = {
        {std::nullopt, std::nullopt, standard},
        {"", std::nullopt, standard},
        {"/run/x/app.sock", std::nullopt, "/run/x/app.sock"},
        {"/run/x/app.sock", "/tmp/world", "/run/x/app.sock"},
        {"", "/tmp/world", "/tmp/world/extension.sock"},
    };
    for (const auto& c : cases) {
        // Unset and empty are separate cases: an empty variable stays in the environment but must
        // count as no override.
        if (c.bvSocket)
            qputenv("BV_SOCKET", *c.bvSocket);
        else
            qunsetenv("BV_SOCKET");
        Simulation::setRoot(c.world);
        EXPECT_EQ(BrowserExtension::socketPath(), c.path);
    }
    // Leaves neither override behind for tests that run later in this process.
    qunsetenv("BV_SOCKET");
    Simulation::setRoot(std::nullopt);
}

TEST(ExtensionSockets, SafariSharesTheAppGroup) {
    TestHome home;
    EXPECT_EQ(BrowserExtension::safariGroup(), "K8TQ2ZX5WM.com.quorvel.brevanto");
    EXPECT_EQ(BrowserExtension::safariSocketPath(),
              home.path() + "/.local/share/Brevanto/K8TQ2ZX5WM.com.quorvel.brevanto/extension.sock");
    // The tests run outside any bundle.
    EXPECT_EQ(BrowserExtension::safariID(), "com.quorvel.brevanto.safari");
}
