#pragma once

#include "framework/genericmodel.h"
#include "timetracking/timelineevent.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class OrvoSession;

// One task of the overlap report: the task whose recorded efforts were in the way of a create
// or move, with those efforts as timeline bars. The bars come from the server (the report names
// only the efforts), so the list fills a moment after the task appears; a request that is not
// answered leaves it empty. A running effort is a bar up to the moment of the answer.
//
// Lives as a child of its TimeEffortBlockingError, which releases it with the next report. GUI
// thread; the answer arrives queued, and none arrives once the task is gone.
class TimeBlockingTask : public QObject
{
    Q_OBJECT
    /// The blocking efforts as TimelineEvent bars, in the server's order.
    Q_PROPERTY(GenericModelBase* blockingEfforts READ blockingEfforts CONSTANT FINAL)
    /// The task itself, for a delegate that reads the model's role "object".
    Q_PROPERTY(TimeBlockingTask* object READ object CONSTANT FINAL)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged FINAL)

public:
    explicit TimeBlockingTask(QObject* parent = nullptr);

    GenericModelBase* blockingEfforts() const { return m_blockingEfforts; }
    GenericModel<TimelineEvent>* effortModel() const { return m_blockingEfforts; }
    TimeBlockingTask* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session) { m_session = session; }

    // Asks the server for the times of these efforts; nothing without session or guid.
    void setBlockingEfforts(const QStringList& effortGuids);

Q_SIGNALS:
    void guidChanged();

protected Q_SLOTS:
    void onGetTimeEffortProperties(const QJsonArray& objects);

private:
    QPointer<OrvoSession> m_session;
    QString m_guid;
    GenericModel<TimelineEvent>* m_blockingEfforts;
};
