#pragma once

#include "modifyinstructions.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <mutex>

namespace AppServer {

class Session;

// The context of one export or import run: the session on whose behalf it reads and writes,
// the JSON document that the run builds, and the objects exported so far. Also the
// process-wide registry of the export and import function of each application entity type,
// which the server modules fill through ServerModule::registerSerializationHandlers().
//
// Threads: a document and its Serializers belong to the one thread that runs a request. The
// registry is shared by all threads; every access to it holds m_lock, and registered
// functions are always called without it (a copy taken under the lock), so a function may
// itself export or import entities of other types.
class SerialDocument
{
public:
    using ModifyInstructions = AppServer::ModifyInstructions;
    // Per application entity type id, the names of the properties to export or import. A type
    // without an entry, or with an empty set, means the function's own default set.
    using PropertySelection = QHash<qint32, QSet<QString>>;
    // Returns the exported object of the entity with the given guid.
    using ExportFunction = std::function<QJsonObject(SerialDocument*, const QString&, const PropertySelection&)>;
    // Creates an entity from the object and returns its guid; a null text when nothing was
    // created.
    using ImportFunction = std::function<QString(SerialDocument*, const QJsonObject&, const PropertySelection&,
                                                 const ModifyInstructions&)>;

    // session is not owned and must outlive the document; export and import functions build
    // their property access from it. May be null for runs that touch no entity.
    explicit SerialDocument(Session* session);

    // Stores both functions for the type, replacing earlier ones. Empty functions are stored
    // as given (the type then exports and imports nothing).
    static void registerEntityType(qint32 entityTypeId, ExportFunction exportFunction, ImportFunction importFunction);
    // The registered function; an empty function when the type has none.
    static ExportFunction getExportFunction(qint32 entityTypeId);
    static ImportFunction getImportFunction(qint32 entityTypeId);

    Session* session() const { return m_session; }
    const QJsonDocument& document() const { return m_document; }
    // An array becomes the document's array, an object its object; other values are ignored.
    void setRootValue(const QJsonValue& value);

    // Stores object under guid, replacing an earlier one.
    void cacheStore(const QString& guid, const QJsonObject& object);
    // The object stored under guid; an empty object when there is none.
    QJsonObject cacheLoad(const QString& guid) const;
    bool cacheContains(const QString& guid) const { return m_cache.contains(guid); }

private:
    // Guards m_exportFuncs and m_importFuncs; never held while a registered function runs. A
    // standard mutex, so that ThreadSanitizer sees its hand-over also when it is contended.
    static std::mutex m_lock;
    QJsonDocument m_document;
    Session* m_session = nullptr;
    QHash<QString, QJsonObject> m_cache;

    static QHash<qint32, ExportFunction> m_exportFuncs;
    static QHash<qint32, ImportFunction> m_importFuncs;
};

} // namespace AppServer
