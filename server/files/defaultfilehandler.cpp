/*
 * Answers requests to download, upload, replace or remove a stored file. fileOpen opens a DbFile
 * on the session's database and hands it to a stream sender or receiver, which carries the
 * transfer on after fileOpen returns. The outcome goes into the DispatchResult, and fileOpenDone
 * tells when the request can be answered: at once on failure, through the event loop for uploads,
 * and when the sender is destroyed for downloads. fileRemove does its work before it returns and
 * does not emit that signal.
 */
#include "defaultfilehandler.h"

#include "dbfile.h"
#include "fileserver.h"
#include "serverstreamreceiver.h"
#include "serverstreamsender.h"

#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QMetaObject>

namespace AppServer {

namespace {

Database* requestDatabase(RequestEvent* request)
{
    Session* session = request ? request->session() : nullptr;
    return session ? session->database() : nullptr;
}

} // namespace

DefaultFileHandler::DefaultFileHandler() = default;

DefaultFileHandler::~DefaultFileHandler() = default;

// Holds for each way through fileOpen, failures included; a new case there must lead to the signal
// as well.
bool DefaultFileHandler::emitsFileOpenDone() const
{
    return true;
}

// The message and code are set before the signal, because directly connected slots run inside the
// emit and may read the result.
void DefaultFileHandler::fail(DispatchResult* result, const QString& message)
{
    result->message = message;
    result->setResponseCode(DispatchResult::ExecError);
    Q_EMIT fileOpenDone();
}

void DefaultFileHandler::fileOpen(QString guid, QString parentGuid, QString context, QString fileName,
                                  QString overwriteFileGuid, IFileHandler::OpenMode mode, RequestEvent* request,
                                  DispatchResult* result, ServerFunction* function)
{
    Session* session = request ? request->session() : nullptr;
    const auto file = QSharedPointer<DbFile>::create(requestDatabase(request));
    switch (mode) {
    case Read:
        // When openRead fails, no sender is created; both failures share the abort and the answer
        // below.
        if (!file->openRead(guid, -1) || !startSender(function, request, file)) {
            file->abort();
            fail(result, QStringLiteral("No file to open"));
            return;
        }
        break;
    case New: {
        AuthToken* token = request ? request->authToken() : nullptr;
        if (!file->openNew(parentGuid, context, token ? token->userGuid() : QString())) {
            fail(result, QStringLiteral("write failed"));
            return;
        }
        // Needs the guid of the new file, so it has to follow openNew.
        PropertyAccess access(session, BundleIds::File, file->fileGuid(), PropertyAccess::Local);
        access.writeValue(PropertyIds::Name, fileName);
        if (!startReceiver(request, file, true)) {
            file->abort();
            fail(result, QStringLiteral("write failed"));
            return;
        }
        // Queued, so that the signal arrives only after the guid and the OK code have been set at
        // the end of this method.
        QMetaObject::invokeMethod(this, &IFileHandler::fileOpenDone, Qt::QueuedConnection);
        break;
    }
    case Replace:
        if (!file->openReplace(overwriteFileGuid, parentGuid, context) || !startReceiver(request, file, false)) {
            file->abort();
            fail(result, QStringLiteral("replace failed"));
            return;
        }
        QMetaObject::invokeMethod(this, &IFileHandler::fileOpenDone, Qt::QueuedConnection);
        break;
    default:
        fail(result, QStringLiteral("open failed"));
        return;
    }
    // Taken from the file and not from the guid argument, which only the Read case uses.
    result->createData(QStringLiteral("guid")).setValue(file->fileGuid());
    result->setResponseCode(DispatchResult::OK);
}

// The signal is connected only after send has accepted the transfer. Connected earlier, a refused
// sender that deletes itself would emit fileOpenDone a second time, after fail already had.
bool DefaultFileHandler::startSender(ServerFunction* function, RequestEvent* request, const QSharedPointer<DbFile>& file)
{
    auto* sender = new ServerStreamSender(function, request, file);
    // A refused transfer sent nothing: the open is answered as failed instead of as a download
    // that never comes (the refused sender deletes itself).
    if (!sender->send())
        return false;
    // The open request is answered once the stream has gone out.
    connect(sender, &QObject::destroyed, this, &IFileHandler::fileOpenDone);
    return true;
}

bool DefaultFileHandler::startReceiver(RequestEvent* request, const QSharedPointer<DbFile>& file, bool newFile)
{
    // Without a session nothing is created, and the caller aborts the file it has just opened.
    if (!request || !request->session())
        return false;
    new ServerStreamReceiver(request, file, newFile);
    return true;
}

void DefaultFileHandler::fileRemove(QString guid, QString parentGuid, QString context, RequestEvent* request,
                                    DispatchResult* result)
{
    Session* session = request ? request->session() : nullptr;
    Database* db = requestDatabase(request);

    // Collected before the file is removed, since the lookup starts from the file's own
    // entity_data row. If guid belongs to entity 7 and a field_file_data row links entity_id 7 to
    // field_value_id 9, the guid of entity 9 is listed. A failed query leaves the list empty and
    // the removal goes on.
    QStringList previews;
    {
        OrvoSqlQuery query(db);
        if (query.prepare(QStringLiteral(
                "SELECT guid  FROM entity_data       JOIN       field_file_data AS ffd ON ffd.entity_id = (          "
                "                                           SELECT entity_id                                         "
                "              FROM entity_data                                                      WHERE guid = ?  "
                "                                               ) AND                                  "
                "ffd.field_value_id = entity_data.entity_id;"))) {
            query.bindValue(0, guid);
            if (query.exec()) {
                while (query.next())
                    previews << query.value(0).toString();
            }
        }
    }
    // A preview that cannot be removed is passed over and does not fail the request.
    for (const QString& preview : qAsConst(previews)) {
        DbFile file(db);
        if (file.openRemove(preview) && file.remove())
            file.close();
    }

    DbFile file(db);
    // This removal alone decides the response; on failure no push event goes out.
    if (!file.openRemove(guid) || !file.remove()) {
        result->setResponseCode(DispatchResult::ExecError);
        return;
    }
    file.close();
    result->createData(QStringLiteral("guid")).setValue(file.fileGuid());

    if (session) {
        const QList<EventData> data = {
            EventData(QStringLiteral("guid"), guid),
            EventData(QStringLiteral("parentGuid"), parentGuid),
            EventData(QStringLiteral("context"), context),
            EventData(QStringLiteral("user"), session->userGuid()),
        };
        session->sendPushEvent(PushFactory::build(QStringLiteral("FileDeleted"), request, data),
                               Session::PushToSubscribers);
    }
    // Called after the removals, so that the storage figures are updated with the files already
    // gone.
    FileServer::SharedFunctionality(session).updateStorageInfo();
    result->setResponseCode(DispatchResult::OK);
}

} // namespace AppServer
