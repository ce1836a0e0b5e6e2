#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class PropertyBundle;

// "GenericGetProperties" of the module "GenericServer": the properties named by "properties"
// of the objects named by "guids", whatever their entity types. Answers OK with "objects", a
// flat list of maps grouped by ascending entity type id, each group in request order (a guid
// asked twice comes twice); each map holds the properties that read a value plus "guid" as
// sent. Left out: guids the requester may not read (read_context, see
// AccessValidator::contextAccessFilter: also unknown, deleted and others' private objects),
// types without a property bundle, and objects that read as empty (so without "properties"
// the list is empty). Publish records come only to their creator and the administrator, and
// never with "publishedContent". An empty or absent "guids" answers OK without any data.
class GenericGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    GenericGetProperties() = default;

    // "GenericGetProperties".
    static QString staticSignature();
    QString signature() const override;

    // Of names, those of properties the bundle holds, in order. Requests for objects of mixed
    // types name properties of every type; selecting only these keeps the others out of the
    // property log.
    static QStringList namesHeldBy(const PropertyBundle& bundle, const QStringList& names);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
