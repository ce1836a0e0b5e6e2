/*
 * Writes users into a document as references and resolves such references on import. Both
 * directions share selectedProperties, so they agree on the default fields. Export reads through
 * the document's cache; import looks up the user by login name, writes the remaining properties if
 * the importer may, and returns the guid. A savepoint encloses the import's writes, and an empty
 * text tells the caller that nothing was resolved.
 */
#include "userserialization.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"

#include <QDebug>
#include <QSet>

namespace AppServer {

namespace {

constexpr qint32 UserBundle = 1;

const QString& usernameProperty()
{
    static const QString name = QStringLiteral("username");
    return name;
}

// An absent and an empty selection are treated alike, as the defaults. The set is returned by
// value, so the import can take names out of its own copy.
QSet<QString> selectedProperties(const SerialDocument::PropertySelection& selection)
{
    static const QSet<QString> defaults{usernameProperty(), QStringLiteral("firstname"), QStringLiteral("lastname")};
    const QSet<QString> selected = selection.value(EntityTypeIds::User);
    return selected.isEmpty() ? defaults : selected;
}

// A document names people by login name; whether the importer may also change them is the
// question that "UserSetProperties" asks: the own user, or the right to write users.
bool mayWriteUser(Session* session, const QString& userGuid)
{
    const QString importer = session->userGuid();
    // Without this test an empty importer would go on to the comparison and the rights check
    // below.
    if (importer.isEmpty())
        return false;
    if (importer == userGuid)
        return true;
    AccessValidator* validator = AccessValidator::instance();
    return validator->validateAccess(importer, validator->accessType(QStringLiteral("write_user")),
                                     session->database());
}

} // namespace

QJsonObject exportUserEntity(SerialDocument* document, const QString& guid,
                             const SerialDocument::PropertySelection& selection)
{
    if (document->cacheContains(guid))
        return document->cacheLoad(guid);
    QJsonObject object;
    PropertyAccess access(document->session(), UserBundle, guid, PropertyAccess::Local);
    if (access.entityId() > 0)
        Serializer::exportProperties(selectedProperties(selection), object, access);
    // The empty object of an unknown guid is cached as well, so that a second reference to it does
    // not read the database again.
    document->cacheStore(guid, object);
    return object;
}

QString importUserEntity(SerialDocument* document, const QJsonObject& object,
                         const SerialDocument::PropertySelection& selection,
                         const SerialDocument::ModifyInstructions& instructions)
{
    Q_UNUSED(instructions)
    enum ErrorCodes {
        // The codes reach the debug output only; the caller sees an empty text for both.
        NoUsernameSelected = 2,
        UserWithoutName = 3,
    };
    Session* session = document->session();
    if (!session || !session->database())
        return QString();
    QSet<QString> names = selectedProperties(selection);
    SqlSavepoint savepoint(session->database());
    if (!savepoint.isActive())
        return QString();
    try {
        // Takes "username" out of the set: it serves to find the user and is not written back.
        // With the default selection, "firstname" and "lastname" remain for importProperties.
        if (!Serializer::consumeProperty(names, usernameProperty()))
            throw NoUsernameSelected;
        const QString name = object.value(usernameProperty()).toString();
        const QString guid = name.isEmpty()
            ? QString()
            : Utility::SqlUtil(session->database()).guidFromName(name, EntityTypeIds::User);
        if (guid.isEmpty())
            return QString();

        // The document is outside input: it writes only what a client may write.
        PropertyAccess access(session, UserBundle, guid, PropertyAccess::Remote);
        // Without the permission nothing is written, yet the guid is still returned, so that other
        // entities in the document can refer to the user.
        if (mayWriteUser(session, guid))
            Serializer::importProperties(names, object, access);
        // Read back after the import, so the test sees the state that would be committed. Throwing
        // here leaves the savepoint uncommitted.
        if (access.readValue(usernameProperty()).toString().isEmpty())
            throw UserWithoutName;
        if (!savepoint.commit())
            return QString();
        return guid;
    } catch (ErrorCodes errorCode) {
        qDebug() << Q_FUNC_INFO << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace AppServer
