/*
 * Turns an action into a JSON object and back, for documents that carry entities between objects.
 * Both directions first settle which property names apply, then treat "done" by hand because it is
 * computed from the stored value, and leave the remaining names to the serializer. Import does its
 * work under a savepoint, so a failed action can be dropped without ending the surrounding
 * transaction.
 */
#include "actionserialization.h"

#include "actions/actionserversharedfunctionality.h"
#include "db/sqlsavepoint.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"

#include <QDebug>
#include <QSet>

namespace AppServer {

namespace ActionSerializationDetail {

using Store = ActionServer::SharedFunctionality;

const QString DoneKey = QStringLiteral("done");
const QString ValueKey = QStringLiteral("value");
// What "done" true becomes on import.
constexpr qint64 DoneValue = 100;

// A type missing from the selection yields an empty set, so "not mentioned" and "nothing selected"
// both fall back to the defaults.
QSet<QString> selectedProperties(const SerialDocument::PropertySelection& selection, const QSet<QString>& defaults)
{
    const QSet<QString> selected = selection.value(Store::ActionEntityType);
    return selected.isEmpty() ? defaults : selected;
}

} // namespace ActionSerializationDetail

QJsonObject exportActionEntity(SerialDocument* document, const QString& guid,
                               const SerialDocument::PropertySelection& selection)
{
    using namespace ActionSerializationDetail;
    static const QSet<QString> defaults{QStringLiteral("name"), DoneKey};
    QSet<QString> names = selectedProperties(selection, defaults);
    QJsonObject object;
    PropertyAccess access(document->session(), Store::ActionBundleId, guid, PropertyAccess::Local);
    // Only whether the value is above 0 survives: a stored 40 is exported as true and, imported as
    // "done", comes back as 100.
    if (Serializer::consumeProperty(names, DoneKey))
        object.insert(DoneKey, access.readValue(PropertyIds::Value).toLongLong() > 0);
    Serializer::exportProperties(names, object, access);
    return object;
}

QString importActionEntity(SerialDocument* document, const QJsonObject& object,
                           const SerialDocument::PropertySelection& selection,
                           const SerialDocument::ModifyInstructions& instructions)
{
    using namespace ActionSerializationDetail;
    Q_UNUSED(instructions)
    enum ErrorCodes {
        CreationFailed = 0,
    };
    // Unlike on export, "done" is no default here: without a selection, a document's "done" true
    // is ignored and the action starts at 0.
    static const QSet<QString> defaults{QStringLiteral("name")};
    Session* session = document->session();
    if (!session || !session->database())
        return QString();
    QSet<QString> names = selectedProperties(selection, defaults);
    // Each return before commit() leaves the savepoint uncommitted, which is what discards an
    // entity already created.
    SqlSavepoint savepoint(session->database());
    if (!savepoint.isActive())
        return QString();
    try {
        const QString guid = Utility::SqlUtil(session).createEntity(session, Store::ActionEntityType);
        if (guid.isEmpty())
            throw CreationFailed;
        // The document is outside input: it writes only what a client may write.
        PropertyAccess access(session, Store::ActionBundleId, guid, PropertyAccess::Remote);
        QJsonObject values = object;
        if (Serializer::consumeProperty(names, DoneKey)) {
            names.insert(ValueKey);
            // "done" wins over a "value" in the same object: true with 40 gives 100. A missing
            // "done", or one that is not a JSON boolean, reads as false and gives 0.
            values.insert(ValueKey, values.value(DoneKey).toBool() ? DoneValue : 0);
        } else {
            // Written first so that the new action has a value even if none is imported; a valid
            // selected "value" replaces it below.
            access.writeValue(PropertyIds::Value, 0);
            // A value that is no whole number is not imported; the action stays not done.
            if (names.contains(ValueKey) && !Store::toWholeNumber(values.value(ValueKey).toVariant(), nullptr))
                values.remove(ValueKey);
        }
        Serializer::importProperties(names, values, access);
        if (!savepoint.commit())
            return QString();
        return guid;
    } catch (ErrorCodes errorCode) {
        qDebug() << Q_FUNC_INFO << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace AppServer
