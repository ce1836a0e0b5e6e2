#pragma once

#include "protocol/dispatchresult.h"
#include "protocol/servermodule.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace AppServer {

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

        // Measures the pool afresh and pushes "StorageInfoChanged" (module "FileServer",
        // function "FileReadStorageInfo", datum "storageInfo": "totalBytes", "usedBytes",
        // "maxFileSize") to every subscribed session. Without a session it only measures.
        void updateStorageInfo();

    private:
        // srcObjGuid and, depth first, everything below it through child links; each once.
        QStringList objectsBelow(const QString& srcObjGuid);

        Session* m_session;
    };
};

} // namespace AppServer
