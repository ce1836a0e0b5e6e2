#pragma once

#include "functions/servermodule.h"
#include "protocol/dispatchresult.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace AppServer {

class Database;
class Session;

// The file module "FileServer": stored files of any entity, opened for reading or writing
// ("FileOpen", the bytes then travel as a stream of the connection) and deleted ("FileDelete").
// What opening or removing means for a parent is the file handler's (IFileHandler); the
// functions read the parameters, check access and ask for the handler.
class FileServer : public ServerModule
{
    Q_OBJECT

public:
    // "FileServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;

    // The module's logic on one session's behalf. session is not owned and must outlive it;
    // without a session nothing is found.
    class SharedFunctionality
    {
    public:
        enum ListMode {
            ObjectOnly = 0,      // files attached to the object itself
            WithDescendants = 1, // and to every object below it through child links
        };

        // Where a stored file hangs: its parent and the name of its context.
        struct Attachment
        {
            QString parentGuid;
            QString contextName;
        };

        explicit SharedFunctionality(Session* session);

        // Guids of the live files attached to srcObjGuid (with WithDescendants also to the
        // objects below it, each object once, however often it is reached), in ascending
        // entity id. contextName, when not empty, keeps the files of that context only;
        // nameFilter, when it holds a word, keeps the files whose name has a word beginning
        // with each of its words. No access check. Empty when a statement fails.
        QStringList listFiles(ListMode mode, const QString& srcObjGuid, const QString& contextName,
                              const QString& nameFilter);

        // Where fileGuid hangs. OK with attachment filled; ParameterError when no file of that
        // guid hangs anywhere; ExecError when its parent or context cannot be read.
        DispatchResult::ResponseCode attachmentOf(const QString& fileGuid, Attachment* attachment);

        // The first entity up fileGuid's attachments that is not a file: the object whose
        // rights guard the file. Empty when fileGuid is no live file or that owner is deleted.
        QString ownerOf(const QString& fileGuid);
        // The files of fileGuids, in their order, whose owner the session's user reaches under
        // the context right accessType.
        QStringList filesWithOwnerAccess(const QStringList& fileGuids, int accessType);

        // Takes the kept usage of the session's pool and pushes "StorageInfoChanged" (module
        // "FileServer", function "FileReadStorageInfo", datum "storageInfo", see storageInfo) to
        // every subscribed session. Without a session it does nothing.
        void updateStorageInfo();
        // The figures of the pool of the session's database (its server's stored files, never
        // another server's): "totalBytes" (the storage quota), "usedBytes" (the kept usage) and
        // "maxFileSize", each a 64-bit integer; -1 for no limit. Without a session those of
        // the default pool.
        QVariantMap storageInfo() const;

        // Whether text may name a file: not empty, at most 255 characters, no control character.
        static bool isValidFileName(const QString& text);

    private:
        // srcObjGuid and, depth first, everything below it through child links; each once.
        QStringList objectsBelow(const QString& srcObjGuid);
        // True for a guid that names no entity or a deleted one.
        static bool isDeleted(Database* db, const QString& guid);

        Session* m_session;
    };
};

} // namespace AppServer
