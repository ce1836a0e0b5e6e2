#pragma once

#include "protocol/serverfunction.h"

#include <QJsonArray>
#include <QString>

namespace AppServer {

class Session;

// "TimeEffortList" of the module "TimeEffortServer": the efforts of a source object (with its
// child tasks and projects), of a context or of an owner, restricted to what the requester may
// see (readableEfforts).
class TimeEffortList : public ServerFunction
{
    Q_OBJECT

public:
    TimeEffortList() = default;

    // "TimeEffortList".
    static QString staticSignature();
    QString signature() const override;

    // Of efforts (effort objects as enumerateEfforts lists them, with "guid", "context" and, when
    // listed for any owner, "creator"), those that requester may see, in their order: its own,
    // and those whose source object it may read (read_context through the context filter).
    // ownerGuid: the owner of every listed effort when the list was made for one, else empty and
    // each object's "creator" tells. An effort without a live source is seen by its owner only.
    static QJsonArray readableEfforts(Session* session, const QString& requester, const QJsonArray& efforts,
                                      const QString& ownerGuid);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
