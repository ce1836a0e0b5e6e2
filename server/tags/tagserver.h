#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

class DispatchResult;
class RequestEvent;

// The module "TagServer": tags are short names that users attach to tasks, projects and other
// objects. A tag is an entity of type "tag" with one stored property, its name; an object
// carries an ordered list of tags (rows of "field_tag_data", positions in "field_order_data").
// Its functions list tags, read and replace an object's tags and read tag properties; none of
// them sends a push.
class TagServer : public ServerModule
{
    Q_OBJECT

public:
    // The application's entity type and property bundle of tags.
    static constexpr qint32 TagEntityType = EntityTypeIds::Tag;
    static constexpr qint32 TagBundle = BundleIds::Tag;

    // The tag store (tagserversharedfunctionality.h).
    class SharedFunctionality;

    TagServer() = default;

    // "TagServer".
    static QString staticName();

    QString name() const override;
    // TagList, TagLoad, TagSave, TagGetProperties.
    void createFunctions() override;
    // The export and import of tags (tagserialization.h).
    void registerSerializationHandlers() override;

    // The request's "guid" of the object whose tags are read or saved. Throws ExecError when it
    // is absent (the message is then "Missing guid") or empty, and ParameterError when it names
    // no live entity.
    static QString requiredObjectGuid(RequestEvent* request, DispatchResult* result);
};

} // namespace AppServer
