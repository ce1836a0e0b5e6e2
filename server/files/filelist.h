#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "FileList" of the module "FileServer": the live files attached to "srcObjGuid" and to every
// object below it through child links, each once, in ascending entity id. "context" keeps one
// context, "filterString" the files with a name word beginning with each of its words;
// "properties" names what each object of "objects" carries. Needs read_context on the source;
// files whose owner the requester may not read (another user's private object, a deleted one,
// a context out of reach) are left out. ParameterError without "srcObjGuid", AccessDenied
// when the source is out of reach.
class FileList : public ServerFunction
{
    Q_OBJECT

public:

    FileList();
    ~FileList() override;

    // "FileList".
    static QString staticSignature();
    QString signature() const override;
    // No pushes: a null text for every id.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
