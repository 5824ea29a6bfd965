import QtQuick

// Stands for a setup page's content until the page exists.
Item {}
