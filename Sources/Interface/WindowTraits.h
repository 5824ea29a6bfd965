#pragma once

// What the application asks of a window of its own beyond showing it, recorded with the window so
// that the self-test can read it back. The level is carried out as staying on top (any level above
// normal); the collection behaviour has no counterpart here and is only recorded; the sharing
// type is only recorded too, since Linux cannot keep a window out of a screen capture.
struct WindowTraits {
    enum class SharingType { none, readOnly, readWrite };

    static constexpr int normalLevel = 0;
    static constexpr int floatingLevel = 3;

    // Collection behaviour flags.
    static constexpr int canJoinAllSpaces = 1 << 0;
    static constexpr int transient = 1 << 3;
    static constexpr int fullScreenAuxiliary = 1 << 8;

    int level = normalLevel;
    int collectionBehavior = 0;
    SharingType sharingType = SharingType::readOnly;
    // Clicks in the window leave the application in the background and the window without the
    // keyboard.
    bool nonActivating = false;
    // The window hides as soon as the application is no longer the active one.
    bool hidesOnDeactivate = false;

    bool operator==(const WindowTraits&) const = default;
};
