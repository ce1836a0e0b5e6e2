/*
 * Keeps the rows of one object's file list in step with the server and sends the user's staged
 * changes there. Loads and saves wait on the same busy object, so they take turns. A load fetches
 * the list, names its sections, merges it into the rows and then asks for previews; a save queues
 * transfers for the staged rows and, when they have ended, loads again. Rows a save could not send
 * reach that load through m_keptRows, and the dirty flag tells a staged list from a clean one.
 * Pushes from the server refresh a row or the list, or are passed on as a signal.
 */
#include "filelistbackend.h"

#include "files/busyfilesfilter.h"
#include "files/filedialogs.h"
#include "files/fileclient.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "session/transfers/localfilestorage.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "session/dirtyobject.h"
#include "framework/linkopener.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "generic/genericclient.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QSharedPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// What a list row shows of a stored file; the preview is read apart.
const QStringList ListedProperties = {QStringLiteral("name"), QStringLiteral("fileSize"),
                                      QStringLiteral("fileExtension"), QStringLiteral("fileParent"),
                                      QStringLiteral("lastModifiedTime")};

// Letters and digits of any script, "_" and "."; everything else (path separators included) goes.
QString cleanedFileName(const QString& name)
{
    // For example "../Q1 Plan-ä.pdf" becomes "..Q1Planä.pdf": slash, space and hyphen go, while
    // the dots and the letter above 0x80 stay. The result can be empty, "." or "..", which the
    // caller has to turn away.
    QString cleaned;
    for (const QChar c : name) {
        const bool ascii = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                           || c == QLatin1Char('.');
        if (ascii || (c.unicode() >= 0x80 && c.isLetterOrNumber()))
            cleaned.append(c);
    }
    return cleaned;
}

// Counts one finish code under key ("upload", "remove") in the save's statistics.
void countFinish(QJsonObject& stats, const QString& key, int code)
{
    // A value read from a QJsonObject is a copy, so the counts are taken out, changed and put
    // back. Two uploads that end Ok lead from {} over {"upload":{"ok":1}} to {"upload":{"ok":2}}.
    // An unknown code adds no count.
    QJsonObject counts = stats.value(key).toObject();
    const char* name = code == FileTransferResponse::Ok       ? "ok"
                       : code == FileTransferResponse::Failed ? "failed"
                       : code == FileTransferResponse::Aborted ? "aborted"
                                                               : nullptr;
    if (name) {
        const QString field = QString::fromLatin1(name);
        counts.insert(field, counts.value(field).toInt() + 1);
    }
    stats.insert(key, counts);
}

// One save's state, shared by the handlers of its transfers.
struct SaveRun
{
    // Counts by "upload" and "remove", as transferStatistics sends them. Only jobs that ran to
    // their finish signal are in here; a row the queue did not take shows up in notSaved alone.
    QJsonObject stats;
    // Rows whose transfer did not end Ok, or that the queue did not take.
    QList<QPointer<OrvoFile>> notSaved;
};

} // namespace

FileListBackend::FileListBackend(QObject* parent)
    : SessionObject(parent)
    , m_filesModel(new GenericModel<OrvoFile>(this))
    , m_busyFiles(new BusyFilesFilter(this))
    , m_dirtyObject(new DirtyObject(this))
    , m_lastProgressUpdate(QTime::currentTime())
{
    busyObject()->setObjectName(QStringLiteral("FileListBackend"));
    m_busyFiles->setSourceModel(m_filesModel);
}

FileListBackend::~FileListBackend()
{
    unsubscribePushEvents();
}

QSortFilterProxyModel* FileListBackend::busyFiles() const
{
    return m_busyFiles;
}

void FileListBackend::setLoadedGuid(const QString& guid)
{
    // QString takes null and empty as equal, so the second test is needed to let the step from a
    // null guid to an empty one through. That step has to reach setUntouched(false) below.
    if (guid == m_loadedGuid && !(m_loadedGuid.isNull() && !guid.isNull()))
        return;
    m_loadedGuid = guid;
    m_dirtyObject->setUntouched(guid.isNull());
    Q_EMIT loadedGuidChanged();
}

void FileListBackend::setFileContext(const QString& context)
{
    if (context == m_fileContext)
        return;
    // The rows shown stay as they are. The new context counts from the next list request, upload
    // and push on.
    m_fileContext = context;
    Q_EMIT fileContextChanged();
}

void FileListBackend::setSupportedMimeTypes(const QJsonArray& types)
{
    if (types == m_supportedMimeTypes)
        return;
    m_supportedMimeTypes = types;
    Q_EMIT supportedMimeTypesChanged();
}

bool FileListBackend::isFileBusy(const OrvoFile* file)
{
    return BusyFilesFilter::isFileBusy(file);
}

int FileListBackend::busyFilesCount() const
{
    // Counted anew on each call, with no stored number to keep right; onProgress sends the change
    // signal.
    return int(std::count_if(files().cbegin(), files().cend(), [](const OrvoFile* file) { return isFileBusy(file); }));
}

OrvoFile* FileListBackend::fileByClientId(const QString& clientId) const
{
    for (OrvoFile* file : files()) {
        if (file->clientId() == clientId)
            return file;
    }
    return nullptr;
}

