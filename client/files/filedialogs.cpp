#include "filedialogs.h"

#include "files/filedialoganswer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

namespace {

FileDialogs::Handler& customHandler()
{
    static FileDialogs::Handler handler;
    return handler;
}

// The folder of the last file chosen in this run: a person who picked one file from a folder
// mostly wants the next from there too.
QUrl& lastFolder()
{
    static QUrl folder;
    return folder;
}

// The engine of context, else of its nearest owner that has one: a backend made in C++ (a
// task's file list) belongs to no engine, but the page object that owns it does.
QQmlEngine* engineOf(QObject* context)
{
    for (QObject* object = context; object; object = object->parent()) {
        if (QQmlEngine* engine = qmlEngine(object))
            return engine;
    }
    return nullptr;
}

// The QML engine's file dialog; it goes once it answered.
void askDesktop(QObject* context, const FileDialogs::Request& request, const FileDialogs::Answer& answer)
{
    QQmlEngine* engine = engineOf(context);
    if (!engine) {
        qWarning() << Q_FUNC_INFO << "no QML engine to show a file dialog for" << context;
        return;
    }
    QQmlComponent component(engine);
    component.setData("import QtQuick 2.15\nimport QtQuick.Dialogs 1.3\nFileDialog {}", QUrl());
    QObject* dialog = component.create();
    if (!dialog) {
        qWarning() << Q_FUNC_INFO << component.errorString();
        return;
    }
    dialog->setProperty("selectExisting", !request.save);
    dialog->setProperty("selectMultiple", false);
    if (!request.folder.isEmpty())
        dialog->setProperty("folder", request.folder);
    if (!request.defaultSuffix.isEmpty())
        dialog->setProperty("defaultSuffix", request.defaultSuffix);
    new FileDialogAnswer(dialog, context, answer);
    QMetaObject::invokeMethod(dialog, "open");
}

} // namespace

void FileDialogs::ask(QObject* context, const Request& request, const Answer& answer)
{
    // Left to itself a dialog starts in the program's working folder, which means nothing to the
    // person choosing.
    Request asked = request;
    if (asked.folder.isEmpty())
        asked.folder = lastFolder().isEmpty() ? QUrl::fromLocalFile(QDir::homePath()) : lastFolder();
    const Answer remembering = [answer](const QStringList& paths) {
        if (!paths.isEmpty())
            lastFolder() = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
        answer(paths);
    };
    if (customHandler()) {
        const QPointer<QObject> alive(context);
        customHandler()(asked, [alive, remembering](const QStringList& paths) {
            if (alive)
                remembering(paths);
        });
        return;
    }
    askDesktop(context, asked, remembering);
}

void FileDialogs::setHandler(Handler handler)
{
    customHandler() = std::move(handler);
}
