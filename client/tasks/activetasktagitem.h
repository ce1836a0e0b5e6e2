#pragma once

#include "tags/tagobject.h"
#include "timetracking/timeeffortbackend.h"

#include <QObject>
#include <QPointer>
#include <QString>

class OrvoSession;

// One tag of an active task's row: the time efforts booked on the task under that tag, so that
// the row can start and stop tracking per tag. The tag object belongs to the task's tags backend;
// the row only watches it and reads null once the tag is gone.
//
// GUI thread only.
class ActiveTaskTagItem : public QObject
{
    Q_OBJECT
    /// Null once the tags backend dropped the tag.
    Q_PROPERTY(TagObject* tagObject READ tagObject CONSTANT FINAL)
    /// The efforts on the task under this tag; owned.
    Q_PROPERTY(TimeEffortBackend* timeEfforts READ timeEfforts CONSTANT FINAL)

public:
    explicit ActiveTaskTagItem(QObject* parent = nullptr);

    TagObject* tagObject() const { return m_tagObject.data(); }
    TimeEffortBackend* timeEfforts() const { return m_timeEfforts; }
    OrvoSession* session() const { return m_session; }
    QString taskGuid() const { return m_taskGuid; }

    // Not owned; handed on to the time efforts.
    void setSession(OrvoSession* session);
    // Makes the tag the context of the listed efforts.
    void setTagObject(TagObject* tag);
    // The task under which the tag's efforts are booked.
    void setTaskGuid(const QString& guid);

public Q_SLOTS:
    void refresh();

private:
    OrvoSession* m_session = nullptr;
    QPointer<TagObject> m_tagObject;
    TimeEffortBackend* m_timeEfforts = nullptr;
    QString m_taskGuid;
};