OrvoFile* FileListBackend::fileByGuid(const QString& guid) const
{
    // Rows not yet uploaded have an empty guid, so a search for an empty one would return the
    // first of them.
    if (guid.isEmpty())
        return nullptr;
    for (OrvoFile* file : files()) {
        if (file->guid() == guid)
            return file;
    }
    return nullptr;
}

OrvoFile* FileListBackend::findFileByName(const QString& fileName) const
{
    // The comparison heeds case: "Plan.pdf" and "plan.pdf" are two rows. addFile relies on this
    // search to choose between a replacement and a new row.
    for (OrvoFile* file : files()) {
        if (file->fileName() == fileName)
            return file;
    }
    return nullptr;
}

int FileListBackend::rowOf(const OrvoFile* file) const
{
    // Gives -1 for a file that is not in the list. Callers hand in the null of a failed lookup
    // unchecked and test only for a negative row. The cast merely fits the element type of the
    // list.
    return files().indexOf(const_cast<OrvoFile*>(file));
}

OrvoFile* FileListBackend::makeFile()
{
    // Both listed and newly added files start here, so session, signals and busy state are wired
    // before the caller fills the row. A status change makes the list dirty, even one that comes
    // from the server's data; buildList therefore settles the flag again at its end.
    auto* file = new OrvoFile(this);
    file->setSession(session());
    connect(file, &OrvoFile::statusChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(file, &OrvoFile::fileNameChanged, this, &FileListBackend::updateFile);
    connect(file, &OrvoFile::fileSizeChanged, this, &FileListBackend::updateFile);
    connect(file, &OrvoFile::statusChanged, this, &FileListBackend::updateFile);
    connect(file, &OrvoFile::xferPromilleDoneChanged, this, &FileListBackend::rateLimitedUpdateFile);
    // m_keptRows holds bare pointers. A row that dies must leave it, or a later row at the same
    // address would pass for a kept one. The pointer serves only as a key here and is not
    // followed.
    connect(file, &QObject::destroyed, this, [this, file] { m_keptRows.remove(file); });
    // A busy row makes the whole backend busy, which is how a running transfer holds back the
    // loads and saves given to runWhenIdle.
    busyObject()->connectBusyObject(file->busyObject());
    return file;
}

// ---- Loading -------------------------------------------------------------------------------

AsyncResult* FileListBackend::load(const QString& guid)
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setFinished();
        return result;
    }
    // What the user stages in the list shown while a load of that same list waits or is on its
    // way (a file dropped as the reload after a save went out) is theirs; a load asked for on a
    // staged list (a discard) replaces it. Rows still staged when a clean list is loaded again
    // are those a save has just sent, which the load replaces too.
    StagedSnapshot before;
    // Taken when the load is asked for, not when it starts, so that later stagings can be told
    // apart in buildList. A null snapshot means staged rows are to be replaced; an empty list
    // behind the pointer means nothing was staged yet, and whatever is staged afterwards stays.
    if (guid == m_loadedGuid && !m_dirtyObject->dirty()) {
        QList<QPointer<OrvoFile>> rows;
        for (OrvoFile* file : stagedRows())
            rows.append(file);
        // The entries are QPointers because rows may be deleted before the load gets its turn.
        // They turn null then, and cannot match a new row at an old address.
        before = std::make_shared<const QList<QPointer<OrvoFile>>>(rows);
    }
    // A load waits for the list's transfers and an earlier load: it shows what they left.
    busyObject()->runWhenIdle([this, result, guid, before] { startLoad(result, guid, before); });
    return result;
}

void FileListBackend::startLoad(AsyncResult* result, const QString& guid, const StagedSnapshot& before)
{
    // Set only when the load's turn has come: a save that waited ahead of it still uploads to
    // m_loadedGuid and reloads that list at its end.
    setLoadedGuid(guid);
    // Rows a failed save kept stay unsaved changes, and so do those staged since the load was
    // asked for.
    if (m_keptRows.isEmpty() && !(before && m_dirtyObject->dirty()))
        m_dirtyObject->clear();
    // Holds the backend busy for as long as the result lives, so another load or a save waits
    // until the previews are through as well, not just the rows.
    busyObject()->busyDuringObjectLifetime(result);
    auto* client = session() ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return;
    }
    // Two results take turns: listReply ends when the rows are built, and its end starts
    // loadPreviews, which in turn ends the caller's result. The connection has to stand before a
    // refusal or an answer can finish listReply.
    auto* listReply = new AsyncResult(this);
    connect(listReply, &AsyncResult::finished, this, [this, result, listReply] { loadPreviews(result, listReply); });
    // A refusal or time-out ends the list without rows; a list that arrived ends it once built
    // (the section names may need another request first).
    RequestOutcome::failOnRefusal(client, listReply, false);
    // Tells a client that goes after its answer from one that goes without. The first may happen
    // while the section names are still being fetched, and finishing listReply then would report
    // the end of a list that is not built yet.
    auto arrived = std::make_shared<bool>(false);
    connect(client, &AppServer::FileClient::sigFileList, this,
            [this, listReply, arrived, before](const QJsonArray& objects) {
                *arrived = true;
                onFileList(objects, listReply, before);
            });
    // A lost connection answers nothing.
    connect(client, &QObject::destroyed, listReply, [listReply, arrived] {
        if (!*arrived && !listReply->isFinished())
            listReply->setFinished();
    });
    client->listFiles(guid, {m_fileContext, QString(), ListedProperties});
    client->setDone();
}

