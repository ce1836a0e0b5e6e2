#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TagSave" of the module "TagServer": "guid" (an object) and "tags" (a list of maps with
// "guid" and/or "name") in; makes them the object's tags in one transaction
// (TagServer::SharedFunctionality::saveTags). An absent "tags" saves the empty list, which
// detaches every tag of the object. Answers OK without data.
//
// Refusals, each with nothing changed:
//   ExecError: "guid" absent (message "Missing guid") or empty; a failing step of the save
//     (its text as the message; the transaction is rolled back).
//   ParameterError: "guid" names no live entity; "tags" is no list, holds more than MaxTags
//     elements or an element that is no map; an element's "guid" names no live tag.
//   AccessDenied: the requester lacks the write right of the object's type or write_context
//     on the object; a name needs a new tag and the requester lacks "write_tags".
class TagSave : public ServerFunction
{
    Q_OBJECT

public:
    // Elements of "tags" at most.
    static constexpr int MaxTags = 10000;

    TagSave() = default;

    // "TagSave".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
