/*
 * Builds the one notice center on first use and hands out that same object.
 */
#include "Platform/AppNotices.h"

namespace AppNotices {

Center& center() {
    static Center instance;
    return instance;
}

}