void FileListBackend::onFileList(const QJsonArray& objects, AsyncResult* reply, const StagedSnapshot& before)
{
    // Collects the parents whose names are needed as section titles, each once. With A loaded and
    // files under A, B, B and C, the request asks for B and C; files directly under A have no
    // section.
    QStringList parents;
    for (const QJsonValue& value : objects) {
        const QString parent = value.toObject().value(QStringLiteral("fileParent")).toString();
        if (parent != m_loadedGuid && !parents.contains(parent))
            parents.append(parent);
    }
    if (parents.isEmpty()) {
        buildList(objects, {}, reply, before);
        return;
    }
    auto* client = session() ? session()->createClient<AppServer::GenericClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        buildList(objects, {}, reply, before);
        return;
    }
    // Whatever the answer, the list is built once: named sections, or all of them empty.
    auto built = std::make_shared<bool>(false);
    connect(client, &AppServer::GenericClient::sigGetGenericProperties, this,
            [this, objects, reply, built, before](const QJsonArray& answer) {
                // A parent missing from the answer has no entry here. buildList then reads an
                // empty name for it, and its files stand among those without a section.
                QHash<QString, QString> names;
                for (const QJsonValue& value : answer) {
                    const QJsonObject object = value.toObject();
                    names.insert(object.value(QStringLiteral("guid")).toString(),
                                 object.value(QStringLiteral("name")).toString());
                }
                *built = true;
                buildList(objects, names, reply, before);
            });
    connect(client, &QObject::destroyed, this, [this, objects, reply, built, before] {
        if (!*built)
            buildList(objects, {}, reply, before);
    });
    client->getGenericProperties(parents, {QStringLiteral("name")});
    client->setDone();
}

void FileListBackend::buildList(const QJsonArray& objects, const QHash<QString, QString>& sectionNames,
                                AsyncResult* reply, const StagedSnapshot& before)
{
    // Merges the server's list into the rows in place, so a file that stays keeps its OrvoFile
    // object. Each old row is left as the user staged it, given the server's values or removed;
    // guids without a row then get new ones, and a sort brings all into the server's order. At the
    // end the dirty flag is settled and reply finished, which leads on to loadPreviews.
    QHash<QString, QJsonObject> byGuid;
    QStringList order;
    for (const QJsonValue& value : objects) {
        QJsonObject object = value.toObject();
        const QString guid = object.value(QStringLiteral("guid")).toString();
        object.insert(QStringLiteral("_section"),
                      sectionNames.value(object.value(QStringLiteral("fileParent")).toString()));
        // A guid sent twice keeps its first place but takes its last object: A, B, A gives the
        // order A, B, with the values of the third entry for A.
        if (!byGuid.contains(guid))
            order.append(guid);
        byGuid.insert(guid, object);
    }
    // The object's own files (empty section) first; a section keeps the server's order.
    std::stable_sort(order.begin(), order.end(), [&byGuid](const QString& l, const QString& r) {
        return byGuid.value(l).value(QStringLiteral("_section")).toString()
               < byGuid.value(r).value(QStringLiteral("_section")).toString();
    });

    // Rows a failed save left pending stay as they are: new ones (no guid yet) at the end of
    // the list, stored ones still put up for replacement or removal.
    const QSet<OrvoFile*> kept = m_keptRows;
    // Emptied once copied, so that the rows count as kept for this load alone. The next one drops
    // them unless another failed save names them again.
    m_keptRows.clear();
    // Rows staged while this list was on its way stay exactly as the user staged them.
    QSet<OrvoFile*> staged;
    // What is staged now, less what was staged when the load was asked for, is what the user added
    // meanwhile. If X had just been sent by a save and Y was dropped in during the reload, {X, Y}
    // less {X} leaves Y.
    if (before && m_dirtyObject->dirty()) {
        staged = stagedRows();
        for (const QPointer<OrvoFile>& file : *before)
            staged.remove(file.data());
    }
    // The size before each insertion is the guid's index: for the order C, A it gives C 0 and A 1.
    // The final sort goes by these numbers.
    QHash<QString, int> position;
    for (const QString& guid : qAsConst(order))
        position.insert(guid, position.size());
    // The server's guids that have no row yet. remove() below is test and mark in one: it is true
    // for the first row with a guid, and what remains after the walk becomes new rows.
    QSet<QString> pending(order.cbegin(), order.cend());

    Q_EMIT m_filesModel->beforeSync();
    // The walk needs a copy, since removeAt changes the live list. row is the index in that live
    // list and stands still after a removal: if the second of three rows goes, the third is then
    // found at row 1.
    const QVector<OrvoFile*> snapshot = files();
    int row = 0;
    for (OrvoFile* file : snapshot) {
        const bool keptNew = (kept.contains(file) || staged.contains(file)) && file->guid().isEmpty();
        // A failed or aborted row stays marked while the save that failed it keeps it; a reload
        // forgets.
        if (!kept.contains(file)) {
            file->setTransferFailed(false);
            file->setTransferAborted(false);
        }
        if (keptNew) {
            ++row;
        } else if (staged.contains(file) && pending.remove(file->guid())) {
            // The server knows this file, but the user has staged a change to it since, so
            // applyObject is left out: it would set the status back to StatusAttached and lose the
            // change.
            ++row;
        } else if (!file->guid().isEmpty() && pending.remove(file->guid())) {
            // applyObject sets StatusAttached. For a kept row the status is put back afterwards,
            // so that a failed replacement or removal is tried again by the next save, while name,
            // size and time follow the server.
            const FileSemantics::Status status = file->status();
            applyObject(file, byGuid.value(file->guid()));
            if (kept.contains(file))
                file->setStatus(status);
            ++row;
        } else {
            // Also the rows of files added here and never uploaded.
            m_filesModel->removeAt(row);
        }
    }
    // Going through order and not through pending gives the new rows a fixed sequence; a QSet has
    // none.
    for (const QString& guid : qAsConst(order)) {
        if (!pending.remove(guid))
            continue;
        OrvoFile* file = makeFile();
        file->setGuid(guid);
        applyObject(file, byGuid.value(guid));
        m_filesModel->append(file);
    }
    // bulkItems() gives the list itself, so sorting it passes the model by. notifyAllRowsChanged()
    // has to follow, or the views would go on showing the old order.
    QVector<OrvoFile*>& rows = m_filesModel->bulkItems();
    // A row without a guid has no position and gets INT_MAX, which puts it last; the stable sort
    // keeps such rows in their own order. With A, B from the server, the rows B, new1, A, new2
    // become A, B, new1, new2.
    std::stable_sort(rows.begin(), rows.end(), [&position](const OrvoFile* l, const OrvoFile* r) {
        return position.value(l->guid(), INT_MAX) < position.value(r->guid(), INT_MAX);
    });
    m_filesModel->notifyAllRowsChanged();
    Q_EMIT m_filesModel->afterSync();

    // The kept rows are still to be saved; a later load (a discard) lets them go.
    const bool keptAny = std::any_of(files().cbegin(), files().cend(), [&kept, &staged](OrvoFile* file) {
        return kept.contains(file) || staged.contains(file);
    });
    // Setting statuses above may have raised the flag through statusChanged. It is lowered first
    // and raised again only if a kept or staged row is still in the list.
    m_dirtyObject->setDirty(false);
    if (keptAny)
        m_dirtyObject->setToDirty();
    // Success has to be set before the finish, since loadPreviews reads it when finished arrives.
    reply->setSuccess();
    reply->setFinished();
    Q_EMIT loaded();
}

