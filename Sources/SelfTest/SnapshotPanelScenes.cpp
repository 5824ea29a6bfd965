#include "SelfTest/Snapshot.h"

namespace Snapshot {

// The panel, picker and toast scenes; none yet.
void panelScenes(Shots&) {
}

}
