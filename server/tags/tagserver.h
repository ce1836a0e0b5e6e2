#pragma once

#include "protocol/servermodule.h"

#include <QString>

namespace AppServer {

// The module "TagServer": tags are short names that users attach to tasks, projects and other
// objects. A tag is an entity of type "tag" with one stored property, its name; an object
// carries an ordered list of tags (rows of "field_tag_data", positions in "field_order_data").
class TagServer : public ServerModule
{
    Q_OBJECT

public:
    // The tag store (tagserversharedfunctionality.h).
    class SharedFunctionality;

    TagServer() = default;

    // "TagServer".
    static QString staticName();

    QString name() const override;
    // The request functions come with the client side of the module; none yet.
    void createFunctions() override;
};

} // namespace AppServer