QSet<OrvoFile*> FileListBackend::stagedRows() const
{
    QSet<OrvoFile*> rows;
    for (OrvoFile* file : files()) {
        // Anything but StatusAttached is staged: files to add, to replace or to remove. A row
        // whose transfer failed still has such a status and is included.
        if (file->status() != FileSemantics::StatusAttached)
            rows.insert(file);
    }
    return rows;
}

void FileListBackend::applyObject(OrvoFile* file, const QJsonObject& object) const
{
    // Whatever the row was before, it now stands for the stored file. Fields missing from the
    // object turn into empty text or zero and do not keep their former value.
    file->setStatus(FileSemantics::StatusAttached);
    file->setName(object.value(QStringLiteral("name")).toString());
    // Read as a double because toInt() would give 0 for a size above 2147483647. A double holds
    // whole numbers exactly up to 2^53.
    file->setFileSize(qint64(object.value(QStringLiteral("fileSize")).toDouble()));
    file->setExtension(object.value(QStringLiteral("fileExtension")).toString());
    file->setLastModifiedTime(
        utcDateTimeFromString(object.value(QStringLiteral("lastModifiedTime")).toString()).toLocalTime());
    // This key is not from the server; buildList puts it into each object before the rows are
    // filled.
    file->setSection(object.value(QStringLiteral("_section")).toString());
}

void FileListBackend::loadPreviews(AsyncResult* result, AsyncResult* listReply)
{
    // Only a list that arrived makes a load that passed; the previews of the rows still come.
    if (listReply->isSuccess())
        result->setSuccess();
    else
        result->setError(listReply->error().isValid() ? listReply->error() : QVariant(ResponseText::Timeout));
    // Counts the preview clients that still exist. Counting their end and not their answers covers
    // a refusal and a lost connection too.
    auto pending = std::make_shared<int>(0);
    // Run after each client's end and once after the loop. Without that last call a list with no
    // stored files would never finish its result.
    const auto finishWhenDone = [result, pending] {
        if (*pending == 0)
            result->setFinished();
    };
    for (OrvoFile* file : files()) {
        auto* client = session() ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
        // A file not yet uploaded has no preview on the server. The client already made for it is
        // closed unused.
        if (!client || file->guid().isEmpty()) {
            if (client)
                client->setDone();
            continue;
        }
        ++*pending;
        connect(client, &QObject::destroyed, this, [pending, finishWhenDone] {
            --*pending;
            finishWhenDone();
        });
        // The row may be removed before the answer is in, so the handler asks a QPointer first.
        const QPointer<OrvoFile> row(file);
        connect(client, &AppServer::FileClient::sigFileList, this, [row](const QJsonArray& previews) {
            if (row)
                row->loadPreviewImage(previews.isEmpty()
                                          ? QString()
                                          : previews.first().toObject().value(QStringLiteral("guid")).toString());
        });
        // Previews are listed like files, with the row's file as their parent and "preview" as
        // their context. The handler above takes the first one, or an empty guid if there is none.
        client->listFiles(file->guid(), {QStringLiteral("preview"), QString(), {QStringLiteral("name")}});
        client->setDone();
    }
    finishWhenDone();
}

