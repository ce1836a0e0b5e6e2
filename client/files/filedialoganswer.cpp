/*
 * Turns the accepted or rejected signal of a QML dialog into one call of the answer with the
 * chosen local paths, none after a cancel. It then deletes the dialog, which as its parent takes
 * this object along.
 */
#include "filedialoganswer.h"

#include <QList>
#include <QUrl>
#include <QVariant>

FileDialogAnswer::FileDialogAnswer(QObject* dialog, QObject* context, FileDialogs::Answer answer)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_context(context)
    , m_answer(std::move(answer))
{
    // QML's signals are known by name only.
    connect(dialog, SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(onRejected()));
}

void FileDialogAnswer::onAccepted()
{
    QStringList paths;
    for (const QUrl& url : m_dialog->property("fileUrls").value<QList<QUrl>>()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    finish(paths);
}

void FileDialogAnswer::onRejected()
{
    finish({});
}

void FileDialogAnswer::finish(const QStringList& paths)
{
    // A second signal finds the flag set and changes nothing.
    if (m_answered)
        return;
    m_answered = true;
    if (m_context)
        m_answer(paths);
    m_dialog->deleteLater();
}
