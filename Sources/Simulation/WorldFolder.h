#pragma once

#include <QString>

// The simulated world's folder and who may touch it. Each user has a folder of their own in a
// folder no other user can write, made 0700 and marked as ours. The marker is also the lock: a run that makes
// the world holds it alone from before it looks at the folder until the world is written; every
// run that uses a finished world holds it shared for as long as it lives. So a world is never
// replaced under a run that reads it, and two runs started together never make it at once: the
// second waits for the first and then shares the world it made.
namespace Simulation {

// <folder>/Brevanto-simulation-<user id>, where folder is the temporary folder when it is the
// user's alone (PrivateFiles::isPrivateFolder: a private $TMPDIR), else the runtime folder
// (PrivateFiles::runtimeFolder). Throws WriteError when neither is private.
QString worldFolder();

// What claimWorld found.
enum class Claim {
    make,    // no other run uses the world: this one holds it alone and has emptied the folder
    ready,   // another run made the world and uses it: this one shares it as it is
};

// Takes the world's folder for this process, making it when missing; first lets go of this
// process's own earlier hold. While another run is making the world, waits for it, up to wait
// seconds, then throws WriteError saying so. Throws WriteError, touching nothing, when something
// this program did not make sits at folder (a link, a file, another user's folder, or a folder
// with something in it but without the marker).
Claim claimWorld(const QString& folder, double wait);

// After a Claim::make: the world is written; other runs may share it now, and this one keeps
// a shared hold for as long as it lives.
void worldWritten();

// Lets go of this process's hold, as after a start that failed.
void releaseWorld();

// The file that marks a world folder as ours and carries the lock.
inline constexpr const char* worldMarker = ".brevanto-simulation";

}
