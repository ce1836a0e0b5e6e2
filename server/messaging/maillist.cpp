/*
 * Answers a request for one of six message lists in stages: the parameters are read into a checked
 * struct, the source guid is tested against the requester, a selection yields guids, and these
 * become rows with properties. Mailbox and recent run the SQL held here; favorites, replies and
 * related go through the link store, and their guids pass the reader check afterwards. The stages
 * report failure by throwing a response code, which onDoStuff turns into the answer. The source
 * check must stay ahead of the selections, since replies and related take the source guid as
 * given.
 */
#include "maillist.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
#include "links/linkserver.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/dispatchresult.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/session.h"

#include <QDebug>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QVector>

#include <atomic>

namespace AppServer {

// Named rather than anonymous, and opened only inside the functions below: the server is built
// in unity batches, where the helpers of several files meet.
namespace MailListDetail {

using MailStore = MailServer::SharedFunctionality;

// The favourites list is not paged by the request's page size.
constexpr int FavoritesPage = 1000;
// Children listed per message while descending a reply tree.
constexpr int AnswersPerMessage = 1000;

const QString ListFailed = QStringLiteral("Failed to get Mail list");

// Numbers the failure lines of all sessions.
std::atomic<int> failureCounter{1};

// Inbound and outbound share one statement; they differ in $selection. Every value from the
// request is bound; the tokens are fragments written below.
const QString MailboxSql = QStringLiteral(
    "SELECT entity_data.guid $sortValue FROM entity_data $textJoin "
    "WHERE entity_data.entity_type = :mailType AND entity_data.deleted = 0 AND $selection $filter "
    "ORDER BY $orderBy LIMIT :limit OFFSET :offset");
// A subquery instead of a join: a message gives one row however many link rows match, so LIMIT and
// OFFSET count messages.
const QString InboundSelection = QStringLiteral(
    "entity_data.entity_id IN (SELECT field_relative_data.entity_id FROM field_relative_data "
    "WHERE field_relative_data.field_option_id = :notifyOption AND field_relative_data.field_value_id = :userId)");
const QString OutboundSelection = QStringLiteral("entity_data.creator = :userId");
const QString TextFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT field_explanation_fts.entity_id FROM field_explanation_fts "
    "WHERE field_explanation_fts.field_value MATCH :match)");
// A left join, so that sorting by text keeps messages that have no text row.
const QString TextJoin = QStringLiteral(
    "LEFT JOIN field_explanation_data ON field_explanation_data.entity_id = entity_data.entity_id");
const QString TextColumn = QStringLiteral("field_explanation_data.field_value");

// The inner join on the requester's read row means that a message without such a row is not
// listed; a value of 0 there marks it unread. GROUP BY folds repeated link rows into one row per
// message.
const QString RecentSql = QStringLiteral(
    "SELECT entity_data.guid FROM entity_data "
    "JOIN field_relative_data ON field_relative_data.entity_id = entity_data.entity_id "
    "JOIN field_mail_read ON field_mail_read.mail_id = entity_data.entity_id AND field_mail_read.user_id = :userId "
    "WHERE field_relative_data.field_value_id = :userId AND field_relative_data.field_option_id = :notifyOption "
    "AND entity_data.entity_type = :mailType AND entity_data.deleted = 0 AND field_mail_read.field_value = 0 "
    "GROUP BY entity_data.entity_id ORDER BY entity_data.creationdate DESC, entity_data.entity_id DESC");

qint32 mailTypeId(Database* db)
{
    return DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Mail, db);
}

qint32 notificationOption(Database* db)
{
    return DbRelationCache::instance()->dbIdFromType(MailStore::NotificationLink, db);
}

// Tells an absent parameter from an empty one: an empty "filterString" counts as present.
bool isMissing(RequestEvent* request, const QString& name)
{
    return !request->param(name).value.isValid();
}

