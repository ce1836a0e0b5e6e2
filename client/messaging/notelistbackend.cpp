/*
 * Keeps a model of notes in step with the server through short-lived clients: each request takes
 * one from makeClient and ends it with setDone. A separate push client stays for the whole
 * subscription, and its handlers turn pushes into rows, removals or fresh reads. Rows are matched
 * by guid, and an empty guid marks a note that the server has not confirmed. The create counter,
 * the waiting pushes and the guids made here decide together whether a push gets a row;
 * onCreateEnded settles them.
 */
#include "notelistbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "framework/requestoutcome.h"
#include "messaging/noteclient.h"
#include "session/orvosession.h"

#include <QDebug>

#include <algorithm>

using AppServer::EventData;
using AppServer::NoteClient;

namespace {

const QString AnnotationKey = QStringLiteral("annotation");
const QString ColorKey = QStringLiteral("color");
const QString CreationDateKey = QStringLiteral("creationDate");
const QString NoteGuidKey = QStringLiteral("guid");

QStringList noteProperties()
{
    return {AnnotationKey, CreationDateKey, ColorKey};
}

// What the colour value 0x8000 reads as: notes carry it for "no colour", so it is kept as none.
const QString NoColorText = QStringLiteral("008000");

} // namespace

NoteListBackend::NoteListBackend(QObject* parent)
    : QObject(parent)
    , m_model(new GenericModel<NoteObject>(this))
    , m_busyObject(new BusyObject(this))
{
}

NoteListBackend::~NoteListBackend()
{
    releasePushClient();
}

void NoteListBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        connect(session, &OrvoSession::sigLoggedIn, this, &NoteListBackend::subscribePushEvents);
        // For a session that is logged in already the login signal has passed, so its work is done
        // here at once. Otherwise sigLoggedIn starts the subscription later.
        if (session->isLoggedIn()) {
            clear();
            subscribePushEvents();
        }
    }
    Q_EMIT sessionChanged();
}

NoteClient* NoteListBackend::makeClient()
{
    if (!m_session) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        return nullptr;
    }
    auto* client = m_session->createClient<NoteClient>(OrvoSession::Main);
    if (!client) {
        qWarning() << Q_FUNC_INFO << "Could not create client.";
        return nullptr;
    }
    // The busy state lasts as long as the client, so a caller has to end it with setDone. Without
    // a session or a client the caller gets null and gives up.
    m_busyObject->busyDuringObjectLifetime(client);
    return client;
}

// The current time stands in until readNote brings the server's date, and lets a note typed just
// now sort to the top.
NoteObject* NoteListBackend::makeNoteObject(const QString& guid)
{
    auto* note = new NoteObject(this);
    note->setGuid(guid);
    note->setCreationDate(QDateTime::currentDateTime());
    return note;
}

void NoteListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

void NoteListBackend::subscribePushEvents()
{
    if (!m_session)
        return;
    // Released first, since a second login would otherwise leave two clients listening and each
    // push handled twice.
    releasePushClient();
    // Not taken from makeClient: this client lives as long as the subscription and would keep the
    // busy object busy all that time.
    m_pushClient = m_session->createClient<NoteClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    for (const QString& id : NoteClient::pushIds())
        m_pushClient->listenToPushEvent(id);
    connect(m_pushClient, &NoteClient::sigPushNoteCreated, this, &NoteListBackend::onNoteCreated);
    connect(m_pushClient, &NoteClient::sigPushNoteDeleted, this, &NoteListBackend::onNoteDeleted);
    connect(m_pushClient, &NoteClient::sigPushNoteModified, this, &NoteListBackend::onNoteModified);
    Q_EMIT ready();
}

void NoteListBackend::load()
{
    NoteClient* client = makeClient();
    if (!client)
        return;
    connect(client, &NoteClient::sigNoteList, this, &NoteListBackend::onNoteList);
    // Registered once the client keeps the busy object busy, so that loaded comes after this
    // request and others still running.
    m_busyObject->runWhenIdle([this] { Q_EMIT loaded(); });
    client->listNotes(noteProperties());
    client->setDone();
}

void NoteListBackend::clear()
{
    m_model->clear();
}

void NoteListBackend::readNote(NoteObject* note, const QJsonObject& object)
{
    note->setText(object.value(AnnotationKey).toString());
    note->setCreationDate(utcDateTimeFromString(object.value(CreationDateKey).toString()));
    const QString color = object.value(ColorKey).toString();
    if (!color.isEmpty() && color != NoColorText)
        note->setColorFromString(color);
}

