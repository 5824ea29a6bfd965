#pragma once

#include <QObject>

// The application's own notices, which one part posts and others observe: Full Disk Access was
// granted, the helper script was saved, the application became active. Posted and delivered on
// the main thread.
namespace AppNotices {

class Center : public QObject {
    Q_OBJECT
signals:
    // The user granted access to the browsers' folders (the setup and settings windows post it).
    void folderGranted();
    // The helper script was saved where the program runs it from.
    void helperSaved();
    // The application became active (the delegate posts it): what it shows may be out of date.
    void becameActive();
};

// The process's one center.
Center& center();

}
