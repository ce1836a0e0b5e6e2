/*
 * Writes board properties through the generic property write, adding two callbacks of its own. One
 * names the event to push, the other compares revisions before the write and can stop it by
 * throwing.
 */
#include "boardsetproperties.h"

#include "boards/boardrevision.h"
#include "boards/boardserver.h"
#include "protocol/requestevent.h"

namespace AppServer {

const QString BoardSetProperties::RevisionParameter = QStringLiteral("boardRevision");
const QString BoardSetProperties::BoardChangedAnswer = QStringLiteral("boardChanged");

QString BoardSetProperties::staticSignature()
{
    return QStringLiteral("BoardSetProperties");
}

QString BoardSetProperties::signature() const
{
    return staticSignature();
}

QString BoardSetProperties::eventName(int eventId)
{
    return eventId == BoardModified ? QStringLiteral("BoardModified") : QString();
}

void BoardSetProperties::onDoStuff(ProtocolEvent* event)
{
    const PushFunc push = [](RequestEvent* request, const QJsonObject& object) {
        defaultPushFunc(request, object, eventName(BoardModified));
    };
    // Inside the write's transaction: no other save comes between the comparison and the write.
    const BeforeWriteFunc sameRevision = [](RequestEvent* request, const QJsonObject& object) {
        const QString expected = request->param(RevisionParameter).value.toString();
        // An absent or empty revision skips the comparison and the write goes on. Otherwise the
        // texts must be equal: a request naming "ab12" for a board now at "cd34" is refused with
        // "boardChanged", and so is one for a board that is gone, whose revision is empty.
        if (!expected.isEmpty()
            && BoardRevision::of(request->session(), object.value(QStringLiteral("guid")).toString()) != expected)
            throw Refusal{DispatchResult::ExecError, BoardChangedAnswer, true};
    };
    processSetProperties(event, BoardServer::BoardBundle, push, VerifyAccessFunc(), FallbackAccessFunc(), sameRevision);
}

} // namespace AppServer