// ---- Row updates and pushes ---------------------------------------------------------------

void FileListBackend::updateFile()
{
    // sender() is the file whose signal arrived, so this works only as a slot. A file still being
    // filled is not in the model, gets row -1 and is passed over.
    const int row = rowOf(qobject_cast<OrvoFile*>(sender()));
    if (row < 0)
        return;
    const QModelIndex index = m_filesModel->index(row);
    // An empty role list tells the views that all roles may have changed.
    Q_EMIT m_filesModel->dataChanged(index, index, {});
}

void FileListBackend::rateLimitedUpdateFile()
{
    auto* file = qobject_cast<OrvoFile*>(sender());
    if (!file)
        return;
    const QTime now = QTime::currentTime();
    const double promille = file->xferPromilleDone();
    // 0 and 1000 pass at once, so start and end always show. The time stamp is shared by all rows:
    // one row's update holds back the others for ProgressUpdateMs. QTime starts over at midnight,
    // so from 23:59:59.900 to 00:00:00.100 the difference is -86399800 ms; the test for a negative
    // value lets that update through, where otherwise progress would stand still.
    if (promille != 0.0 && promille != 1000.0 && m_lastProgressUpdate.msecsTo(now) >= 0
        && m_lastProgressUpdate.msecsTo(now) < ProgressUpdateMs)
        return;
    m_lastProgressUpdate = now;
    const int row = rowOf(file);
    if (row < 0)
        return;
    const QModelIndex index = m_filesModel->index(row);
    Q_EMIT m_filesModel->dataChanged(index, index, {});
}

void FileListBackend::onSessionChanged()
{
    for (OrvoFile* file : files())
        file->setSession(session());
    connect(session(), &OrvoSession::sigLoggedIn, this, &FileListBackend::subscribePushEvents);
    // For a session that is logged in by now, the signal connected above has already passed, so
    // the subscription starts here. A later login runs it again.
    if (session()->isLoggedIn())
        subscribePushEvents();
}

void FileListBackend::subscribePushEvents()
{
    // The former client has to go first: with two of them listening, one push would be handled
    // twice.
    unsubscribePushEvents();
    if (!session())
        return;
    m_pushClient = session()->createClient<AppServer::FileClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    const QString module = QStringLiteral("FileServer");
    // A new file of the object comes as "FileCreated": another user's upload must show too.
    m_pushClient->listenToPushEvent(
        AppServer::PushEvent::makeId(module, QStringLiteral("FileOpen"), QStringLiteral("FileCreated")));
    m_pushClient->listenToPushEvent(
        AppServer::PushEvent::makeId(module, QStringLiteral("FileOpen"), QStringLiteral("FileModified")));
    m_pushClient->listenToPushEvent(
        AppServer::PushEvent::makeId(module, QStringLiteral("FileDelete"), QStringLiteral("FileDeleted")));
    connect(m_pushClient.data(), &AppServer::FileClient::sigPushFileCreated, this, &FileListBackend::onFilePush);
    connect(m_pushClient.data(), &AppServer::FileClient::sigPushFileModified, this, &FileListBackend::onFilePush);
    connect(m_pushClient.data(), &AppServer::FileClient::sigPushFileDeleted, this,
            [this](const QString& guid, const QString& parent, const QString& context, const QString& user) {
                if (!isOwnChange(guid, parent, context, user))
                    onFileDeleted(guid, parent, context);
            });
}

bool FileListBackend::isOwnChange(const QString& fileGuid, const QString& parentGuid, const QString& context,
                                  const QString& userGuid)
{
    // More than a test: for an idle list without unsaved rows it also reloads, so callers have
    // nothing left to do when it returns true. A push that names no user counts as someone else's.
    // The user's own change to another object or context is still their own and gives true, but
    // without a reload.
    Q_UNUSED(fileGuid)
    if (!session() || userGuid.isEmpty() || userGuid != session()->loggedInUserGuid())
        return false;
    if (m_loadedGuid.isEmpty() || parentGuid != m_loadedGuid || context != m_fileContext)
        return true;
    // The user's own save reloads the list when it is over; a change from another of the
    // user's windows shows in a list without unsaved rows.
    if (!busyObject()->isBusy() && !m_dirtyObject->dirty())
        refresh();
    return true;
}

