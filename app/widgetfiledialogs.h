#pragma once

#include "files/filedialogs.h"

// The file dialogs of a program that has Qt Widgets: the widget dialog that the QML FileDialog
// would show too, asked for directly because only so it proposes a name to save under. A dialog
// never blocks the GUI thread; it goes once it answered, or when the program quits.
//
// GUI thread only.
class WidgetFileDialogs
{
public:
    // Where the application is a QApplication, these dialogs answer FileDialogs::ask().
    static void install();
    static void ask(const FileDialogs::Request& request, const FileDialogs::Answer& answer);
};
