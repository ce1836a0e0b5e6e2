#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TagList" of the module "TagServer": tags by one of three selections, each answered as
// "objects", one map per tag with "guid" and the properties of the tag bundle that the
// request's "properties" names (none when absent).
//   "tagName" present (also empty): every live tag of exactly that name, ordered by name.
//   else "filter" with at least one word: the live tags of which each word begins a word of
//     the name (SqlQueryFilter::makeFTSMatchString: the text is plain words, never query
//     syntax, and a number is searched as a word of the name), without limit.
//   else: the requester's recently saved tags, at most RecentLimit; tags the requester never
//     saved fill the list up after them.
// The last two order by the requester's private modification time, newest first, and equal
// times by entity id. No rights are checked: tags are visible to everyone who may log in.
// ExecError when the query fails.
class TagList : public ServerFunction
{
    Q_OBJECT

public:
    // Rows of the recent list.
    static constexpr int RecentLimit = 100;

    TagList() = default;

    // "TagList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
