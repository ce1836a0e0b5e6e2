#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "LinkServer": lists, tests, adds and removes links, and turns
// the "LinkAdded" and "LinkRemoved" pushes into signals. Link types and entity types are the
// application's ids; they travel as names (the process-wide relation and entity caches must be
// filled). The link context travels as "contextGuid", the name the server reads.
//
// Threads: the request methods may be called from any thread; the requests leave from the
// module's thread in call order, with a time-out of 60,000 ms. Answers and pushes are handled
// in the module's thread. Failures arrive as the base's sigError (any code but OK) and
// sigTimeout; an add or remove that succeeds is seen through its push only.
//
// To receive the pushes, listen with listenToPushEvent(linkAddedPushId()) and
// listenToPushEvent(linkRemovedPushId()).
class LinkClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ListLinks = 0,
        TestLink = 1,
        AddLinks = 2,
        RemoveLinks = 3,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        LinksAdded = 0,
        LinksRemoved = 1,
    };

    LinkClient(const AuthData& auth, Client* client);

    // "LinkServer;LinkAdd;LinkAdded" and "LinkServer;LinkRemove;LinkRemoved".
    static QString linkAddedPushId();
    static QString linkRemovedPushId();

    // Answer: sigLinkList. filterEntityType 0 and an empty contextGuid filter nothing. The
    // server has no field index: fieldIndex is accepted for callers' sake and not sent.
    void listLinks(const QString& guid, int linkType, int filterEntityType = 0, const QString& contextGuid = QString(),
                   int fieldIndex = 0, bool resolveEntityTypes = false);
    // Answer: sigLinkTested.
    void testLink(const QString& srcGuid, const QString& tgtGuid, int linkType);
    // No answer on success but the push; contextGuid empty writes links without context and
    // removes them in every context. fieldIndex is not sent (see listLinks).
    void addLinks(const QString& srcGuid, const QStringList& tgtGuids, int linkType,
                  const QString& contextGuid = QString(), int fieldIndex = 0);
    void removeLinks(const QString& srcGuid, const QStringList& tgtGuids, int linkType,
                     const QString& contextGuid = QString(), int fieldIndex = 0);

    // The request parameters the methods above send, in order; for tests and callers that
    // build requests themselves.
    static QList<EventData> listLinksParams(const QString& guid, int linkType, int filterEntityType,
                                            const QString& contextGuid, bool resolveEntityTypes);
    static QList<EventData> changeLinksParams(const QString& srcGuid, const QStringList& tgtGuids, int linkType,
                                              const QString& contextGuid);

Q_SIGNALS:
    void sigLinkList(QString srcGuid, int linkType, QJsonArray links);
    // conflictingGuid is empty when the link may be made.
    void sigLinkTested(QString srcGuid, QString tgtGuid, int linkType, QString conflictingGuid);
    void sigPushLinksAdded(QString srcGuid, QStringList addedGuids, QString requestUserGuid);
    void sigPushLinksRemoved(QString srcGuid, QStringList removedGuids, QString requestUserGuid);

protected Q_SLOTS:
    // Answers and pushes that lack a value or name a link type this process does not know are
    // dropped without a signal.
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
