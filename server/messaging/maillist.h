#pragma once

#include "functions/serverfunction.h"

#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class Session;

// "MailList" of the module "MailServer": one page of one of six lists of messages, each row
// {"guid"} plus the requested "properties" of the mail bundle, and "moreData".
//
// Parameters, all required: "srcObjectGuid", "filterString", "sortRole" ("id", "text"
// (case-insensitive), "timestamp"; anything else orders by entity id), "sortAsc",
// "offsetPosition" (0 to 100,000), "offsetCount" (1 or more; above 10,000 it is lowered to
// 10,000) and "listType":
// - "inbound" / "outbound": messages sent to / written by the requester, sorted by sortRole,
//   filtered by the words of "filterString" (SqlQueryFilter::makeFTSMatchString: each word a
//   prefix of a word of the text, a number a word like any other; a filter without words
//   filters nothing);
// - "favorites": the requester's favourite messages, newest first, 1,000 from offsetPosition;
// - "recent": the requester's unread messages, newest first, unpaged and unfiltered;
// - "replies": the message "srcObjectGuid" answers, then the one that answers, and so on, up to
//   the first message or a deleted one;
// - "related": the messages about the object "srcObjectGuid", newest first and paged, each
//   followed by the last answers of its reply tree (answers that have answers are skipped).
// "moreData" is true when the selection gave exactly the (lowered) offsetCount rows, counted
// before unreadable ones are dropped.
//
// A list holds only live messages the requester may read (MailServer::SharedFunctionality::
// readableMails: creator, recipients, readers of an object the message is about; no exception
// for the administrator). The mailbox lists (inbound, outbound, favorites, recent) need
// "srcObjectGuid" to be the requester; replies need a readable message, related a readable
// object.
//
// Codes: 3 for a missing parameter, an unknown listType, offsetCount below 1, or a replies
// source that names no live message; 6 for another user's mailbox, an unreadable source
// message or object; 5 when a statement fails ("Failed to get Mail list" for inbound, outbound
// and favorites). Every failure writes "S MailList FAIL" with a process-wide count. Only reads;
// the whole list is read in one transaction.
class MailList : public ServerFunction
{
    Q_OBJECT

public:
    MailList() = default;

    // "MailList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    enum class ListType { Inbound, Outbound, Favorites, Replies, Recent, Related };

    struct Parameters
    {
        ListType listType = ListType::Inbound;
        QString srcGuid;
        QString filterText;
        // SQL written here from the sort role; empty without a known role.
        QString sortColumn;
        bool sortAsc = true;
        int offsetPosition = 0;
        // Already lowered to the largest page.
        int offsetCount = 0;
    };

    // Throws ParameterError.
    static Parameters readParameters(RequestEvent* request);
    // Throws AccessDenied or ParameterError when the requester may not see the list.
    static void checkSource(Session* session, const QString& requester, const Parameters& parameters);

    // The selections, before the reader check; each throws ExecError when a statement fails.
    static QStringList mailbox(Database* db, const QString& requester, const Parameters& parameters);
    static QStringList favorites(Session* session, const QString& requester, const Parameters& parameters);
    static QStringList replies(Session* session, const QString& source);
    static QStringList recent(Database* db, const QString& requester);
    static QStringList related(Session* session, const Parameters& parameters);
};

} // namespace AppServer