void FileListBackend::onFilePush(const QString& fileGuid, const QString& parentGuid, const QString& context,
                                 const QString& userGuid)
{
    // A listed file shows its new state, whoever changed it (a rename names no parent).
    if (OrvoFile* listed = fileByGuid(fileGuid)) {
        listed->refresh();
        return;
    }
    if (!isOwnChange(fileGuid, parentGuid, context, userGuid))
        onFileModified(fileGuid, parentGuid, context);
}

void FileListBackend::unsubscribePushEvents()
{
    // Runs before each new subscription and in the destructor, with or without a client at hand.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

void FileListBackend::onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context)
{
    // An empty loaded guid has to be ruled out on its own: a push that names no parent would
    // otherwise match a list that has not been loaded.
    if (m_loadedGuid.isEmpty() || parentGuid != m_loadedGuid || context != m_fileContext)
        return;
    for (OrvoFile* file : files()) {
        if (!fileGuid.isEmpty() && file->guid() == fileGuid) {
            file->refresh();
            return;
        }
    }
    // A changed file that is not listed only raises the signal. The rows stay untouched until a
    // load is asked for, so nothing staged is lost here.
    Q_EMIT changedOnRemote();
}

void FileListBackend::onFileDeleted(const QString& fileGuid, const QString& parentGuid, const QString& context)
{
    Q_UNUSED(fileGuid)
    if (m_loadedGuid.isEmpty() || parentGuid != m_loadedGuid || context != m_fileContext)
        return;
    // The deleted file's row stays until the next load; only the signal goes out.
    Q_EMIT changedOnRemote();
}

void FileListBackend::refresh()
{
    // On a clean list, rows staged while the load is under way survive it. On a dirty one load()
    // takes no snapshot, and staged rows outside m_keptRows are replaced, so callers with unsaved
    // rows must want that.
    load(m_loadedGuid);
}

void FileListBackend::clear()
{
    // Handlers of a running load or transfer still work with the rows. The call is dropped then,
    // not put off.
    if (busyObject()->isBusy())
        return;
    m_keptRows.clear();
    m_filesModel->clear();
    m_dirtyObject->clear();
}

// ---- Adding and removing rows --------------------------------------------------------------

void FileListBackend::refuse(const QString& text)
{
    Q_EMIT fileRefused(text);
}

OrvoFile* FileListBackend::addFile(const QString& diskPath, const QString* customName)
{
    const QString name = customName && !customName->isEmpty() ? *customName : OrvoFile::fileNameFromPath(diskPath);
    if (name.isEmpty())
        return nullptr;
    // A row that could never be uploaded would only fail at the save, after the user left.
    QFile probe(diskPath);
    const QFileInfo info(diskPath);
    // isFile() turns folders away, and opening the file shows that it can be read at this moment;
    // startSave has to cope if that changes later.
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        refuse(tr("Die Datei „%1“ kann nicht gelesen werden.").arg(name));
        return nullptr;
    }
    probe.close();
    const qint64 size = info.size();

    // The name decides: a second file of the same name takes over the listed row and adds none,
    // even if it comes from another folder.
    if (OrvoFile* file = findFileByName(name)) {
        // The stored file keeps its guid: saving replaces its content.
        file->setLocalSourcePath(diskPath);
        // An attached file becomes StatusReUpload, a row in any other state StatusAdd. startSave
        // treats both alike and passes the row's guid along.
        file->setStatus(file->status() == FileSemantics::StatusAttached ? FileSemantics::StatusReUpload
                                                                        : FileSemantics::StatusAdd);
        file->setFileSize(size);
        file->setName(name);
        // Needed besides the status signal: a new file picked a second time stays at StatusAdd,
        // yet its source has changed.
        m_dirtyObject->setToDirty();
        return file;
    }
    OrvoFile* file = makeFile();
    // Filled before it joins the model, so the views get a complete row.
    file->setLocalSourcePath(diskPath);
    file->setFileSize(size);
    file->setStatus(FileSemantics::StatusAdd);
    file->setName(name);
    m_filesModel->append(file);
    m_dirtyObject->setToDirty();
    return file;
}

OrvoFile* FileListBackend::addFile(const QString& name, const QByteArray& data)
{
    const QString cleaned = cleanedFileName(name);
    // The dots survive the cleaning, but these two names mean folders and cannot take the copy.
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return nullptr;
    // Each copy gets a folder of its own. Two files of the same name do not overwrite each other,
    // and the copy can bear the plain name that the row takes from its path.
    auto folder = QSharedPointer<QTemporaryDir>::create();
    if (!folder->isValid())
        return nullptr;
    const QString path = folder->filePath(cleaned);
    {
        // The inner block closes the file before addFile opens and measures it by its path.
        QFile copy(path);
        // A short copy would upload a truncated file as if it were the whole.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(data) != data.size() || !copy.flush()) {
            qWarning() << Q_FUNC_INFO << "copy not written:" << copy.errorString();
            return nullptr;
        }
    }
    // This may return an already listed row of that name. Its earlier copy then stays on the disk
    // too, until the row is destroyed. If null comes back, the folder goes with the last pointer
    // to it.
    OrvoFile* file = addFile(path, nullptr);
    if (!file)
        return nullptr;
    // The copy lives as long as the row's file, which may upload it at any later save.
    connect(file, &QObject::destroyed, this, [folder] { Q_UNUSED(folder) });
    return file;
}

