/*
 * Answers from public fields that a test may set at any moment, so that refusal, pending approval
 * and success of a login registration can each be played out without touching the real system.
 */
#pragma once

#include "Store/SystemState.h"

#include <optional>

// A system whose folders, login registration and approval the test decides; it counts what the
// views ask of it.
class LoginSystem : public SystemState::System {
public:
    bool canReadBrowserData() override {
        ++reads;
        return readable;
    }
    std::optional<SystemState::App> defaultBrowser() override { return std::nullopt; }
    std::optional<QString> ownIdentifier() override { return std::nullopt; }
    void becomeDefaultBrowser() override { ++madeDefault; }
    std::optional<QString> registerAtLogin() override {
        ++registrations;
        // A refusal comes first and leaves registered as it was, though the attempt has been
        // counted.
        if (refusal)
            return refusal;
        // While approval is pending the call reports no error, yet registered does not change.
        if (!approval)
            registered = true;
        return std::nullopt;
    }
    std::optional<QString> unregisterAtLogin() override {
        registered = false;
        return std::nullopt;
    }
    bool loginAwaitsApproval() override { return approval; }
    void openLoginSettings() override { ++settingsOpened; }
    bool launchesAtLogin() override { return registered; }

    bool readable = false;
    bool registered = false;
    bool approval = false;
    std::optional<QString> refusal;
    int reads = 0;
    int registrations = 0;
    int settingsOpened = 0;
    int madeDefault = 0;
};
