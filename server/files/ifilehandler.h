#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace AppServer {

class Database;
class DispatchResult;
class RequestEvent;
class ServerFunction;

// What opening or removing a stored file means for the entity the file hangs under. The file
// module derives an open mode from a request and asks create() for the handler of the parent;
// the handler then opens the file (and starts its byte stream) or removes it, and fills the
// answer.
//
// Handlers are made for one operation, without a QObject parent, and owned by a QSharedPointer
// (the last reference deletes them). They run on the session thread of the request.
class IFileHandler : public QObject
{
    Q_OBJECT

public:
    enum OpenMode {
        Invalid = 0,
        Read = 1,
        New = 2,
        Replace = 3,
        Remove = 4,
    };
    Q_ENUM(OpenMode)

    IFileHandler();
    ~IFileHandler() override;

    // The handler the factory registered for the parent's entity type gives for mode and
    // context (FileHandler); a DefaultFileHandler when the parent names no entity, its type has
    // no factory or the factory declines. Never null.
    static QSharedPointer<IFileHandler> create(OpenMode mode, Database* db, const QString& parentGuid,
                                               const QString& context);

public Q_SLOTS:
    // The five texts are the request's parameters (empty when absent); context is a context
    // name. result is the answer the file module sends; function is the calling server function.
    virtual void fileOpen(QString guid, QString parentGuid, QString context, QString fileName, QString overwriteFileGuid,
                          AppServer::IFileHandler::OpenMode mode, AppServer::RequestEvent* request,
                          AppServer::DispatchResult* result, AppServer::ServerFunction* function) = 0;
    // guid is the file, parentGuid its parent, context the file's context name.
    virtual void fileRemove(QString guid, QString parentGuid, QString context, AppServer::RequestEvent* request,
                            AppServer::DispatchResult* result) = 0;
    // True: fileOpen reports its end by emitting fileOpenDone exactly once, after the result is
    // complete. False (the default): the result is complete when fileOpen returns.
    virtual bool emitsFileOpenDone() const;

Q_SIGNALS:
    void fileOpenDone();

private:
    Q_DISABLE_COPY(IFileHandler)
};

} // namespace AppServer
