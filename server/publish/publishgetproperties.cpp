/*
 * Narrows a property read of publish entities before the generic read runs: the requested guids
 * are cut down to those the session's user may manage, and the published text is struck from the
 * requested property names. Both edits are made in the request's own parameters, so they must come
 * before processGetProperties is called on the same event.
 */
#include "publishgetproperties.h"

#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "publish/publishserversharedfunctionality.h"
#include "session/session.h"

#include <QStringList>

namespace AppServer {

namespace PublishGetPropertiesDetail {

const QString PublishedContent = QStringLiteral("publishedContent");

// Of guids, in order, the publish entities the session's user may see.
QStringList manageable(Session* session, const QStringList& guids)
{
    Database* db = databaseOf(session);
    if (!db)
        return {};
    // A transaction that did not start yields an empty list, so after a database failure the
    // generic read gets no guids rather than unchecked ones.
    ReadonlySqlTransaction transaction(db);
    if (!transaction.isActive())
        return {};
    const PublishServer::SharedFunctionality store(session);
    QStringList kept;
    for (const QString& guid : guids) {
        if (store.mayManage(guid))
            kept.append(guid);
    }
    return kept;
}

} // namespace PublishGetPropertiesDetail

QString PublishGetProperties::staticSignature()
{
    return QStringLiteral("PublishGetProperties");
}

QString PublishGetProperties::signature() const
{
    return staticSignature();
}

void PublishGetProperties::onDoStuff(ProtocolEvent* event)
{
    using namespace PublishGetPropertiesDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Absent parameters stay absent, so the generic read answers ParameterError for them.
    EventData& guids = request->param(QStringLiteral("guids"));
    if (guids.value.isValid())
        guids.setValue(manageable(event->session(), guids.value.toStringList()));
    EventData& properties = request->param(QStringLiteral("properties"));
    if (properties.value.isValid()) {
        QStringList names = properties.value.toStringList();
        // removeAll also drops repeats, so naming the property twice does not let one through.
        names.removeAll(PublishedContent);
        properties.setValue(names);
    }
    processGetProperties(event, PublishServer::PublishBundle);
}

} // namespace AppServer
