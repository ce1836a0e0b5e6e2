/*
 * Stores an edited work-breakdown tree sent by a client and tells others about it. onDoStuff takes
 * the tree from readTree, lets saveInTransaction check and store it through a WbsTreeSave, then
 * sends the notices and finally the push. Both come after the commit, so they cannot announce a
 * save that rolled back. Refusals and failures travel as thrown response codes, while a failed
 * walk returns false and is answered as OK with a reason.
 */
#include "wbssavetree.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "foundation/scopedprofiler.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "serialization/serialjsondocument.h"
#include "session/session.h"
#include "wbs/wbspushedtree.h"
#include "wbs/wbssavenotices.h"
#include "wbs/wbsserversharedfunctionality.h"
#include "wbs/wbstreesave.h"

#include <QDebug>

namespace AppServer {

namespace SavedTree {

const QString TreeParameter = QStringLiteral("wbsTree");
const QString MetaInfoKey = QStringLiteral("metaInfo");
const QString RootNodeKey = QStringLiteral("rootNode");
const QString ErrorInfoKey = QStringLiteral("errorInfo");

const QString LiveUsersSql =
    QStringLiteral("SELECT guid FROM entity_data WHERE deleted = 0 AND entity_type = :type ORDER BY entity_id");

} // namespace SavedTree


QString WbsSaveTree::staticSignature()
{
    return QStringLiteral("WbsSaveTree");
}

QString WbsSaveTree::signature() const
{
    return staticSignature();
}

QString WbsSaveTree::eventName(int eventId)
{
    return eventId == WbsSaved ? QStringLiteral("WbsSaved") : QString();
}

void WbsSaveTree::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    // Returns before the result is made, so an event that is no request emits no sigDone.
    if (!request)
        return;
    const ScopedProfiler profiler("WbsSaveTree");
    // Made outside the try block, so that the catch can put the thrown code on the same object and
    // sigDone carries a result on both paths.
    auto* result = new DispatchResult(event);
    try {
        const QJsonObject tree = readTree(request, result);
        const QJsonObject root = tree.value(SavedTree::RootNodeKey).toObject();
        const QString rootGuid = root.value(QStringLiteral("guid")).toString();
        // Declared here because it outlives the transaction: sendNotices reads its link changes
        // after the commit, and the failure branch reads its reason.
        WbsTreeSave save(request, result);
        QJsonObject errorInfo;
        if (saveInTransaction(request, result, save, root)) {
            sendNotices(event->session(), save);
            sendSavedPush(request, tree, rootGuid);
            errorInfo.insert(QStringLiteral("success"), true);
        } else {
            errorInfo.insert(QStringLiteral("reason"), save.reason());
            errorInfo.insert(QStringLiteral("success"), false);
        }
        // Both outcomes answer OK; the client tells them apart by "success".
        result->createData(SavedTree::ErrorInfoKey).setValue(errorInfo.toVariantMap());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

QJsonObject WbsSaveTree::readTree(RequestEvent* request, DispatchResult* result)
{
    const QVariant value = request->param(SavedTree::TreeParameter).value;
    // A missing parameter, a value of another type and an empty map all leave this empty, so one
    // check refuses them all.
    QJsonObject tree;
    if (value.userType() == qMetaTypeId<SerialJsonDocument>())
        tree = value.value<SerialJsonDocument>().object();
    else if (value.userType() == QMetaType::QVariantMap)
        tree = QJsonObject::fromVariantMap(value.toMap());
    if (tree.isEmpty()) {
        result->message = QStringLiteral("Parameter wbsTree ");
        throw DispatchResult::ParameterError;
    }
    // toObject gives an empty object for a missing key and for a value that is no object, so
    // "metaInfo": 5 is refused like a tree without it. The root check below works the same way.
    if (tree.value(SavedTree::MetaInfoKey).toObject().isEmpty()) {
        result->message = QStringLiteral("JSON schema error: metaInfo missing");
        throw DispatchResult::ParameterError;
    }
    const QJsonObject root = tree.value(SavedTree::RootNodeKey).toObject();
    if (root.isEmpty()) {
        result->message = QStringLiteral("JSON schema error: rootNode missing");
        throw DispatchResult::ParameterError;
    }
    // Bounds the walks over the tree (and their stacks) before any of them runs.
    if (!WbsTreeSave::withinDepth(root, WbsServer::SharedFunctionality::MaxTreeDepth)) {
        result->message =
            QStringLiteral("Tree deeper than %1 levels").arg(WbsServer::SharedFunctionality::MaxTreeDepth);
        throw DispatchResult::ParameterError;
    }
    return tree;
}

bool WbsSaveTree::saveInTransaction(RequestEvent* request, DispatchResult* result, WbsTreeSave& save,
                                    const QJsonObject& root)
{
    Database* db = databaseOf(request->session());
    if (!db)
        throw DispatchResult::ExecError;
    // An empty root guid is the walk's failure, answered below.
    const QString rootGuid = root.value(QStringLiteral("guid")).toString();
    // The walk and the reads of the checks and merges come before the transaction, so that other
    // connections' work goes on meanwhile; the transaction then mostly writes.
    const bool walked = save.read(root);
    // Runs even after a failed walk, since the write check of the root does too.
    save.prepare(rootGuid);
    SqlTransaction transaction(db);
    if (!transaction.isActive())
        throw DispatchResult::ExecError;
    // Checks and writes see the same rows: should anything have been committed since, the reads
    // are made again under the transaction's lock, and the old parents read for the checks are
    // those the attachments take the children from.
    if (!save.isCurrent())
        save.prepare(rootGuid);
    // Comes before the walk's failure is answered, so a requester who may not write the root gets
    // that refusal instead of the walk's reason.
    if (!rootGuid.isEmpty())
        save.checkWrite(rootGuid);
    if (!walked)
        return false;
    // All checks precede the first write; a refused object throws before store() runs.
    save.checkWrites();
    save.store();
    // Throws instead of returning false, which onDoStuff would answer as OK with the walk's
    // reason.
    if (!transaction.commit()) {
        result->message = QStringLiteral("The tree could not be stored");
        throw DispatchResult::ExecError;
    }
    return true;
}

void WbsSaveTree::sendNotices(Session* session, const WbsTreeSave& save)
{
    if (save.attachments().isEmpty() && save.detached().isEmpty())
        return;
    // Each message queues its own push: they leave once the messages are committed.
    PushBatch pushes(this);
    // The save's own transaction ended with saveInTransaction, so a failure here costs the notices
    // but leaves the stored tree and the success answer as they are.
    SqlTransaction transaction(databaseOf(session));
    if (!transaction.isActive()) {
        qDebug() << Q_FUNC_INFO << "no transaction for the notices";
        return;
    }
    WbsSaveNotices(session, save.attachments(), save.detached()).send();
    if (transaction.commit())
        pushes.send();
    else
        qDebug() << Q_FUNC_INFO << "the notices could not be committed";
}

void WbsSaveTree::sendSavedPush(RequestEvent* request, const QJsonObject& tree, const QString& rootGuid)
{
    // Asked after the commit, so the rights are those that hold with the new links, and before the
    // push is built, so no tree is serialized for nobody.
    const QStringList readers = rootReaders(request->session(), rootGuid);
    // An empty recipient list would reach nobody anyway.
    if (readers.isEmpty())
        return;
    PushProtocol* push = PushFactory::build(
        eventName(WbsSaved), request,
        {EventData(QStringLiteral("wbsTree"),
                   QVariant::fromValue(SerialJsonDocument::fromCompactText(WbsPushedTree::text(tree)))),
         EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(request))});
    // The save still counts without a push: onDoStuff answers success either way.
    if (!push)
        return;
    push->setRecipients(readers);
    PushBatch pushes(this);
    queuePush(push, PushToSubscribers);
    pushes.send();
}

// Starts from every live user and lets readersOf keep those who may read the root. A missing
// database or a statement that cannot be prepared gives an empty list, and then no push is sent.
QStringList WbsSaveTree::rootReaders(Session* session, const QString& rootGuid)
{
    Database* db = databaseOf(session);
    if (!db)
        return {};
    QStringList users;
    {
        // The inner block ends the query before readersOf runs, so it is not held open on the
        // connection meanwhile.
        OrvoSqlQuery query(db);
        if (!query.prepare(SavedTree::LiveUsersSql))
            return {};
        query.bindValue(QStringLiteral(":type"),
                        DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db));
        users = db->stringListQuery(query);
    }
    return MailServer::SharedFunctionality(session).readersOf({rootGuid}, users);
}

} // namespace AppServer
