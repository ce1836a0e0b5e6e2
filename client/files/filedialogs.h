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
        // Where the dialog starts; empty for the platform's choice.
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

    // Tests put a recorder in place of the desktop's dialogs; an empty handler restores them.
    static void setHandler(Handler handler);
};
