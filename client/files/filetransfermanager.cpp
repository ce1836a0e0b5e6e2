#include "filetransfermanager.h"

#include "filetransferresponse.h"
#include "files/fileclient.h"
#include "protocol/dispatchresult.h"

#include <QTimer>

FileTransferManager::FileTransferManager(QObject* parent)
    : SessionObject(parent)
{
}

FileTransferManager::~FileTransferManager()
{
    // The responses are children: no finished() reaches anybody from here on.
    m_queue.clear();
}

void FileTransferManager::onSessionChanged()
{
    // At the start of a logout, before its disconnect fails the running transfer.
    connect(session(), &OrvoSession::stateChanged, this, [this] {
        if (session()->state() == OrvoSession::Logout)
            abort();
    });
    connect(session(), &OrvoSession::sigLoggedOut, this, &FileTransferManager::abort);
}

FileTransferResponse* FileTransferManager::queue(const FileTransferRequest& request)
{
    if (!request.isValid() || !request.toMemory())
        return nullptr;
    auto* response = new FileTransferResponse(request, this);
    connect(response, &FileTransferResponse::finished, this, [this, response] { onFinished(response); });
    m_queue.append(response);
    // From the event loop: the caller connects finished() before anything can end.
    QTimer::singleShot(0, this, &FileTransferManager::startNext);
    return response;
}

void FileTransferManager::abort()
{
    const QList<FileTransferResponse*> pending = std::exchange(m_queue, {});
    if (m_running)
        m_running->finish(FileTransferResponse::Aborted);
    for (FileTransferResponse* response : pending)
        response->finish(FileTransferResponse::Aborted);
}

void FileTransferManager::startNext()
{
    if (m_running || m_queue.isEmpty())
        return;
    m_running = m_queue.takeFirst();
    run(m_running);
}

void FileTransferManager::run(FileTransferResponse* response)
{
    auto* module = session() ? session()->createClient<AppServer::FileClient>(OrvoSession::Secondary) : nullptr;
    if (!module) {
        response->finish(FileTransferResponse::Failed);
        return;
    }
    // Every reaction runs with the response as context: a transfer that ended (aborted, say)
    // takes no more bytes, and finish() counts only once.
    connect(module, &AppServer::ClientModule::sigStreamData, response,
            [response](const AppServer::OrvoStreamData&, const QByteArray& chunk) {
                if (!response->isFinished())
                    response->appendData(chunk);
            });
    connect(module, &AppServer::FileClient::sigFileDownloaded, response, [response](bool success) {
        response->finish(success ? FileTransferResponse::Success : FileTransferResponse::Failed);
    });
    connect(module, &AppServer::ClientModule::sigError, response,
            [response] { response->finish(FileTransferResponse::Failed); });
    connect(module, &AppServer::ClientModule::sigTimeout, response,
            [response] { response->finish(FileTransferResponse::Failed); });
    // A module that goes with its connection reports nothing else; its end comes after its answer.
    connect(module, &QObject::destroyed, response, [response] { response->finish(FileTransferResponse::Failed); });
    module->downloadFile(response->request().fileGuid(), {});
    module->setDone();
}

void FileTransferManager::onFinished(FileTransferResponse* response)
{
    m_queue.removeOne(response);
    response->deleteLater();
    if (response == m_running) {
        m_running = nullptr;
        QTimer::singleShot(0, this, &FileTransferManager::startNext);
    }
}
