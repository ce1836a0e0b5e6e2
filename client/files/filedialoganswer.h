#pragma once

#include "files/filedialogs.h"

#include <QObject>
#include <QPointer>

// Carries the answer of one QML file dialog to the asking backend: a child of the dialog,
// connected to its accepted() and rejected(); it deletes the dialog after the first of them.
//
// GUI thread only.
class FileDialogAnswer : public QObject
{
    Q_OBJECT

public:
    FileDialogAnswer(QObject* dialog, QObject* context, FileDialogs::Answer answer);

public Q_SLOTS:
    void onAccepted();
    void onRejected();

private:
    void finish(const QStringList& paths);

    QObject* m_dialog;
    QPointer<QObject> m_context;
    FileDialogs::Answer m_answer;
    bool m_answered = false;
};
