/*
 * Forwards the session, tag and task guid to an owned TimeEffortBackend, which refresh() then asks
 * to load.
 */
#include "activetasktagitem.h"

#include "tags/tagobject.h"
#include "timetracking/timeeffortbackend.h"

ActiveTaskTagItem::ActiveTaskTagItem(QObject* parent)
    : QObject(parent)
    , m_timeEfforts(new TimeEffortBackend(this))
{
}

void ActiveTaskTagItem::setSession(OrvoSession* session)
{
    m_session = session;
    m_timeEfforts->setSession(session);
}

void ActiveTaskTagItem::setTagObject(TagObject* tag)
{
    m_tagObject = tag;
    // A null tag passes on an empty guid, so the previous tag's guid is not kept.
    m_timeEfforts->setTagGuid(tag ? tag->guid() : QString());
}

void ActiveTaskTagItem::setTaskGuid(const QString& guid)
{
    m_taskGuid = guid;
    m_timeEfforts->setIndexGuid(guid);
    m_timeEfforts->setSourceObjectGuid(guid);
}

void ActiveTaskTagItem::refresh()
{
    m_timeEfforts->load();
}
