// The main of the test executables that show windows and menus: one application for the whole
// run (Qt allows only one), on the offscreen platform unless another is asked for, drawing with
// the software renderer as the snapshots do, with the application's own accessible items.

#include "Interface/Controls/AccessibleItems.h"

#include <QApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

// Qt Quick keeps an image cache entry and a scene-graph node alive until exit in ways
// LeakSanitizer cannot follow; the suppressions name them, and only full stacks (slow unwinding)
// reach those frames inside Qt's libraries. Fontconfig keeps its configuration's paths when they
// are longer than its short buffers (the XDG folders of a test home in a long temporary folder).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QQuickPixmap::load\n"
           "leak:QQuickWindowPrivate::updateDirtyNode\n"
           "leak:FcInitLoadConfigAndFonts\n"
           "leak:QFontconfigDatabase::addApplicationFont\n";
}
// Freed memory is filled, as a reused block is in the optimised build: Qt's own libraries are not
// instrumented, so a stale read inside them would otherwise find the old bytes intact and pass.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:max_free_fill_size=4096";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    // As the application does, so that what assistive applications are told is what it tells them.
    AccessibleItems::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
