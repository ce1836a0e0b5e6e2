#pragma once

#include "access/groupsemantics.h"
#include "access/groupstore.h"
#include "functions/servermodule.h"

#include <QString>

namespace AppServer {

// The module "GroupServer": clients list groups with their members and rights ("GroupLoad")
// and change them ("GroupSave", announced as "GroupModified"). A group is an entity of type
// group with one group type (GroupSemantics), an optional name, members (links of type
// "group" from the group to each member) and rights (the access rights store).
class GroupServer : public ServerModule
{
    Q_OBJECT

public:
    // The group types (access/groupsemantics.h).
    using GroupSemantics = AppServer::GroupSemantics;
    // The group store (access/groupstore.h).
    using SharedFunctionality = GroupStore;

    // "GroupServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
};

} // namespace AppServer
