#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "NoteServer": creates, lists, reads, changes and deletes the
// user's notes, and turns the note pushes into signals. Creating answers the new note's guid
// (sigNoteCreated), so that a backend binds its own note without guessing from the pushes, which
// reach every session of the owner. Changing and deleting have no answer signal: a backend
// learns of them from the pushes.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class NoteClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        CreateNote = 0,
        DeleteNote = 1,
        GetNoteProperties = 2,
        SetNoteProperties = 3,
        ListNotes = 4,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        NoteCreatedPush = 0,
        NoteModifiedPush = 1,
        NoteDeletedPush = 2,
    };

    NoteClient(const AuthData& auth, Client* client);

    // The push ids of the three mapped pushes: created, deleted, modified.
    static QStringList pushIds();

public Q_SLOTS:
    // Sends "annotation" (also when empty). Answer: sigNoteCreated.
    void createNote(const QString& text);
    // Sends "guid". No answer signal.
    void deleteNote(const QString& guid);
    // Sends "properties". Answer: sigNoteList.
    void listNotes(const QStringList& properties);
    // Sends "guids" and "properties"; returns the request guid. Answer: sigNoteGetProperties.
    QString getNoteProperties(const QStringList& guids, const QStringList& properties);
    // Sends "objects" with one object: "guid" and the properties; returns the request guid. No
    // answer signal.
    QString setNoteProperties(const QString& guid, const QList<AppServer::EventData>& properties);

Q_SIGNALS:
    // An answer without "notes" gives an empty array.
    void sigNoteList(QJsonArray notes);
    // The guid of the note this module's create request made.
    void sigNoteCreated(QString guid);
    void sigNoteGetProperties(QJsonArray objects);
    void sigPushNoteCreated(QString guid);
    void sigPushNoteDeleted(QString guid);
    void sigPushNoteModified(QString guid, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
