#pragma once

// What the picture tests (users, customers, businesses) share: a user's connection with its
// requests and uploads to "FileServer", the external ImageMagick tools that make and inspect
// the pictures, and what they read of the stored files from the database and the file pool.
// Header-only and without Q_OBJECT.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfilepool.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/modulerequestclient.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/streamupload.h"
#include "support/testserver.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace PictureFixture {

constexpr int Wait = 20000;
const QString Module = QStringLiteral("FileServer");
const QString Full = QStringLiteral("avatarFull");
const QString Portrait = QStringLiteral("avatarPortrait");
const QString Thumb = QStringLiteral("avatarThumb");
const QString Attachment = QStringLiteral("attachment");
const QString Password = QStringLiteral("picture-secret");

struct Answer
{
    int code = -1;
    QVariantMap data;
    QString value(const char* name) const { return data.value(QLatin1String(name)).toString(); }
};

// One user's connection with its requests to "FileServer"; answers and pushes are collected in
// the test thread.
class Peer
{
public:
    Peer(const TestServer& server, const AppServer::AuthData& auth)
    {
        *m_session.authData() = auth;
        m_session.setTrustedCertificates({server.certificate().certificate()});
        m_session.connection(OrvoSession::Main)
            ->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
    }

    // Connects, makes the module and subscribes it to the file pushes.
    bool start()
    {
        using AppServer::Client;
        Client* connection = m_session.connection(OrvoSession::Main);
        if (!QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; },
                             Wait))
            return false;
        m_files = m_session.createClient<ModuleRequestClient>(OrvoSession::Main);
        if (!m_files)
            return false;
        m_files->setUp(
            Module, &m_context,
            [this](const QString& id, int code, const QVariantMap& data) { m_answers.insert(id, {code, data}); },
            [this](const PushListener::Push& push) { m_pushes.append(push); });
        const QStringList ids = {
            AppServer::PushEvent::makeId(Module, QStringLiteral("FileOpen"), QStringLiteral("FileModified")),
            AppServer::PushEvent::makeId(Module, QStringLiteral("FileDelete"), QStringLiteral("FileDeleted"))};
        for (const QString& id : ids)
            m_files->listenToPushEvent(id);
        return subscribeAll(m_session, ids, Wait);
    }

    Answer ask(const QString& function, const QVariantMap& params, QString* requestId = nullptr)
    {
        const QString id = m_files->request(function, params);
        if (requestId)
            *requestId = id;
        if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, Wait))
            return {};
        return m_answers.take(id);
    }

    // "FileOpen" with params; when it is answered 0, streams bytes under its request id and
    // waits until the client has sent them. The open's answer.
    Answer upload(const QVariantMap& params, const QByteArray& bytes)
    {
        QString requestId;
        const Answer opened = ask(QStringLiteral("FileOpen"), params, &requestId);
        if (opened.code != AppServer::DispatchResult::OK)
            return opened;
        QTemporaryFile source;
        if (!source.open() || source.write(bytes) != bytes.size())
            return {};
        source.close();
        StreamUpload upload(m_session.connection(OrvoSession::Main), requestId, source.fileName());
        if (!upload.waitForEnd(Wait))
            qWarning("upload did not end");
        return opened;
    }

    // The data of the pushes of that name received since the last clear.
    QList<QVariantMap> pushes(const QString& name) const { return m_pushes.dataOfEvent(name); }
    void clearPushes() { m_pushes.clear(); }

private:
    OrvoSession m_session;
    ModuleRequestClient* m_files = nullptr;
    QObject m_context;
    QHash<QString, Answer> m_answers;
    PushLog m_pushes;
};

// Why a picture test cannot run on this machine; nullptr when it can.
inline const char* missingTools()
{
    if (!TestCertificate::opensslAvailable())
        return "openssl is needed for the TLS material";
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        return "ImageMagick (convert, identify) is needed for the pictures";
    return nullptr;
}

// The standard output of program, run to its end without blocking the test thread's loop.
inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, Wait)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A picture made by ImageMagick's convert from arguments into the file name below work (its
// suffix chooses the format).
inline QByteArray makePicture(const QTemporaryDir& work, const QStringList& arguments, const QString& name)
{
    const QString path = work.filePath(name);
    run(QStringLiteral("convert"), QStringList(arguments) << path);
    return readAll(path);
}

// The guids of the "FileModified" pushes the watcher received about the owner's files.
inline QStringList modifiedOf(const Peer& watcher, const QString& owner)
{
    QStringList guids;
    for (const QVariantMap& push : watcher.pushes(QStringLiteral("FileModified"))) {
        if (push.value(QStringLiteral("parentGuid")).toString() == owner)
            guids << push.value(QStringLiteral("guid")).toString();
    }
    return guids;
}

// "<context> <guid>" of each live file below parent, in entity order.
inline QStringList filesOf(AppServer::Database* db, const QString& parent)
{
    AppServer::OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT context.name, file.guid FROM field_file_data"
                                 " JOIN entity_data AS owner ON owner.entity_id = field_file_data.entity_id"
                                 " JOIN entity_data AS file ON file.entity_id = field_file_data.field_value_id"
                                 " JOIN field_file_context_options AS context ON context.id = field_file_data.field_context"
                                 " WHERE owner.guid = ? AND file.deleted = 0 ORDER BY file.entity_id"));
    query.addBindValue(parent);
    QStringList files;
    if (query.exec()) {
        while (query.next())
            files << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
    }
    return files;
}

// Where the pool of db's file (its server's) keeps the stored file of guid.
inline QString diskPath(AppServer::Database* db, const QString& guid)
{
    AppServer::OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = ?"));
    query.addBindValue(guid);
    const int id = query.exec() && query.next() ? query.value(0).toInt() : 0;
    return AppServer::DbFilePool::of(db)->filePath(id);
}

// ImageMagick's "<format> <width>x<height>" of a stored file.
inline QString identify(AppServer::Database* db, const QString& guid)
{
    return run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), diskPath(db, guid)});
}

} // namespace PictureFixture
