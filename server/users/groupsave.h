#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "GroupSave" of the module "GroupServer": applies the items of "json" in order, all of them
// or none (one transaction). An item is a group object as "GroupLoad" answers it plus
// "action": "add" creates a group of "groupType" (linked to "context"."guid" when given),
// "remove" deletes the group "guid" once the members it lists are all its members, anything
// else updates the group "guid". "members", "access" and "contextAccess" are the complete new
// lists (absent: empty), "name" the new name.
//
// Needs "write_groups" (else AccessDenied without data). Answers "errorInfo": {"success"} and,
// for an update or remove without guid, an add with a guid or without a known "groupType",
// the German "reason". An item also fails when a right name is unknown, a member or context
// guid names no entity, the guid of an update or remove names no live group, "members" or
// "access" is not a list, or a write fails; the message then names the value. A failure
// answers ExecError, keeps nothing and pushes nothing. On success the rights cache is dropped
// and "GroupModified" goes to every subscriber with "guids" (every item's group, new ones
// included, in item order) and "requestUserGuid".
class GroupSave : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        GroupModified = 0,
    };

    GroupSave() = default;

    // "GroupSave".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "GroupModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
