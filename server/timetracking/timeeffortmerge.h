#pragma once

#include "functions/serverfunction.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace AppServer {

class Database;

// "TimeEffortMerge" of the module "TimeEffortServer": joins two efforts of the requester on one
// source object into the one that starts first, which then runs from its start to the later of
// the two finishes (a running effort finishes now), so no time is lost. The merged span obeys
// the overlap rule against the owner's other efforts; the removal of the later effort and the
// write of the kept one commit together or not at all.
class TimeEffortMerge : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortMerged = 0,
    };

    TimeEffortMerge() = default;

    // "TimeEffortMerge".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortMerged"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // One stored effort: its guid, start and finish (now for a running one).
    struct Span
    {
        QString guid;
        QDateTime start;
        QDateTime finish;
    };

    // The spans of the two efforts, earliest start first; false when the query failed. Guids
    // without an entity or a start are missing from spans.
    static bool readSpans(Database* db, const QString& leftGuid, const QString& rightGuid, QList<Span>& spans);
};

} // namespace AppServer
