#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserList" of the module "UserServer": a page of the users that are not deleted, open to
// every user who may log in (the client's user pickers list everyone); no right is asked and
// no context filter applies.
//
// "filterString" matches login, first and last name as word prefixes (a text that is a whole
// number filters nothing: users have no display ids); "offsetPosition" (0..100000) and
// "offsetCount" (0..10000; absent or 0 answers no users); "optionFindArchived" true lists the
// archived users only, else only those not archived; "sortRole" "name" or "synopsis" (login),
// "firstname" or "lastname" orders case-insensitively by that field, ascending when "sortAsc"
// (users without the field first), any unknown role keeps the database's order.
// "properties" names the user properties read into each object.
//
// Answers "objects": [{"guid", the requested properties}]. ParameterError for a sort role that
// users do not have ("displayId", "status", "priority", "lastModifiedTime", "dueDate");
// ExecError when the statement failed.
class UserList : public ServerFunction
{
    Q_OBJECT

public:
    UserList() = default;

    // "UserList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
