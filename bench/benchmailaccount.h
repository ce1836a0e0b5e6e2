#pragma once

// The account of the message benchmarks: 100 users "user00" to "user99", each of whom may log
// in with password(), and 30,000 messages written as rows the way the message store keeps them
// (entity, text, a read row and a "notification" link per recipient), in three series
// interleaved in time, one second apart; every other message of each series carries the word
// filterWord():
// - a conversation of 10,000 messages between user00 and user01, in turns;
// - 10,000 messages from user03 to user02;
// - 10,000 messages between user04 and each of the 99 other users, about 100 per partner, in
//   turns.
// The server side and the client side measure the same account, so their figures compare.
// For benchmarks that add the tests' folder to their include path. Header-only.

#include "support/accountusers.h"
#include "support/bulkfield.h"
#include "support/sqlrows.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "foundation/datetimeutils.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUuid>

class BenchMailAccount
{
public:
    static constexpr int UserCount = 100;
    static constexpr int SeriesLength = 10000;
    static constexpr int SeriesCount = 3;

    // The users' parts, by index into users.
    enum Role {
        ConvoMe = 0,
        ConvoPartner = 1,
        InboxOwner = 2,
        InboxSender = 3,
        ConvoOwner = 4,
        Writer = 5,
        FirstReceiver = 6,
    };

    enum Series { Conversation = 0, Inbox = 1, ManyPartners = 2 };

    using EndsOfMessage = QPair<int, int> (*)(int);

    static QString password() { return QStringLiteral("bench-secret"); }
    static QString filterWord() { return QStringLiteral("budget"); }
    static QString userName(int index) { return QStringLiteral("user%1").arg(index, 2, 10, QLatin1Char('0')); }

    // Creator and recipient (indexes into users) of the i-th message of a series.
    static QPair<int, int> endsOf(Series series, int i)
    {
        const bool turn = i % 2 == 0;
        switch (series) {
        case Conversation:
            return turn ? qMakePair(int(ConvoMe), int(ConvoPartner)) : qMakePair(int(ConvoPartner), int(ConvoMe));
        case Inbox:
            return {InboxSender, InboxOwner};
        case ManyPartners: {
            // Every user but the owner in turn; 99 is odd, so each partner both sends and receives.
            const int partner = i % (UserCount - 1) < ConvoOwner ? i % (UserCount - 1) : i % (UserCount - 1) + 1;
            return turn ? qMakePair(int(ConvoOwner), partner) : qMakePair(partner, int(ConvoOwner));
        }
        }
        return {};
    }

    // Creator and recipient of message n of the account: the three series interleaved.
    static QPair<int, int> seriesEnds(int n) { return endsOf(Series(n % SeriesCount), n / SeriesCount); }

    // Creator and recipient of message n of a conversation grown beyond the account: the
    // conversation alone.
    static QPair<int, int> conversationEnds(int n) { return endsOf(Conversation, n); }

    // The users, their database ids and the vocabulary's ids, then the 30,000 messages; false
    // when a step failed.
    bool prepare(AppServer::Database* db)
    {
        using namespace AppServer;
        for (int i = 0; i < UserCount; ++i) {
            const QString guid = AccountUsers::createUser(db, userName(i), password());
            if (guid.isEmpty())
                return false;
            users.append(guid);
            userIds.append(DbEntityCache::instance()->entityIdFromGuid(guid, db));
        }
        mailType = DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Mail, db);
        userType = DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db);
        notifyOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Notification, db);
        relatedOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Related, db);
        return mailType != 0 && userType != 0 && notifyOption != 0 && relatedOption != 0
               && writeMessages(db, 0, SeriesCount * SeriesLength, seriesEnds);
    }

    // Messages first..last-1, one second apart, into a plan table, and from there into the
    // message tables with one statement each, as the message store would have written them;
    // endsOfMessage names each one's creator and recipient.
    bool writeMessages(AppServer::Database* db, int first, int last, EndsOfMessage endsOfMessage) const
    {
        using namespace AppServer;
        if (!SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bulk_mail (n INTEGER PRIMARY KEY, guid TEXT,"
                                             " creator INTEGER, recipient INTEGER, created TEXT, text TEXT)")))
            return false;
        SqlTransaction transaction(db);
        {
            OrvoSqlQuery plan(db);
            if (!transaction.isActive()
                || !plan.prepare(QStringLiteral("INSERT INTO bulk_mail VALUES (?, ?, ?, ?, ?, ?)")))
                return false;
            const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
            for (int n = first; n < last; ++n) {
                const QPair<int, int> ends = endsOfMessage(n);
                plan.addBindValue(n);
                plan.addBindValue(QUuid::createUuid().toString());
                plan.addBindValue(userIds.at(ends.first));
                plan.addBindValue(userIds.at(ends.second));
                plan.addBindValue(utcDateTimeToString(start.addSecs(n)));
                plan.addBindValue(QStringLiteral("Message %1: the notes on the %2 are in the shared folder.")
                                      .arg(n)
                                      .arg((n / SeriesCount) % 2 ? filterWord() : QStringLiteral("schedule")));
                if (!plan.exec())
                    return false;
            }
        }
        // CROSS JOIN keeps the plan outside, each message found through the guid index.
        const QString fromPlan = QStringLiteral(" FROM bulk_mail AS b CROSS JOIN entity_data AS e ON e.guid = b.guid");
        const bool written =
            SqlRows::run(db,
                         QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                        " SELECT ?, creator, created, guid, 0 FROM bulk_mail ORDER BY n"),
                         {mailType})
            && writeFieldInBulk(db, QStringLiteral("explanation"), "SELECT e.entity_id, b.text" + fromPlan)
            && SqlRows::run(db, "INSERT INTO field_mail_read (mail_id, field_value, user_id)"
                                " SELECT e.entity_id, 0, b.recipient" + fromPlan)
            && SqlRows::run(db,
                            "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                            " field_context_id) SELECT e.entity_id, b.recipient, ?, 0" + fromPlan,
                            {notifyOption});
        return written && transaction.commit() && SqlRows::run(db, QStringLiteral("DROP TABLE bulk_mail"));
    }

    QStringList users;
    // Database ids of users, in the same order.
    QList<qint32> userIds;
    qint32 mailType = 0;
    qint32 userType = 0;
    qint32 notifyOption = 0;
    qint32 relatedOption = 0;
};
