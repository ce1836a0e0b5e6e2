/*
 * Carries tags into and out of serialised documents, one entity at a time. Export and import share
 * one rule for which properties are selected. Import finds the tag by name or creates it, then
 * writes the selected properties, all under a savepoint. Its failed checks throw a local code that
 * is caught in the same function, so the caller sees only an empty guid.
 */
#include "tagserialization.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "tags/tagserver.h"

#include <QDebug>
#include <QSet>

namespace AppServer {

namespace {

const QString& tagNameProperty()
{
    static const QString name = QStringLiteral("name");
    return name;
}

QSet<QString> selectedTagProperties(const SerialDocument::PropertySelection& selection)
{
    // An empty set stands for no choice and yields the name alone. A non-empty selection replaces
    // this default instead of adding to it, so it has to list the name itself if the name is
    // wanted.
    static const QSet<QString> defaults{tagNameProperty()};
    const QSet<QString> selected = selection.value(TagServer::TagEntityType);
    return selected.isEmpty() ? defaults : selected;
}

} // namespace

QJsonObject exportTagEntity(SerialDocument* document, const QString& guid,
                            const SerialDocument::PropertySelection& selection)
{
    QJsonObject object;
    PropertyAccess access(document->session(), TagServer::TagBundle, guid, PropertyAccess::Local);
    if (access.entityId() > 0)
        Serializer::exportProperties(selectedTagProperties(selection), object, access);
    return object;
}

QString importTagEntity(SerialDocument* document, const QJsonObject& object,
                        const SerialDocument::PropertySelection& selection,
                        const SerialDocument::ModifyInstructions& instructions)
{
    Q_UNUSED(instructions)
    enum ErrorCodes {
        // These numbers are logged as they stand, so renumbering them changes what a logged
        // errorCode means.
        NewTagNotAllowed = 0,
        NoName = 1,
        NameNotSelected = 2,
        TagNotCreated = 3,
        NameLost = 4,
    };
    Session* session = document->session();
    Database* db = databaseOf(session);
    if (!db)
        return QString();
    const QSet<QString> names = selectedTagProperties(selection);
    // A return without the commit gives up everything written since this point, so a newly created
    // entity does not stay behind without its name.
    SqlSavepoint savepoint(db);
    if (!savepoint.isActive())
        return QString();
    try {
        // Only selected properties are imported, so without the name in the selection a new tag
        // would never receive one.
        if (!names.contains(tagNameProperty()))
            throw NameNotSelected;
        const QString name = object.value(tagNameProperty()).toString();
        if (name.isEmpty())
            throw NoName;
        QString guid;
        {
            Utility::SqlUtil util(session);
            guid = util.guidFromName(name, TagServer::TagEntityType);
            if (guid.isEmpty()) {
                if (!AccessValidator::instance()->validateAccess(session->userGuid(), AccessTypeIds::WriteTags, db))
                    throw NewTagNotAllowed;
                guid = util.createEntity(session, TagServer::TagEntityType);
                if (guid.isEmpty())
                    throw TagNotCreated;
            }
        }
        PropertyAccess access(session, TagServer::TagBundle, guid, PropertyAccess::Local);
        Serializer::importProperties(names, object, access);
        // The import call reports nothing that is checked here, so the stored name is read back to
        // notice a write that left the tag nameless.
        if (access.readValue(tagNameProperty()).toString().isEmpty())
            throw NameLost;
        // A failed commit logs no errorCode, unlike the checks above; the caller gets the same
        // empty guid.
        if (!savepoint.commit())
            return QString();
        return guid;
    } catch (ErrorCodes errorCode) {
        qDebug() << Q_FUNC_INFO << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace AppServer
