/*
 * Condenses the state of a board into one hash, which BoardSetProperties compares before it
 * writes. The board's own values, then each column with its values and card guids, are put into
 * one JSON document, and the hash is taken over its compact text. Any change to what goes into
 * that document, even a new key, gives every board another revision.
 */
#include "boardrevision.h"

#include "relations/linkstore.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/property.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyids.h"
#include "schema/propertyref.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AppServer {

namespace {

// The values a client writes of a board or a column: its bundle's readable properties that a
// client may write, the columns themselves ("boardColumns") left out.
QList<qint32> writtenProperties(qint32 bundleId)
{
    QList<qint32> ids;
    const PropertyBundle* bundle = PropertyDb::instance()->bundleFromId(bundleId);
    if (!bundle)
        return ids;
    for (const PropertyRef* ref : bundle->propertyRefs()) {
        // A property added to the bundle as readable and client-writable enters the revision by
        // itself. The columns are skipped because of() reads them one by one, together with their
        // cards.
        if ((ref->flags() & PropertyRef::Readable) && ref->isRemoteWritable()
            && ref->property()->id() != PropertyIds::BoardColumns)
            ids.append(ref->property()->id());
    }
    return ids;
}

} // namespace

QString BoardRevision::of(Session* session, const QString& boardGuid)
{
    PropertyAccess board(session, BundleIds::Board, PropertyAccess::Remote);
    // Each step runs only if the one before it succeeded. The empty text matches no revision a
    // save names, as BoardSetProperties compares only non-empty ones.
    if (!board.isValid() || !board.setEntityFromGuid(boardGuid) || !board.setProperties(writtenProperties(BundleIds::Board)))
        return QString();
    // Set up once with the column properties, then pointed at one column after the other in the
    // loop.
    PropertyAccess columnAccess(session, BundleIds::BoardColumn, PropertyAccess::Remote);
    columnAccess.setProperties(writtenProperties(BundleIds::BoardColumn));
    LinkStore store(session);
    QJsonArray columns;
    for (const QString& column : store.getLinks(boardGuid, LinkTypeIds::Child, {EntityTypeIds::BoardColumn})) {
        // A column that cannot be opened keeps its place, with empty values, instead of dropping
        // out of the text.
        const QJsonObject values = columnAccess.setEntityFromGuid(column) ? columnAccess.readObject() : QJsonObject();
        const QStringList cards =
            store.getLinks(column, LinkTypeIds::Related, {EntityTypeIds::Task, EntityTypeIds::Project});
        // Arrays keep their order, so swapping cards a and b turns [a, b] into [b, a] and changes
        // the hash.
        columns.append(QJsonObject{{QStringLiteral("guid"), column},
                                   {QStringLiteral("values"), values},
                                   {QStringLiteral("cards"), QJsonArray::fromStringList(cards)}});
    }
    // Keys of a JSON object are written sorted: the same board gives the same text.
    const QByteArray state = QJsonDocument(QJsonObject{{QStringLiteral("board"), board.readObject()},
                                                       {QStringLiteral("columns"), columns}})
                                 .toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(state, QCryptographicHash::Sha1).toHex());
}

} // namespace AppServer
