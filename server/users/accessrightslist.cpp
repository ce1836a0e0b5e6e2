/*
 * Builds one JSON entry per asked guid from the stored rights, joining the global right names with
 * those held in single contexts. The store is opened once on the session's database and read twice
 * for each guid; the finished array leaves as a variant list in a single answer.
 */
#include "accessrightslist.h"

#include "accessrightsserver.h"
#include "protocol/requestevent.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AppServer {

QString AccessRightsList::staticSignature()
{
    return QStringLiteral("AccessRightsList");
}

QString AccessRightsList::signature() const
{
    return staticSignature();
}

void AccessRightsList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    Session* session = event->session();
    AccessRightsServer::SharedFunctionality store(databaseOf(session));
    QJsonArray entries;
    const QStringList guids = request->param(QStringLiteral("guids")).value.toStringList();
    // Repeats are not dropped: asking for a guid twice gives two equal entries, so entries and
    // asked guids match by position.
    for (const QString& guid : guids) {
        QJsonObject contexts;
        const auto contextAccess = store.enumerateContextAccess(guid);
        for (auto context = contextAccess.cbegin(); context != contextAccess.cend(); ++context) {
            contexts.insert(context.key(), QJsonObject{
                                               {QStringLiteral("type"), context.value().type},
                                               {QStringLiteral("access"),
                                                QJsonArray::fromStringList(context.value().accessRights)},
                                           });
        }
        entries.append(QJsonObject{
            {QStringLiteral("guid"), guid},
            {QStringLiteral("accessRights"), QJsonArray::fromStringList(store.enumerateAccessRights(guid, QString()))},
            {QStringLiteral("contextAccess"), contexts},
        });
    }
    // AccessRightsClient reverses this conversion with QJsonArray::fromVariantList, so both ends
    // must keep the same form.
    result->createData(QStringLiteral("jsonResult")).setValue(entries.toVariantList());
    result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