OrvoFile* FileListBackend::addFile(const QString& name, const QString& base64)
{
    // With Qt's default options, characters outside the Base64 alphabet are skipped and not
    // reported.
    return addFile(name, QByteArray::fromBase64(base64.toLatin1()));
}

OrvoFile* FileListBackend::addFile(const QJsonObject& jso)
{
    // "path" wins over "url". A web address has no local path, so path stays empty, and addFile
    // refuses it if a name was given.
    QString path = jso.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        path = QUrl::fromUserInput(jso.value(QStringLiteral("url")).toString()).toLocalFile();
    const QString name = jso.value(QStringLiteral("name")).toString();
    return addFile(path, &name);
}

void FileListBackend::addFiles(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            addFile(url.toLocalFile());
    }
}

QJsonObject FileListBackend::prepareAddFiles(const QList<QUrl>& urls) const
{
    // Tells beforehand what adding would do and changes no row. With a.pdf listed, the files a.pdf
    // and b.pdf give {"add":["b.pdf"],"replace":["a.pdf"]}.
    QSet<QString> listed;
    for (const OrvoFile* file : files())
        listed.insert(file->fileName());
    QJsonArray add;
    QJsonArray replace;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString name = OrvoFile::fileNameFromPath(url.toLocalFile());
        (listed.contains(name) ? replace : add).append(name);
    }
    return {{QStringLiteral("add"), add}, {QStringLiteral("replace"), replace}};
}

bool FileListBackend::validateDraggedUrls(const QList<QUrl>& urls) const
{
    // No types set means that every type is welcome.
    if (m_supportedMimeTypes.isEmpty())
        return true;
    QSet<QString> allowed;
    for (const QJsonValue& type : m_supportedMimeTypes)
        allowed.insert(type.toString());
    const QMimeDatabase mimes;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !allowed.contains(mimes.mimeTypeForFile(url.toLocalFile()).name()))
            return false;
    }
    return true;
}

void FileListBackend::removeFile(const QString& clientId)
{
    const int row = rowOf(fileByClientId(clientId));
    if (row < 0)
        return;
    m_filesModel->removeAt(row);
    m_dirtyObject->setToDirty();
}

AsyncResult* FileListBackend::openFile(const QString& clientId)
{
    auto* result = new AsyncResult(this);
    OrvoFile* file = fileByClientId(clientId);
    if (!file || !session()) {
        result->setFinished();
        return result;
    }
    if (!file->guid().isEmpty()) {
        // A stored file opens as the user's working copy, which the store keeps in step.
        AsyncResult* opened = session()->localFileStorage()->downloadAndOpen(file->guid(), m_fileContext, file);
        connect(opened, &AsyncResult::finished, result, [opened, result] {
            // Path and success are copied before the finish, because a caller reads them when
            // finished arrives.
            result->setJsonResult(opened->jsonResult());
            if (opened->isSuccess())
                result->setSuccess();
            result->setFinished();
        });
        return result;
    }
    if (!file->localSourcePath().isEmpty()) {
        // The user's own file, picked from the disk a moment ago, opens where it lies.
        const QString path = file->localSourcePath();
        // canonicalPath() is the folder of the real file with links resolved; it is empty when the
        // file no longer exists.
        LinkOpener::openLocalFileInside(path, QFileInfo(path).canonicalPath());
        result->setJsonResult(path);
    }
    result->setFinished();
    return result;
}

void FileListBackend::addFileFromRequester()
{
    FileDialogs::ask(this, {}, [this](const QStringList& paths) {
        // A cancelled dialog gives no paths, so nothing is added.
        for (const QString& path : paths)
            addFile(path);
    });
}

void FileListBackend::saveFileToDisk(const QString& clientId)
{
    const OrvoFile* file = fileByClientId(clientId);
    if (!file)
        return;
    FileDialogs::Request request;
    request.save = true;
    request.defaultSuffix = file->fileExtension();
    request.suggestedName = file->fileName();
    FileDialogs::ask(this, request, [this, clientId](const QStringList& paths) {
        if (!paths.isEmpty())
            downloadToDisk(clientId, paths.first());
    });
}

void FileListBackend::downloadToDisk(const QString& clientId, const QString& target)
{
    // The row may have gone while the dialog was open.
    OrvoFile* file = fileByClientId(clientId);
    FileTransferRequest request;
    if (!file || !session() || !request.configureDownload(file->guid(), QUrl::fromLocalFile(target)))
        return;
    FileTransferResponse* response = session()->fileTransferManager()->queue(request);
    if (!response)
        return;
    // Makes the row busy, and through it the backend, so a load that could remove the row waits
    // for the download.
    file->busyObject()->connectBusyObject(response->busyObject());
    connect(response, &FileTransferResponse::finished, this, [this, target](FileTransferResponse::FinishCode code) {
        // Where a save sends counts, a download names its file, for example
        // {"download":{"ok":[{"targetFilePath":"/tmp/a.pdf"}]}}.
        QJsonObject download;
        const QJsonArray named{QJsonObject{{QStringLiteral("targetFilePath"), target}}};
        if (code == FileTransferResponse::Ok)
            download.insert(QStringLiteral("ok"), named);
        else if (code == FileTransferResponse::Failed)
            download.insert(QStringLiteral("failed"), named);
        else if (code == FileTransferResponse::Aborted)
            download.insert(QStringLiteral("aborted"), named);
        Q_EMIT transferStatistics({{QStringLiteral("download"), download}});
    });
}