// Known notes keep their NoteObject and are only refilled. With rows [local, B, C] and the answer
// [A, B], the local note and B stay, C is removed at row 2, A is appended, and the sort by
// position gives [local, A, B]. sortNewestFirst then orders the rows by date.
void NoteListBackend::onNoteList(const QJsonArray& notes)
{
    QStringList guids;
    QHash<QString, QJsonObject> objects;
    for (const QJsonValue& value : notes) {
        const QJsonObject object = value.toObject();
        const QString guid = object.value(NoteGuidKey).toString();
        if (guid.isEmpty())
            continue;
        if (!objects.contains(guid))
            guids.append(guid);
        objects.insert(guid, object);
    }

    // Local notes are what the user typed and the server does not hold yet (a create on its
    // way or one that failed): they stay, ahead of the server's notes.
    Q_EMIT m_model->beforeSync();
    QHash<QString, int> position;
    for (const QString& guid : qAsConst(guids))
        position.insert(guid, position.size());
    QSet<QString> pending(position.keyBegin(), position.keyEnd());
    // A copy, since removeAt changes the model's list during the walk. row counts the notes kept
    // so far and so is the live row of the current note.
    const QVector<NoteObject*> snapshot = m_model->items();
    int row = 0;
    for (NoteObject* note : snapshot) {
        if (note->guid().isEmpty()) {
            ++row;
        } else if (pending.remove(note->guid())) {
            readNote(note, objects.value(note->guid()));
            ++row;
        } else {
            m_model->removeAt(row);
        }
    }
    for (const QString& guid : qAsConst(guids)) {
        if (!pending.remove(guid))
            continue;
        NoteObject* note = makeNoteObject(guid);
        readNote(note, objects.value(guid));
        m_model->append(note);
    }
    QVector<NoteObject*>& items = m_model->bulkItems();
    // Local notes are missing from position and get -1, which puts them before the first server
    // note at 0. After sortNewestFirst this order remains between notes of equal date.
    std::stable_sort(items.begin(), items.end(), [&position](const NoteObject* l, const NoteObject* r) {
        return position.value(l->guid(), -1) < position.value(r->guid(), -1);
    });
    m_model->notifyAllRowsChanged();
    Q_EMIT m_model->afterSync();
    sortNewestFirst();
}

void NoteListBackend::sortNewestFirst()
{
    QVector<NoteObject*>& items = m_model->bulkItems();
    // Stable, so that notes of the same date keep their order. The list is sorted in place without
    // the model's row signals, hence the notification afterwards.
    std::stable_sort(items.begin(), items.end(), [](const NoteObject* l, const NoteObject* r) {
        return l->creationDate() > r->creationDate();
    });
    m_model->notifyAllRowsChanged();
}

// An empty note stays local until setNoteText brings text. createdNote comes at once for it, and
// for a note with text as soon as the request is sent, without waiting for the server's answer.
void NoteListBackend::createNote(const QString& text, const QColor& color)
{
    NoteObject* note = makeNoteObject(QString());
    note->setText(text);
    note->setColor(color);
    m_model->append(note);
    sortNewestFirst();
    if (!text.isEmpty() && !sendCreate(note))
        return;
    Q_EMIT createdNote(note);
}

bool NoteListBackend::isCreating(const NoteObject* note) const
{
    return std::any_of(m_creating.cbegin(), m_creating.cend(),
                       [note](const QPointer<NoteObject>& creating) { return creating == note; });
}

bool NoteListBackend::sendCreate(NoteObject* note)
{
    NoteClient* client = makeClient();
    if (!client) {
        Q_EMIT saveFailed(tr("Fehler: Notiz konnte nicht gespeichert werden."));
        return false;
    }
    const QPointer<NoteObject> guarded(note);
    const QString sentText = note->text();
    m_creating.append(guarded);
    // Counted before the request leaves, so that a push overtaking the answer is put on the
    // waiting list.
    ++m_createsInFlight;

    auto* outcome = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, outcome);
    connect(client, &NoteClient::sigNoteCreated, outcome, [outcome](const QString& guid) {
        outcome->setResult(guid);
        if (!guid.isEmpty())
            outcome->setSuccess();
    });
    connect(outcome, &AsyncResult::finished, this, [this, guarded, sentText, outcome] {
        outcome->deleteLater();
        onCreateEnded(guarded, sentText, outcome->isSuccess() ? outcome->result().toString() : QString());
    });
    client->createNote(sentText);
    client->setDone();
    return true;
}

// Settles one create. If "Mi" was sent and the card reads "Milk" by now, the note takes its guid
// and "Milk" goes out as a change. A colour goes out the same way, because the create request
// carries only the text.
void NoteListBackend::onCreateEnded(const QPointer<NoteObject>& note, const QString& sentText, const QString& guid)
{
    --m_createsInFlight;
    m_creating.removeOne(note);
    // Entries of deleted notes have become null; their requests were still counted in
    // m_createsInFlight.
    m_creating.removeAll(nullptr);

    if (guid.isEmpty()) {
        if (note)
            Q_EMIT saveFailed(tr("Fehler: Notiz konnte nicht gespeichert werden."));
    } else {
        m_createdHere.insert(guid);
        if (note) {
            // A list answer that came meanwhile may already show the new note.
            const int other = rowOf(guid, note);
            if (other >= 0)
                m_model->removeAt(other);
            note->setGuid(guid);
            if (note->text() != sentText || note->color() != QColor(Qt::transparent))
                sendNoteProperties(note, note->text());
        } else if (NoteClient* client = makeClient()) {
            // Deleted on the card while the server made it.
            client->deleteNote(guid);
            client->setDone();
        }
    }
    // With several creates running, any of them may have made a waiting guid, so the pushes wait
    // for the last one.
    if (m_createsInFlight == 0)
        addWaitingNotes();
}

