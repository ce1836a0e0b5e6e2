/*
 * Turns one effort into a JSON object for an export, and skips efforts on import. The export takes
 * the property names selected for the effort type, or the defaults, gives the creator to the user
 * serializer and leaves the remaining names to the generic property export.
 */
#include "timeeffortserialization.h"

#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "serialization/serializer.h"
#include "timetracking/timeeffortserver.h"

#include <QSet>

namespace AppServer {

namespace {

const QString EffortExportCreatorKey = QStringLiteral("creator");

const QSet<QString>& effortExportDefaults()
{
    static const QSet<QString> defaults{QStringLiteral("annotation"), EffortExportCreatorKey,
                                        QStringLiteral("startDate"), QStringLiteral("finishDate"),
                                        QStringLiteral("tag")};
    return defaults;
}

} // namespace

QJsonObject exportTimeEffortEntity(SerialDocument* document, const QString& guid,
                                   const SerialDocument::PropertySelection& selection)
{
    QJsonObject result;
    PropertyAccess access(document->session(), TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local);
    // A local copy, so the caller's selection and the shared defaults stay whole whatever is taken
    // out of it below. An empty selection means the defaults, not an export without properties.
    QSet<QString> names = selection.value(TimeEffortServer::TimeEffortEntityType);
    if (names.isEmpty())
        names = effortExportDefaults();
    // Handled before the generic export, because the effort stores only the text that identifies
    // the user. The same selection is passed on, so the names chosen for users can shape the
    // nested object.
    if (Serializer::consumeProperty(names, EffortExportCreatorKey)) {
        Serializer users(document, EntityTypeIds::User, selection, Serializer::NoInstructions);
        result.insert(EffortExportCreatorKey, users.exportEntity(access.readValue(PropertyIds::Creator).toString()));
    }
    Serializer::exportProperties(names, result, access);
    return result;
}

QString importTimeEffortEntity(SerialDocument* document, const QJsonObject& object,
                               const SerialDocument::PropertySelection& selection,
                               const SerialDocument::ModifyInstructions& instructions)
{
    // The parameters are there because the import handler's signature asks for them.
    Q_UNUSED(document)
    Q_UNUSED(object)
    Q_UNUSED(selection)
    Q_UNUSED(instructions)
    return QString();
}

} // namespace AppServer
