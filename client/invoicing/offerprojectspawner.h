#pragma once

#include "framework/entitysemantics.h"
#include "invoicing/lineitem.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class OpenInvoice;

namespace AppServer {
class EventData;
}

// Turns a commissioned offer into work: a project for the offer, then a task or sub-project for
// every line that asks for one, all under the offer's project in one saved work breakdown,
// tagged, and each line then referring to what was made for it; the offer is saved last.
//
// The lines' objects are created only once the offer's own project exists, so that a refused
// project leaves nothing half made. The editor emits spawnedProject() only after the work
// breakdown and the offer were stored; every failure on the way ends the run with spawnFailed()
// and the German text.
//
// One spawner per run, a child of the editor; it deletes itself when the run ends.
class OfferProjectSpawner : public QObject
{
    Q_OBJECT

public:
    // properties: "responsibleUser" (guid), "color" ({"r","g","b","a"} fractions), "tags"
    // ([{"name": ...}]), each optional.
    static void spawn(OpenInvoice* editor, const QJsonObject& properties);

    // What the save sends: {"metaInfo": {"version": 1}, "rootNode": {guid, name, "project",
    // children with "action": "add"}}.
    struct Node
    {
        QString guid;
        QString name;
        EntitySemantics::EntityType type = EntitySemantics::EntityProject;
        QPointer<LineItem> line;
    };
    static QJsonObject tree(const Node& root, const QVector<Node>& children);

private:
    OfferProjectSpawner(OpenInvoice* editor, const QJsonObject& properties);

    void createOfferProject();
    void onOfferProject(const QString& guid);
    void createLineObjects();
    void createLineObject(LineItem* line);
    void saveTags(const QString& guid);
    void saveTree();
    void onTreeSaved(const QJsonObject& errorInfo);
    void referToCreated();
    void saveOffer();
    // Ends the run with spawnFailed(notice).
    void fail(const QString& notice);
    void finish(const QString& guid);
    QList<AppServer::EventData> creationValues(const QString& name) const;

    OpenInvoice* m_editor;
    QString m_responsibleUser;
    QColor m_color;
    QJsonArray m_tags;
    Node m_root;
    QVector<Node> m_children;
    // Code of the first refusal or time-out met, for the text of a failure.
    int m_failureCode = 0;
    bool m_failed = false;
};