// Each guid is checked again, since an answer may have brought the note meanwhile. With G1 and G2
// waiting and G1 made here, only G2 gets a row.
void NoteListBackend::addWaitingNotes()
{
    const QStringList waiting = std::exchange(m_waitingPushes, {});
    for (const QString& guid : waiting) {
        if (!m_createdHere.contains(guid) && rowOf(guid) < 0)
            addServerNote(guid);
    }
}

// The row comes first because onNoteGetProperties drops an answer whose guid has no row.
void NoteListBackend::addServerNote(const QString& noteGuid)
{
    m_model->append(makeNoteObject(noteGuid));
    refreshNote(noteGuid);
}

int NoteListBackend::rowOf(const QString& noteGuid, const NoteObject* except) const
{
    const QVector<NoteObject*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row) != except && items.at(row)->guid() == noteGuid)
            return row;
    }
    return -1;
}

void NoteListBackend::sendNoteProperties(NoteObject* note, const QString& text)
{
    NoteClient* client = makeClient();
    if (!client)
        return;
    client->setNoteProperties(note->guid(), {EventData(AnnotationKey, text)});
    if (note->color() != QColor(Qt::transparent))
        client->setNoteProperties(note->guid(),
                                  {EventData(ColorKey, QStringLiteral("#") + note->colorAsString())});
    client->setDone();
}

void NoteListBackend::setNoteText(NoteObject* note, const QString& text)
{
    if (!note)
        return;
    if (!note->guid().isEmpty()) {
        // The card shows the server's text once the change came back through the push.
        sendNoteProperties(note, text);
        return;
    }
    // Unchanged text sends nothing; a changed text also retries a create that failed.
    if (text == note->text())
        return;
    note->setText(text);
    // One create per note at a time: the answer sends what was typed meanwhile.
    if (!isCreating(note))
        sendCreate(note);
}

void NoteListBackend::setNoteColor(NoteObject* note, const QColor& color)
{
    if (!note || color == QColor(Qt::transparent))
        return;
    if (note->guid().isEmpty()) {
        // Sent with the text once the server made the note.
        note->setColor(color);
        return;
    }
    NoteClient* client = makeClient();
    if (!client)
        return;
    note->setColor(color);
    client->setNoteProperties(note->guid(), {EventData(ColorKey, note->colorAsString())});
    client->setDone();
}

void NoteListBackend::deleteNote(NoteObject* note)
{
    if (!note)
        return;
    // If a create is on its way, the row goes now and onCreateEnded deletes the note on the server
    // once its guid arrives.
    if (note->guid().isEmpty()) {
        const int row = m_model->items().indexOf(note);
        if (row >= 0)
            m_model->removeAt(row);
        return;
    }
    NoteClient* client = makeClient();
    if (!client)
        return;
    // The row goes with the server's push.
    client->deleteNote(note->guid());
    client->setDone();
}

void NoteListBackend::onNoteCreated(const QString& noteGuid)
{
    if (noteGuid.isEmpty() || m_createdHere.contains(noteGuid) || rowOf(noteGuid) >= 0)
        return;
    if (m_createsInFlight > 0) {
        // Perhaps one of ours: its answer tells.
        m_waitingPushes.append(noteGuid);
        return;
    }
    addServerNote(noteGuid);
}

void NoteListBackend::onNoteDeleted(const QString& noteGuid)
{
    const int row = rowOf(noteGuid);
    if (row >= 0)
        m_model->removeAt(row);
}

void NoteListBackend::onNoteModified(const QString& noteGuid)
{
    refreshNote(noteGuid);
}

void NoteListBackend::refreshNote(const QString& noteGuid)
{
    NoteClient* client = makeClient();
    if (!client)
        return;
    connect(client, &NoteClient::sigNoteGetProperties, this, &NoteListBackend::onNoteGetProperties);
    client->getNoteProperties({noteGuid}, noteProperties());
    client->setDone();
}

void NoteListBackend::onNoteGetProperties(const QJsonArray& objects)
{
    if (objects.isEmpty())
        return;
    const QJsonObject object = objects.first().toObject();
    const int row = rowOf(object.value(NoteGuidKey).toString());
    // rowOf would take an empty guid for the first local note, so such an answer is dropped, as is
    // one for a note deleted since the request.
    if (row < 0 || object.value(NoteGuidKey).toString().isEmpty())
        return;
    readNote(m_model->item(row), object);
    const QModelIndex index = m_model->index(row);
    Q_EMIT m_model->dataChanged(index, index, {});
}
