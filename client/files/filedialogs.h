#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The one way from the backends to the desktop's file dialogs. A dialog never blocks the GUI
// thread: ask() returns at once and the answer comes later, when the user closed the dialog.
//
// The dialog is the QML engine's FileDialog (QtQuick.Dialogs) of the asking object or of its
// nearest owner (parent) that lives in a QML engine; an object without such an owner gets no
// dialog and no answer, with a warning.
//
// GUI thread only.
class FileDialogs
{
public:
    struct Request
    {
        // Saving: the user names a file that need not exist; else one existing file is picked.
        bool save = false;
        // Where the dialog starts; empty for the folder of the last file chosen in this run, at
        // first the user's home.
        QUrl folder;
        // Saving: the suffix the chosen name gets when it has none.
        QString defaultSuffix;
        // Saving: the file name the dialog suggests, where the platform can show it.
        QString suggestedName;
    };
    // The chosen local paths; empty when the dialog was cancelled.
    using Answer = std::function<void(const QStringList& paths)>;
    using Handler = std::function<void(const Request& request, const Answer& answer)>;

    // The answer runs only while context lives.
    static void ask(QObject* context, const Request& request, const Answer& answer);

    // Another dialog in place of the QML engine's: the program's widget dialog, which can
    // propose a file name, or a test's recorder. An empty handler restores the QML dialog. The
    // handler gets the request with its start folder filled in.
    static void setHandler(Handler handler);
};
