/*
 * Creates one internal message from a request and answers with its guid. The receivers, the source
 * message and the related object are checked inside the same transaction that writes the message,
 * so checks and write belong together. A refusal is thrown as a response code, leaving the
 * transaction uncommitted. Pushes are held in a batch around the transaction and leave only after
 * the commit, ahead of the final sigDone.
 */
#include "mailcreate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QJsonObject>

namespace AppServer {

namespace MailCreateDetail {

// Keeps the first occurrence of each guid, so B, A, B becomes B, A. The order matters because the
// result is later compared as a whole list with what the store returns. The search is linear for
// each guid, which suits short receiver lists.
QStringList uniqueInOrder(const QStringList& guids)
{
    QStringList unique;
    for (const QString& guid : guids) {
        if (!unique.contains(guid))
            unique.append(guid);
    }
    return unique;
}

// Throws ParameterError unless the source names a live message, AccessDenied unless the
// requester may read it.
void checkSource(const MailServer::SharedFunctionality& store, const QString& requester, const QString& guid)
{
    // Existence is tested before the right to read, so an unknown guid is reported as a wrong
    // parameter and not as a denial.
    if (!store.isLiveMail(guid))
        throw DispatchResult::ParameterError;
    if (!store.mayReadMail(requester, guid))
        throw DispatchResult::AccessDenied;
}

// Throws ParameterError unless the related guid names a live entity that may be the subject
// of a message, AccessDenied unless the requester may read it.
void checkRelated(const MailServer::SharedFunctionality& store, const QString& requester, const QString& guid)
{
    // Users and messages are turned down even when they are live; a message is referred to through
    // the source parameter instead.
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, store.database());
    if (!store.isLiveEntity(guid) || type == EntityTypeIds::User || type == EntityTypeIds::Mail)
        throw DispatchResult::ParameterError;
    if (!store.mayReadObject(requester, guid))
        throw DispatchResult::AccessDenied;
}

} // namespace MailCreateDetail

QString MailCreate::staticSignature()
{
    return QStringLiteral("MailCreate");
}

QString MailCreate::signature() const
{
    return staticSignature();
}

QString MailCreate::eventName(int eventId)
{
    // Other event ids give a null text.
    return eventId == MailCreated ? QStringLiteral("MailCreated") : QString();
}

void MailCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString text = getStringParameter(QStringLiteral("text"), request, result);
        if (text.isNull())
            throw DispatchResult::ParameterError;
        // Both guids are optional. A missing parameter converts to an empty text, so leaving it
        // out and sending it empty have the same effect.
        const QString srcMailGuid = request->param(QStringLiteral("srcMailGuid")).value.toString();
        const QString relatedObjGuid = request->param(QStringLiteral("relatedObjGuid")).value.toString();
        const QStringList receivers =
            MailCreateDetail::uniqueInOrder(request->param(QStringLiteral("receiverGuids")).value.toStringList());
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        const QString requester = AccessValidator::requestUserGuid(event);

        // Placed before the transaction's block so that it is still there after the block has
        // closed, when send is called.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(session->database());
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            const MailServer::SharedFunctionality store(session);
            // List equality covers length and order. If A and B are named and only A is live, the
            // store's list A differs from A, B and the whole request is refused, rather than sent
            // to A alone. The store has to keep the given order for this to work.
            if (store.liveUsers(receivers) != receivers)
                throw DispatchResult::ParameterError;
            if (!srcMailGuid.isEmpty())
                MailCreateDetail::checkSource(store, requester, srcMailGuid);
            // No related object becomes an empty list, not a list holding an empty guid, so the
            // readers' check below has no object to test.
            const QStringList objects = relatedObjGuid.isEmpty() ? QStringList() : QStringList{relatedObjGuid};
            if (!relatedObjGuid.isEmpty())
                MailCreateDetail::checkRelated(store, requester, relatedObjGuid);
            // The same comparison as for live users: one named receiver who may not read the
            // related object refuses the message for all of them.
            if (store.readersOf(objects, receivers) != receivers)
                throw DispatchResult::AccessDenied;

            // Mentioned users who may not read the object are left out by sendMail itself.
            const QStringList recipients = receivers.isEmpty() ? store.recipientGuidsFromText(text) : receivers;
            const QJsonObject sent = store.sendMail(recipients, text, srcMailGuid, relatedObjGuid, QString());
            // A missing "success" entry converts to false and so counts as a failure. The throw
            // comes before the commit, so nothing sendMail wrote in this transaction is committed.
            if (!sent.value(QStringLiteral("success")).toBool()) {
                result->message = QStringLiteral("Mail creation failed");
                throw DispatchResult::ExecError;
            }
            if (!transaction.commit())
                throw DispatchResult::ExecError;
            // The guid enters the answer only once the commit has succeeded, so a failed commit
            // cannot hand out the guid of a message that was not stored.
            result->createData(QStringLiteral("guid")).setValue(sent.value(QStringLiteral("mailGuid")).toString());
        }
        result->setResponseCode(DispatchResult::OK);
        pushes.send();
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
