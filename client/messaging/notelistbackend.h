#pragma once

#include "framework/genericmodel.h"
#include "messaging/noteobject.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class BusyObject;
class OrvoSession;

namespace AppServer {
class NoteClient;
}

// The logged-in user's sticky notes for the notes page: loads them, creates, edits, colours and
// deletes them, and follows the note pushes of every session of the user.
//
// A note typed here is local until the server made it. Its create request is sent at most once at
// a time, and the note takes its guid from that request's own answer: the "NoteCreated" push
// reaches every session of the user, so matching pushes to creates in order bound notes of two
// sessions to each other's guids. A push for an unknown guid therefore waits until this
// backend's creates in flight have ended and then adds a row only when none of them made that
// note. Text typed while the create is on its way stays on the card and is sent as a change once
// the guid is known; a failed create keeps the text on the card and reports saveFailed.
//
// GUI thread only; the client modules answer through queued signals.
class NoteListBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged)
    /// The notes, newest first.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    /// Busy while any request of the backend waits for the server.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT)

public:
    explicit NoteListBackend(QObject* parent = nullptr);
    ~NoteListBackend() override;

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    GenericModelBase* model() const { return m_model; }
    GenericModel<NoteObject>* notes() const { return m_model; }
    BusyObject* busyObject() const { return m_busyObject; }

public Q_SLOTS:
    void load();
    void clear();
    void createNote(const QString& text = QString(), const QColor& color = Qt::transparent);
    void setNoteText(NoteObject* note, const QString& text);
    void setNoteColor(NoteObject* note, const QColor& color);
    void deleteNote(NoteObject* note);
    void subscribePushEvents();
    void refreshNote(const QString& noteGuid);

Q_SIGNALS:
    void sessionChanged();
    // After a load's answer, once the backend is idle.
    void loaded();
    // The pushes are followed: the page loads now.
    void ready();
    void createdNote(NoteObject* note);
    // reason is the German text for the user; the note keeps what was typed.
    void saveFailed(QString reason);

private Q_SLOTS:
    void onNoteCreated(const QString& noteGuid);
    void onNoteDeleted(const QString& noteGuid);
    void onNoteModified(const QString& noteGuid);
    void onNoteList(const QJsonArray& notes);
    void onNoteGetProperties(const QJsonArray& objects);

private:
    AppServer::NoteClient* makeClient();
    NoteObject* makeNoteObject(const QString& guid);
    void releasePushClient();
    // Sends the create of a local note; false (and saveFailed) when nothing could be sent.
    bool sendCreate(NoteObject* note);
    void onCreateEnded(const QPointer<NoteObject>& note, const QString& sentText, const QString& guid);
    // The text, and the colour when the note has one, of a note with a guid.
    void sendNoteProperties(NoteObject* note, const QString& text);
    // Rows for the pushes that waited for this backend's creates.
    void addWaitingNotes();
    void addServerNote(const QString& noteGuid);
    int rowOf(const QString& noteGuid, const NoteObject* except = nullptr) const;
    bool isCreating(const NoteObject* note) const;
    void sortNewestFirst();
    static void readNote(NoteObject* note, const QJsonObject& object);

    OrvoSession* m_session = nullptr;
    GenericModel<NoteObject>* m_model;
    BusyObject* m_busyObject;
    QPointer<AppServer::NoteClient> m_pushClient;
    // Local notes whose create request is on its way (null once such a note was deleted).
    QList<QPointer<NoteObject>> m_creating;
    int m_createsInFlight = 0;
    // "NoteCreated" pushes that came while creates were in flight, oldest first.
    QStringList m_waitingPushes;
    // The notes this backend's creates made: their pushes add no second row.
    QSet<QString> m_createdHere;
};
