#pragma once

#include "framework/entitysemantics.h"
#include "session/linetree.h"

#include <QBasicTimer>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AsyncResult;
class WbsLineTreeNode;
class WbsLineTreeReader;

namespace AppServer {
class FileClient;
class TaskClient;
class TimeEffortClient;
class WbsClient;
} // namespace AppServer

// The work breakdown of one project or task: loads the structure from the server, saves it
// back, moves entities into branches, duplicates entities through the templating service and
// tells its owner when another session (or the user elsewhere) changed something it shows.
//
// A save succeeds only when the server confirmed it; a refused one keeps every staged node
// and the dirty state, and its result's error is the server's reason. After any confirmed
// save (the tree's own or a node's) the tree loads again once idle, with the same root and
// filters, so no staged "add" or "remove" is ever sent a second time.
//
// An answer is read into the nodes a slice per pass of the event loop (the root and the nodes
// at the top left first), so the window draws the first cards at once and stays responsive
// while a tree of thousands of nodes fills. The tree counts as busy until the read ended, and
// loaded() follows it.
//
// GUI thread only.
class WbsLineTree : public LineTree
{
    Q_OBJECT
    /// The root node's entity type; EntityAny until a project or task structure was read.
    Q_PROPERTY(EntitySemantics::EntityType entityType READ entityType NOTIFY entityTypeChanged FINAL)
    /// The guid of the root the last load asked for.
    Q_PROPERTY(QString rootGuid READ rootGuid NOTIFY rootGuidChanged FINAL)

public:
    explicit WbsLineTree(QObject* parent = nullptr);
    ~WbsLineTree() override;

    EntitySemantics::EntityType entityType() const;
    QString rootGuid() const { return m_rootGuid; }

    // Finishes with success once the server answered; a refusal or time-out fails it.
    Q_INVOKABLE AsyncResult* load(const QString& rootGuid, const QString& filterString = QString(),
                                  const QStringList& filterTags = QStringList(),
                                  const QStringList& filterUsers = QStringList());
    // Sends the whole structure of a dirty tree; succeeds only on the server's confirmation.
    Q_INVOKABLE AsyncResult* save();
    // Moves a branch's children, or a task, into the branch of that name of the nearest project.
    Q_INVOKABLE void setBranchName(WbsLineTreeNode* node, const QString& name);
    // Copies the entity on the server; entityDuplicated names the copy. The result fails when
    // either step was refused or had no answer.
    Q_INVOKABLE AsyncResult* duplicateEntity(const QString& guid, const QJsonObject& modifyInstructions);
    // The server's reason with every guid of a shown node replaced by "(id) name".
    Q_INVOKABLE QString describeGuids(const QString& text) const;

    // Loads again when idle with the last load's root and filters; however many ask while one
    // waits, one load runs. A tree that holds staged changes by then, or when the answer comes,
    // keeps them: the reload then changes nothing.
    void reloadWhenIdle();

    // An answer is being read into the nodes.
    bool isReading() const { return m_reader != nullptr; }
    // Runs fn once no answer is being read: at once, or after the read.
    void whenRead(const std::function<void()>& fn);

    void unsubscribePushEvents();
    bool isGuidKnown(const QString& guid) const { return m_knownGuids.contains(guid); }

public Q_SLOTS:
    void onLoadTreeResult(const QJsonObject& errorInfo, const QJsonObject& jsonResult);
    void onSaveTreeResult(const QJsonObject& errorInfo);
    void onWbsSaved(const QJsonObject& wbsTree, const QString& requestUserGuid);
    void onTaskProjectChanged(const QString& taskGuid, const QString& projectGuid, const QString& requestUserGuid,
                              const QString& oldProjectGuid);
    void onTaskModified(const QString& taskGuid, const QString& requestUserGuid);
    void onTimeEffortToggled(const QString& guid, const QString& srcObjGuid, const QString& requestUserGuid);
    void onFileChanged(const QString& fileGuid, const QString& parentGuid, const QString& context,
                       const QString& userGuid);

Q_SIGNALS:
    void rootGuidChanged();
    void entityTypeChanged();
    void saved();
    void aboutToSave();
    void entityDuplicated(EntitySemantics::EntityType entityType, const QString& sourceGuid,
                          const QString& targetGuid);
    void wbsChangedRemotely(const QString& requestUserGuid);
    void fileInWbsChangedRemotely(const QString& requestUserGuid);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct LoadRequest
    {
        QString rootGuid;
        QString filterString;
        QStringList filterTags;
        QStringList filterUsers;
    };

    AsyncResult* finishedResult();
    // keepStaged: the answer is dropped when the tree has staged changes by then.
    AsyncResult* startLoad(const LoadRequest& request, bool keepStaged);
    void onSessionChanged();
    void subscribePushEvents();
    // Reads the next slice of the answer; the last one ends the read.
    void readSlice();
    void rebuildKnownGuids();
    void collectGuids(const class LineTreeNode* node);
    static void describeNodeGuids(const LineTreeNode* node, QString& text);
    void importDuplicate(AsyncResult* result, const QString& sourceGuid, int type, const QJsonObject& data,
                         const QJsonObject& modifyInstructions);

    QPointer<AppServer::WbsClient> m_wbsPushClient;
    QPointer<AppServer::TaskClient> m_taskPushClient;
    QPointer<AppServer::TimeEffortClient> m_timeEffortPushClient;
    QPointer<AppServer::FileClient> m_filePushClient;
    QSet<QString> m_knownGuids;
    QString m_rootGuid;
    LoadRequest m_lastLoad;
    bool m_reloadWaiting = false;
    std::unique_ptr<WbsLineTreeReader> m_reader;
    // The read holds one count of the busy object.
    bool m_readBusy = false;
    QBasicTimer m_readTimer;
    QList<std::function<void()>> m_afterRead;
};