void FileListBackend::abortStream()
{
    // The queue is the session's, and the call names no row. A save's job that ends Aborted still
    // comes through its finished handler, which keeps the row pending.
    if (session())
        session()->fileTransferManager()->abort();
}

// ---- Saving --------------------------------------------------------------------------------

AsyncResult* FileListBackend::save()
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setFinished();
        return result;
    }
    // A save asked for during a load or another save runs after it, on the rows it left.
    busyObject()->runWhenIdle([this, result] { startSave(result); });
    return result;
}

void FileListBackend::startSave(AsyncResult* result)
{
    // Queues a job for each staged row and leaves the rest to the block under runWhenIdle at the
    // end. Queued rows are busy until their finished handler ran, so that block comes after the
    // last job; with nothing queued it needs to wait for none. The handlers and the block share
    // run, which lives as long as one of them holds it.
    auto run = std::make_shared<SaveRun>();
    FileTransferManager* queue = session()->fileTransferManager();
    for (OrvoFile* file : files()) {
        const FileSemantics::Status status = file->status();
        FileTransferRequest request;
        QString key;
        if (status == FileSemantics::StatusAdd || status == FileSemantics::StatusReUpload) {
            key = QStringLiteral("upload");
            // Without a source file or a context the request stays unconfigured, and the row then
            // goes the way of one the queue did not take.
            if (!file->localSourcePath().isEmpty() && !m_fileContext.isEmpty())
                request.configureUpload(file->guid(), m_loadedGuid, m_fileContext,
                                        QUrl::fromLocalFile(file->localSourcePath()), file->fileName());
        } else if (status == FileSemantics::StatusRemove) {
            key = QStringLiteral("remove");
            request.configureDelete(file->guid());
        } else {
            continue;
        }
        FileTransferResponse* response = request.isValid() ? queue->queue(request) : nullptr;
        if (!response) {
            // Not sent, so not saved: the row stays pending and says so.
            run->notSaved.append(file);
            file->setTransferFailed(true);
            file->setTransferAborted(false);
            continue;
        }
        // The row counts as busy until its job has ended, which every job does once.
        file->busyObject()->busy();
        file->busyObject()->connectBusyObject(response->busyObject());
        // The finished handler hangs on the backend, since an outcome counts even if its row is
        // gone, and so needs a pointer that can turn null. The update handler hangs on the file
        // and ends with it, so the plain pointer will do there.
        const QPointer<OrvoFile> row(file);
        connect(response, &FileTransferResponse::update, file,
                [this, file](qlonglong total, qlonglong current) { onProgress(file, total, current); });
        connect(response, &FileTransferResponse::finished, this,
                [run, row, key](FileTransferResponse::FinishCode code) {
                    countFinish(run->stats, key, code);
                    if (!row)
                        return;
                    if (code != FileTransferResponse::Ok)
                        run->notSaved.append(row);
                    // An abort was the user's own wish: the row says so, not that it failed.
                    row->setTransferFailed(code == FileTransferResponse::Failed);
                    row->setTransferAborted(code == FileTransferResponse::Aborted);
                    // Has to come last: the row going idle may release the closing block, which
                    // reads the statistics and the rows noted above.
                    row->busyObject()->idle();
                });
    }
    busyObject()->runWhenIdle([this, run, result] {
        QSet<OrvoFile*> notSaved;
        for (const QPointer<OrvoFile>& file : qAsConst(run->notSaved)) {
            if (file)
                notSaved.insert(file);
        }
        // Both this and the dirty flag must be set before refresh(). The load reads m_keptRows to
        // spare the failed rows, and on a clean list load() notes the rows just sent, so that
        // files staged during the reload can be told from them.
        m_keptRows = notSaved;
        if (notSaved.isEmpty())
            m_dirtyObject->setDirty(false);
        Q_EMIT transferStatistics(run->stats);
        refresh();
        // The result speaks for the transfers alone and does not wait for the reload just asked
        // for. One row not saved is enough for an error.
        if (notSaved.isEmpty())
            result->setSuccess();
        else
            result->setError(int(AppServer::DispatchResult::ExecError));
        result->setFinished();
    });
}

void FileListBackend::onProgress(OrvoFile* file, qint64 total, qint64 current)
{
    // The former value is read before it is overwritten, and both new values are set before the
    // recheck, since the filter judges the row by them.
    const qint64 before = file->xferDone();
    file->setXferTotal(total);
    file->setXferDone(current);
    // Only the first moved byte and the end change whether a row is busy. With a total of 100 and
    // updates at 0, 40, 80 and 100, the filter is rechecked at 40 and at 100. An empty file, 0 of
    // 0, passes by the second test.
    if ((before == 0 && current > 0) || current == total) {
        m_busyFiles->recheck();
        Q_EMIT busyFilesCountChanged();
    }
}
