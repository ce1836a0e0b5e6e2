#pragma once

#include "serialization/serialdocument.h"
#include "templating/templatingserver.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

class Session;

// Export and import of single entities through the registered serialization handlers, and the
// template store: one JSON object per template entity ("field_template_content_data"), of a
// type the template type table knows.
//
// Holds only the session it works for (not owned; it must outlive the object): the handlers
// read and write as the session's user on its database, and new templates are that user's.
// Checks no rights: the callers do. Template contents are data only; they are parsed as JSON
// and never interpreted.
class TemplatingServer::SharedFunctionality
{
public:
    explicit SharedFunctionality(Session* session);

    // The exported object of the entity guid and, in *entityTypeId when given, its entity type
    // id (0 for an unknown guid). Empty when nothing was exported: an unknown guid, a type
    // without handler, the template type.
    QJsonObject exportEntity(const QString& guid, qint32* entityTypeId = nullptr);
    // The guid of the entity that the handler of entityTypeId created from content; a null text
    // when nothing was created.
    QString importEntity(qint32 entityTypeId, const QJsonObject& content,
                         const SerialDocument::PropertySelection& properties,
                         const SerialDocument::ModifyInstructions& instructions);

    // The stored content of the template guid; empty when there is none or it is not a JSON
    // object.
    QJsonObject loadTemplate(const QString& guid);
    // Stores template["content"], the JSON text of an object, for the template template["guid"]
    // (a new template entity when it is empty) of the known type template["type"], all in one
    // transaction. Returns template with its "guid"; an empty object when nothing was stored:
    // no session, an unknown type, content that is not the text of a JSON object, a non-empty
    // guid that names no live template, or a failed write.
    QJsonObject storeTemplate(QJsonObject templateObject);

private:
    Session* m_session = nullptr;
};

} // namespace AppServer