// The result is put into the statement as SQL text, where no value can be bound. It must therefore
// stay one of these fixed column names and never carry the request's own text; an unknown role
// gives an empty string, and the list is then ordered by entity id.
QString sortColumnOf(const QString& sortRole)
{
    if (sortRole == QLatin1String("id"))
        return QStringLiteral("entity_data.entity_id");
    if (sortRole == QLatin1String("text"))
        return TextColumn;
    if (sortRole == QLatin1String("timestamp"))
        return QStringLiteral("entity_data.creationdate");
    return QString();
}

// Reads column 0, so a statement passed here has to select the guid first; the mailbox's sort
// value comes second and is ignored. No rows give an empty list, not an error.
QStringList guidsOf(OrvoSqlQuery& query)
{
    QStringList guids;
    while (query.next())
        guids.append(query.value(0).toString());
    return guids;
}

// The linked guids of an enumeration; ExecError when it failed.
QStringList linkedGuids(LinkServer::SharedFunctionality& store,
                        const LinkServer::SharedFunctionality::EnumerateLinksParameters& parameters)
{
    const QJsonObject listing = store.enumerateLinks(parameters);
    // A listing without a "success" entry reads as false and is treated as failed too.
    if (!listing.value(QStringLiteral("success")).toBool())
        throw DispatchResult::ExecError;
    return LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listing);
}

} // namespace MailListDetail

QString MailList::staticSignature()
{
    return QStringLiteral("MailList");
}

QString MailList::signature() const
{
    return staticSignature();
}

