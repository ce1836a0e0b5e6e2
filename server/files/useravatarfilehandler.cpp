/*
 * Treats a user's avatar as one set of three files under the same parent, told apart by context.
 * fileOpen opens a write handle per context, through openNewSet or replaceSet, and passes the
 * three to one receiver for the incoming stream; the answer lists their guids without waiting for
 * the content. If opening or starting the receiver fails, the whole set is dropped. fileRemove
 * likewise works on the set, whichever file the request names.
 */
#include "useravatarfilehandler.h"

#include "dbfile.h"
#include "filedelete.h"
#include "fileserver.h"
#include "useravatarfilereceiver.h"

#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"

namespace AppServer {

namespace {

const QStringList& pictureContexts()
{
    // The order is a contract: handles are created and indexed by it, so index 0 is the full
    // picture, 1 the portrait and 2 the thumb in the answer and in the receiver's arguments.
    static const QStringList contexts = {QStringLiteral("avatarFull"), QStringLiteral("avatarPortrait"),
                                         QStringLiteral("avatarThumb")};
    return contexts;
}

void writeName(RequestEvent* request, const QString& fileGuid, const QString& fileName)
{
    PropertyAccess access(request ? request->session() : nullptr, BundleIds::File, fileGuid, PropertyAccess::Local);
    access.writeValue(PropertyIds::Name, fileName);
}

// Nothing of a set that is not received is kept: replaced files keep their content, new ones
// lose their entities (wipe also when a failed open left no pooled file).
void dropAll(const QList<QSharedPointer<DbFile>>& files)
{
    for (const auto& file : files) {
        file->wipe();
        file->abort();
    }
}

} // namespace

UserAvatarFileHandler::UserAvatarFileHandler() = default;

UserAvatarFileHandler::~UserAvatarFileHandler() = default;

void UserAvatarFileHandler::fileOpen(QString guid, QString parentGuid, QString context, QString fileName,
                                     QString overwriteFileGuid, IFileHandler::OpenMode mode, RequestEvent* request,
                                     DispatchResult* result, ServerFunction* function)
{
    Q_UNUSED(guid)
    Q_UNUSED(context)
    Q_UNUSED(function)
    Session* session = request ? request->session() : nullptr;
    Database* db = session ? session->database() : nullptr;
    QList<QSharedPointer<DbFile>> files;
    for (int i = 0; i < pictureContexts().size(); ++i)
        files.append(QSharedPointer<DbFile>(new DbFile(db)));
    AuthToken* token = request ? request->authToken() : nullptr;
    const QString creator = token ? token->userGuid() : QString();

    bool opened = false;
    if (mode == New)
        opened = openNewSet(parentGuid, fileName, creator, request, files);
    else if (mode == Replace)
        opened = replaceSet(parentGuid, fileName, creator, request, files);
    else {
        result->setResponseCode(DispatchResult::ParameterError);
        return;
    }
    const QString avatarGuid = mode == New ? files.at(0)->fileGuid() : overwriteFileGuid;
    // The receiver is started last, when the three handles are open. On failure openNewSet may
    // have stopped halfway, and dropAll then clears the files it had already made.
    if (!opened || !startFileReceiver(request, avatarGuid, files.at(0), files.at(1), files.at(2))) {
        dropAll(files);
        result->setResponseCode(DispatchResult::ExecError);
        return;
    }
    // guid repeats guidAvatar, so a caller that reads just the general key gets the full picture.
    result->createData(QStringLiteral("guid")).setValue(files.at(0)->fileGuid());
    result->createData(QStringLiteral("guidAvatar")).setValue(files.at(0)->fileGuid());
    result->createData(QStringLiteral("guidPortrait")).setValue(files.at(1)->fileGuid());
    result->createData(QStringLiteral("guidThumb")).setValue(files.at(2)->fileGuid());
    result->setResponseCode(DispatchResult::OK);
}

bool UserAvatarFileHandler::openNewSet(const QString& parentGuid, const QString& fileName, const QString& creator,
                                       RequestEvent* request, const QList<QSharedPointer<DbFile>>& files)
{
    for (int i = 0; i < files.size(); ++i) {
        // Stops at the first failure and leaves the handles opened so far to the caller, which
        // drops them.
        if (!files.at(i)->openNew(parentGuid, pictureContexts().at(i), creator))
            return false;
        writeName(request, files.at(i)->fileGuid(), fileName);
    }
    return true;
}

bool UserAvatarFileHandler::replaceSet(const QString& parentGuid, const QString& fileName, const QString& creator,
                                       RequestEvent* request, const QList<QSharedPointer<DbFile>>& files)
{
    // Each context is settled on its own. With avatarFull and avatarThumb stored but no
    // avatarPortrait, the first and third are replaced and the second is made new; just that one
    // is named here.
    for (int i = 0; i < files.size(); ++i) {
        const QString& context = pictureContexts().at(i);
        const QString current = files.at(i)->firstFileGuid(parentGuid, context);
        // The picture itself must exist to be replaced; the derived files are made when missing.
        const bool ok = !current.isEmpty() ? files.at(i)->openReplace(current, parentGuid, context)
                                           : i > 0 && files.at(i)->openNew(parentGuid, context, creator);
        if (!ok) {
            // openNewSet opens the same three handles again, so what they hold must be released
            // first. This is also the path for a user without an avatar: at index 0 current is
            // empty, openNew is not tried, and a complete new set follows.
            dropAll(files);
            return openNewSet(parentGuid, fileName, creator, request, files);
        }
        // A replaced file is renamed by the receiver once its new content is committed.
        if (current.isEmpty())
            writeName(request, files.at(i)->fileGuid(), fileName);
    }
    return true;
}

bool UserAvatarFileHandler::startFileReceiver(RequestEvent* request, QString guid, QSharedPointer<DbFile> full,
                                              QSharedPointer<DbFile> portrait, QSharedPointer<DbFile> thumb)
{
    // False means no receiver took the handles, and fileOpen drops the set.
    if (!request || !request->session())
        return false;
    // The receiver belongs to the session and deletes itself when its stream ends.
    new UserAvatarFileReceiver(request, guid, full, portrait, thumb);
    return true;
}

void UserAvatarFileHandler::fileRemove(QString guid, QString parentGuid, QString context, RequestEvent* request,
                                       DispatchResult* result)
{
    Q_UNUSED(guid)
    Q_UNUSED(context)
    Session* session = request ? request->session() : nullptr;
    Database* db = session ? session->database() : nullptr;
    // One failure is enough to turn the answer into ExecError, but the loop goes on, so the
    // remaining files are still tried and the guids in the answer name those that were removed.
    DispatchResult::ResponseCode code = DispatchResult::OK;
    for (const QString& pictureContext : pictureContexts()) {
        DbFile lookup(db);
        const QString fileGuid = lookup.firstFileGuid(parentGuid, pictureContext);
        // A context without a file is no error; a user with no avatar gets OK and no guid.
        if (fileGuid.isEmpty())
            continue;
        DbFile file(db);
        if (!file.openRemove(fileGuid) || !file.remove()) {
            code = DispatchResult::ExecError;
            continue;
        }
        file.close();
        result->createData(QStringLiteral("guid")).setValue(fileGuid);
        if (session) {
            session->sendPushEvent(PushFactory::build(FileDelete::eventName(FileDelete::FileDeleted), request,
                                                      {EventData(QStringLiteral("guid"), fileGuid),
                                                       EventData(QStringLiteral("parentGuid"), parentGuid),
                                                       EventData(QStringLiteral("context"), pictureContext),
                                                       EventData(QStringLiteral("user"), session->userGuid())}),
                                   Session::PushToSubscribers);
        }
    }
    // Runs once after the loop, and also after a failure, since other files of the set may be
    // gone.
    FileServer::SharedFunctionality(session).updateStorageInfo();
    result->setResponseCode(code);
}

} // namespace AppServer
