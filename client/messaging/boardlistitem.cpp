/*
 * Shows the values of a board record and swaps the record when the guid or the session calls for
 * another one. Getters and setters go straight to the record; while there is none, before a
 * session is set, getters give empty values and setters do nothing. The setters emit nothing
 * themselves, since the record's changed signal is passed on as the item's own.
 */
#include "boardlistitem.h"

#include "session/boardcache.h"

BoardListItem::BoardListItem(QObject* parent, bool shared)
    : SessionObject(parent)
    , m_load(shared)
    , m_shared(shared)
{
}

void BoardListItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    aquireSharedData();
    Q_EMIT guidChanged();
}

void BoardListItem::aquireSharedData()
{
    if (!session())
        return;
    if (!m_shared) {
        // The editor's record stays its own whatever board it shows.
        if (!m_record) {
            // Asked for without a guid and without loading. Later calls find m_record set and
            // leave it alone.
            hold(session()->boardCache()->aquire(QString(), false));
            Q_EMIT changed();
        }
        return;
    }
    const QSharedPointer<SharedBoardData> record = session()->boardCache()->aquire(m_guid, m_load);
    if (record == m_record)
        return;
    // Keeps the previous record alive past hold, which overwrites m_record, so that the values can
    // still be compared.
    const QSharedPointer<SharedBoardData> old = m_record;
    hold(record);
    // Compared by content: another record with equal values gives the views nothing to redraw.
    if (!old || *old != *record)
        Q_EMIT changed();
}

void BoardListItem::hold(const QSharedPointer<SharedBoardData>& record)
{
    // The old record may live on in other rows; without this cut its changes and busy state would
    // still reach this item.
    if (m_record) {
        disconnect(m_record.data(), nullptr, this, nullptr);
        busyObject()->disconnectBusyObject(m_record->busyObject());
    }
    m_record = record;
    connect(m_record.data(), &SharedBoardData::changed, this, &BoardListItem::changed);
    busyObject()->connectBusyObject(m_record->busyObject());
}

void BoardListItem::onSessionChanged()
{
    aquireSharedData();
}

// An unshared item keeps its record in setGuid, so the values of a newly set board come in through
// here or fromJson.
void BoardListItem::load()
{
    if (m_record)
        m_record->load(m_guid);
}

void BoardListItem::fromJson(const QJsonObject& object)
{
    if (m_record)
        m_record->fromJson(object);
}

QString BoardListItem::name() const { return m_record ? m_record->name() : QString(); }
QString BoardListItem::description() const { return m_record ? m_record->description() : QString(); }
QColor BoardListItem::color() const { return m_record ? m_record->color() : QColor(); }
QString BoardListItem::icon() const { return m_record ? m_record->icon() : QString(); }
bool BoardListItem::archived() const { return m_record && m_record->archived(); }
QString BoardListItem::colorAsString() const { return m_record ? m_record->colorAsString() : QString(); }

void BoardListItem::setName(const QString& name)
{
    if (m_record)
        m_record->setName(name);
}

void BoardListItem::setDescription(const QString& description)
{
    if (m_record)
        m_record->setDescription(description);
}

void BoardListItem::setColor(const QColor& color)
{
    if (m_record)
        m_record->setColor(color);
}

void BoardListItem::setColorFromString(const QString& text)
{
    if (m_record)
        m_record->setColorFromString(text);
}

void BoardListItem::setIcon(const QString& icon)
{
    if (m_record)
        m_record->setIcon(icon);
}

void BoardListItem::setArchived(bool archived)
{
    if (m_record)
        m_record->setArchived(archived);
}