// Runs the stages in order and collects their thrown codes in one place, so the helpers need no
// access to the result. Whichever way the try block ends, sigDone is emitted once with the
// response code set.
void MailList::onDoStuff(ProtocolEvent* event)
{
    using namespace MailListDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // The lists whose failure is explained to the client.
    bool namedFailure = false;
    try {
        const Parameters parameters = readParameters(request);
        namedFailure = parameters.listType == ListType::Inbound || parameters.listType == ListType::Outbound
                       || parameters.listType == ListType::Favorites;
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        const QString requester = AccessValidator::requestUserGuid(event);
        if (!db || requester.isEmpty())
            throw DispatchResult::ExecError;

        // Lives until the end of the try block, so the source check, the selection, the reader
        // check and the property reads all run inside it.
        ReadonlySqlTransaction transaction(db);
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        checkSource(session, requester, parameters);

        QStringList guids;
        switch (parameters.listType) {
        case ListType::Inbound:
        case ListType::Outbound:
            guids = mailbox(db, requester, parameters);
            break;
        case ListType::Favorites:
            guids = favorites(session, requester, parameters);
            break;
        case ListType::Replies:
            guids = replies(session, parameters.srcGuid);
            break;
        case ListType::Recent:
            guids = recent(db, requester);
            break;
        case ListType::Related:
            guids = related(session, parameters);
            break;
        }
        // Must be computed before the reader check shortens the list: 20 guids for an offsetCount
        // of 20 give true even if 3 are then dropped and 17 remain. A last page that happens to be
        // exactly full also gives true.
        const bool moreData = guids.size() == parameters.offsetCount;
        // The mailbox lists select only messages the requester wrote or received.
        if (parameters.listType == ListType::Favorites || parameters.listType == ListType::Replies
            || parameters.listType == ListType::Related)
            guids = MailStore(session).readableMails(requester, guids);

        const QJsonArray objects = finalizeObjectArrayWithProperties(request, guids, MailStore::MailBundleId);
        result->createData(QStringLiteral("objects")).setValue(objects.toVariantList());
        result->createData(QStringLiteral("moreData")).setValue(moreData);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        // Counts refusals such as ParameterError as well as failed statements. fetch_add returns
        // the old value, so the first line carries 1, and sessions failing at the same moment get
        // different numbers.
        qDebug() << "S MailList FAIL" << failureCounter.fetch_add(1);
        if (code == DispatchResult::ExecError && namedFailure)
            result->message = ListFailed;
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

// Turns the loose request values into the struct the selections rely on: a known list type, an
// offset within bounds and a page size of at least 1. Wrong types and missing values are refused,
// while values that are merely too large are lowered.
MailList::Parameters MailList::readParameters(RequestEvent* request)
{
    using namespace MailListDetail;
    static const QStringList required{
        QStringLiteral("srcObjectGuid"), QStringLiteral("filterString"),   QStringLiteral("sortRole"),
        QStringLiteral("sortAsc"),       QStringLiteral("offsetPosition"), QStringLiteral("offsetCount"),
        QStringLiteral("listType"),
    };
    // All seven are demanded whatever the list type, so a "recent" request must send a sort role
    // and offsets although its selection uses neither.
    for (const QString& name : required) {
        if (isMissing(request, name))
            throw DispatchResult::ParameterError;
    }
    static const QMap<QString, ListType> listTypes{
        {QStringLiteral("inbound"), ListType::Inbound}, {QStringLiteral("outbound"), ListType::Outbound},
        {QStringLiteral("favorites"), ListType::Favorites}, {QStringLiteral("replies"), ListType::Replies},
        {QStringLiteral("recent"), ListType::Recent},   {QStringLiteral("related"), ListType::Related},
    };
    const QString listType = request->param(QStringLiteral("listType")).value.toString();
    if (!listTypes.contains(listType))
        throw DispatchResult::ParameterError;
    // Text that is not a number converts to 0 and is refused by the same test as a real 0.
    const int offsetCount = request->param(QStringLiteral("offsetCount")).value.toInt();
    if (offsetCount < 1)
        throw DispatchResult::ParameterError;

    Parameters parameters;
    parameters.listType = listTypes.value(listType);
    parameters.srcGuid = request->param(QStringLiteral("srcObjectGuid")).value.toString();
    parameters.filterText = request->param(QStringLiteral("filterString")).value.toString();
    parameters.sortColumn = sortColumnOf(request->param(QStringLiteral("sortRole")).value.toString());
    parameters.sortAsc = request->param(QStringLiteral("sortAsc")).value.toBool();
    // An offset out of range is moved to the nearest bound instead of being refused: -5 reads from
    // 0.
    parameters.offsetPosition = qBound(0, request->param(QStringLiteral("offsetPosition")).value.toInt(),
                                       Utility::SqlQueryFilter::MaxOffsetPosition);
    // A request for 50,000 rows becomes 10,000, and "moreData" is compared with the lowered
    // number.
    parameters.offsetCount = qMin(offsetCount, Utility::SqlQueryFilter::MaxOffsetCount);
    return parameters;
}

// Returning means the list may be read; refusal is a throw. The switch has no default, so a new
// list type needs its own case here, or it would pass unchecked.
void MailList::checkSource(Session* session, const QString& requester, const Parameters& parameters)
{
    using namespace MailListDetail;
    switch (parameters.listType) {
    case ListType::Inbound:
    case ListType::Outbound:
    case ListType::Favorites:
    case ListType::Recent:
        if (parameters.srcGuid != requester)
            throw DispatchResult::AccessDenied;
        return;
    case ListType::Replies: {
        const MailStore store(session);
        // Tested before the reader check, so that a deleted or unknown message answers
        // ParameterError and not AccessDenied.
        if (!store.isLiveMail(parameters.srcGuid))
            throw DispatchResult::ParameterError;
        if (!store.mayReadMail(requester, parameters.srcGuid))
            throw DispatchResult::AccessDenied;
        return;
    }
    case ListType::Related:
        // read_context, with the store's stricter rules for notes and messages as the object.
        if (!MailStore(session).mayReadObject(requester, parameters.srcGuid))
            throw DispatchResult::AccessDenied;
        return;
    }
}

// Builds the inbound or outbound statement from the fixed fragments above, then binds the
// request's values. No reader check follows, so the selection itself has to keep the list to the
// requester's own messages.
QStringList MailList::mailbox(Database* db, const QString& requester, const Parameters& parameters)
{
    using namespace MailListDetail;
    const QString match = Utility::SqlQueryFilter::makeFTSMatchString(parameters.filterText);
    const QString direction = parameters.sortAsc ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // Holds the optional parts: "filter" is set with search words, "sortValue" with a known sort
    // role, and "textJoin" when sorting by text.
    QMap<QString, QString> tokens;
    tokens.insert(QStringLiteral("selection"),
                  parameters.listType == ListType::Inbound ? InboundSelection : OutboundSelection);
    if (!match.isEmpty())
        tokens.insert(QStringLiteral("filter"), TextFilter);
    // The entity id breaks ties, so that pages of equal sort values neither overlap nor skip.
    QString orderBy = QStringLiteral("entity_data.entity_id %1").arg(direction);
    // Sorting by text ascending selects ", field_explanation_data.field_value AS v" and orders by
    // "v COLLATE NOCASE ASC, entity_data.entity_id ASC". An unknown role descending leaves just
    // "entity_data.entity_id DESC".
    if (!parameters.sortColumn.isEmpty()) {
        tokens.insert(QStringLiteral("sortValue"), QStringLiteral(", %1 AS v").arg(parameters.sortColumn));
        orderBy.prepend(QStringLiteral("v COLLATE NOCASE %1, ").arg(direction));
        if (parameters.sortColumn == TextColumn)
            tokens.insert(QStringLiteral("textJoin"), TextJoin);
    }
    tokens.insert(QStringLiteral("orderBy"), orderBy);

    OrvoSqlQuery query(db);
    if (!query.prepare(MailboxSql, tokens))
        throw DispatchResult::ExecError;
    query.bindValue(QStringLiteral(":mailType"), mailTypeId(db));
    query.bindValue(QStringLiteral(":userId"), DbEntityCache::instance()->entityIdFromGuid(requester, db));
    // Bound for inbound alone, because the outbound selection has no such placeholder; ":match"
    // likewise exists only when the text filter was inserted.
    if (parameters.listType == ListType::Inbound)
        query.bindValue(QStringLiteral(":notifyOption"), notificationOption(db));
    if (!match.isEmpty())
        query.bindValue(QStringLiteral(":match"), match);
    query.bindValue(QStringLiteral(":limit"), parameters.offsetCount);
    query.bindValue(QStringLiteral(":offset"), parameters.offsetPosition);
    if (!query.exec())
        throw DispatchResult::ExecError;
    return guidsOf(query);
}

// Takes nothing but offsetPosition from the request's parameters; the filter, the sort role and
// the page size have no effect here.
QStringList MailList::favorites(Session* session, const QString& requester, const Parameters& parameters)
{
    using namespace MailListDetail;
    LinkServer::SharedFunctionality::EnumerateLinksParameters favorite;
    favorite.linkType = LinkTypeIds::Favorite;
    favorite.filterEntityType = EntityTypeIds::Mail;
    favorite.srcGuid = requester;
    favorite.sortColumn = QStringLiteral("entity_data.creationdate");
    favorite.sortAscending = false;
    favorite.offsetPosition = parameters.offsetPosition;
    favorite.offsetCount = FavoritesPage;
    LinkServer::SharedFunctionality store(session);
    return linkedGuids(store, favorite);
}

// Climbs from the source to the message it answers, one step per lookup. If C answers B and B
// answers A, the source C gives B, A; the source itself is not part of the list. A lookup that
// fails on the way throws, so no partial chain is returned.
QStringList MailList::replies(Session* session, const QString& source)
{
    using namespace MailListDetail;
    LinkServer::SharedFunctionality store(session);
    LinkServer::SharedFunctionality::EnumerateLinksParameters parent;
    parent.linkType = LinkTypeIds::Parent;
    parent.filterEntityType = EntityTypeIds::Mail;
    parent.sortColumn = QStringLiteral("entity_data.creationdate");
    parent.sortAscending = false;
    // One parent per step is enough; should a message have several, the sort order picks the
    // newest.
    parent.offsetCount = 1;
    QStringList chain;
    // The store refuses links that close a cycle; old data may hold one all the same.
    QSet<QString> visited{source};
    QString current = source;
    while (!current.isEmpty()) {
        parent.srcGuid = current;
        const QStringList found = linkedGuids(store, parent);
        // An empty string ends the loop, both at the top of the chain and on a repeat. If A and B
        // answer each other, the source A gives B, then finds A already visited and stops.
        current = found.isEmpty() || visited.contains(found.first()) ? QString() : found.first();
        if (!current.isEmpty()) {
            visited.insert(current);
            chain.append(current);
        }
    }
    return chain;
}

// Takes no parameters from the request, because the statement fixes both order and filter and has
// no limit.
QStringList MailList::recent(Database* db, const QString& requester)
{
    using namespace MailListDetail;
    OrvoSqlQuery query(db);
    query.prepare(RecentSql);
    query.bindValue(QStringLiteral(":userId"), DbEntityCache::instance()->entityIdFromGuid(requester, db));
    query.bindValue(QStringLiteral(":notifyOption"), notificationOption(db));
    query.bindValue(QStringLiteral(":mailType"), mailTypeId(db));
    if (!query.exec())
        throw DispatchResult::ExecError;
    return guidsOf(query);
}

// Pages through the messages about the object, then replaces the middle of each reply tree with
// its ends. If root R has the answers A and B, and A has the answer A1, the list is R, A1, B: A is
// left out because it was answered itself.
QStringList MailList::related(Session* session, const Parameters& parameters)
{
    using namespace MailListDetail;
    LinkServer::SharedFunctionality store(session);
    LinkServer::SharedFunctionality::EnumerateLinksParameters about;
    about.linkType = LinkTypeIds::Related;
    about.filterEntityType = EntityTypeIds::Mail;
    about.srcGuid = parameters.srcGuid;
    about.sortColumn = QStringLiteral("entity_data.creationdate");
    about.sortAscending = false;
    about.offsetPosition = parameters.offsetPosition;
    // Limits the roots, not the result: the answers found below them are added on top, so the list
    // can be longer than this.
    about.offsetCount = parameters.offsetCount;
    const QStringList roots = linkedGuids(store, about);

    LinkServer::SharedFunctionality::EnumerateLinksParameters answers;
    answers.linkType = LinkTypeIds::Child;
    answers.filterEntityType = EntityTypeIds::Mail;
    answers.sortColumn = QStringLiteral("entity_data.entity_id");
    answers.offsetCount = AnswersPerMessage;
    // Changes the shared parameters on each call; nothing but the source guid differs between two
    // lookups.
    const auto answersTo = [&store, &answers](const QString& guid) {
        answers.srcGuid = guid;
        // An answer list that cannot be read counts as none: the message is then shown itself.
        return LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(store.enumerateLinks(answers));
    };

    QStringList list;
    // Kept apart from the descended set because the two can differ: an answered answer is
    // descended but not listed, and is still added if it later turns up as a root. A message
    // already listed as an answer is not repeated when it comes up as a root.
    QSet<QString> listed;
    // Each message is descended once, which also ends cycles in old data.
    QSet<QString> descended;
    for (const QString& root : roots) {
        if (!listed.contains(root)) {
            listed.insert(root);
            list.append(root);
        }
        // Depth first, answers in their listed order: the stack holds them reversed.
        QVector<QString> stack{root};
        while (!stack.isEmpty()) {
            const QString message = stack.takeLast();
            // Needed on taking out as well as on pushing: two messages can share an answer, which
            // then sits in the stack twice before its first visit.
            if (descended.contains(message))
                continue;
            descended.insert(message);
            const QStringList children = answersTo(message);
            // The end of a branch. A root without answers also arrives here, but was listed before
            // the descent and is not added again.
            if (children.isEmpty()) {
                if (!listed.contains(message)) {
                    listed.insert(message);
                    list.append(message);
                }
                continue;
            }
            // With the children A1, A2 the stack receives A2, then A1, so takeLast gives A1 and
            // its whole subtree is finished before A2.
            for (auto it = children.crbegin(); it != children.crend(); ++it) {
                if (!descended.contains(*it))
                    stack.append(*it);
            }
        }
    }
    return list;
}

} // namespace AppServer
