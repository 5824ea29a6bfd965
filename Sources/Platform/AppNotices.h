#pragma once

#include <QObject>

// The application's own notices, which one part posts and the application delegate observes:
// Full Disk Access was granted, the helper script was saved. Posted and delivered on the main
// thread.
namespace AppNotices {

class Center : public QObject {
    Q_OBJECT
signals:
    // The user granted access to the browsers' folders (the setup and settings windows post it).
    void folderGranted();
    // The helper script was saved where the program runs it from.
    void helperSaved();
};

// The process's one center.
Center& center();

}
