#pragma once

#include "functions/serverfunction.h"

#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace AppServer {

class Database;
class OrvoSqlQuery;

// "BoardList" of the module "BoardServer": the live boards the requester may read
// (read_context), those the requester wrote to most recently first (by the requester's own
// modification time), boards never written by the requester last.
//
// "archived" (bool, absent: false) picks archived boards instead of the others; the two sets
// never mix. "filterString" keeps the boards whose name has a word starting with each of its
// words; a number is searched as such a word, and query syntax is taken as plain text.
// "parentGuid", "offsetPosition" and "offsetCount" are accepted and ignored: every board of
// every parent is listed. Answers OK with "objects", one map per board with "guid" and the
// board properties named by "properties" (string list). ExecError when the listing failed.
class BoardList : public ServerFunction
{
    Q_OBJECT

public:
    BoardList() = default;

    // "BoardList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The guids of boards and their entity ids, in the same order, and when the list statement
    // read the answer's values itself, the answer's object of each board (otherwise empty).
    struct Listed
    {
        QStringList guids;
        QVector<qint32> entityIds;
        QVariantList objects;
    };

    // The live boards of the archive state matching matchString (empty: all) that are no
    // other user's private objects, most recently written by userId first. With ownProperties
    // (only "name" and "color", see ownValuesCover) the same statement reads those values and
    // fills objects, as the bundle's property read would answer them; a stored value that the
    // property read would convert otherwise leaves objects empty.
    static Listed listBoards(Database* db, qint32 userId, bool archived, const QString& matchString,
                             const QStringList& ownProperties);
    // Appends the answer object of row (the last guid of listed) to listed->objects; false, and
    // nothing appended, for a name that is not stored as text.
    static bool appendOwnValues(Listed* listed, const OrvoSqlQuery& row, bool withName, bool withColor);
    // The entries of listed whose guids are kept (a subsequence of listed.guids).
    static Listed keptOf(const Listed& listed, const QStringList& kept);
};

} // namespace AppServer
