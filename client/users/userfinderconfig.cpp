/*
 * Holds the sort options and moves them to and from a settings document. A loaded document goes
 * through the same setters as a user's choice, so change signals and modified bits follow in both
 * cases. loaded() comes last, once both options are in place.
 */
#include "userfinderconfig.h"

#include "session/abstractsettings.h"

#include <QJsonObject>

namespace {

const QString SortingKey = QStringLiteral("sorting");
const QString RoleKey = QStringLiteral("role");
const QString AscendingKey = QStringLiteral("ascending");

} // namespace

UserFinderConfig::UserFinderConfig(QObject* parent)
    : SessionObject(parent)
    , m_settings(new AbstractSettings(this))
{
    connect(m_settings, &AbstractSettings::loaded, this, &UserFinderConfig::applyDocument);
    connect(m_settings, &AbstractSettings::saved, this, &UserFinderConfig::saved);
    busyObject()->connectBusyObject(m_settings->busyObject());
}

void UserFinderConfig::setFilename(const QString& name)
{
    if (name == m_filename)
        return;
    m_filename = name;
    m_settings->setFilename(name);
    Q_EMIT filenameChanged();
}

QString UserFinderConfig::sortRole()
{
    // Filled in on first reading; until then the empty role tells setDefaultSortRole() that
    // nothing was chosen.
    if (m_sortRole.isEmpty())
        m_sortRole = m_defaultSortRole;
    return m_sortRole;
}

void UserFinderConfig::setSortRole(const QString& role)
{
    if (role == m_sortRole)
        return;
    m_sortRole = role;
    Q_EMIT sortRoleChanged();
    updateFlag(SortRoleModified, m_sortRole != m_defaultSortRole);
}

void UserFinderConfig::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending)
        return;
    m_sortAscending = ascending;
    Q_EMIT sortAscendingChanged();
    updateFlag(SortDirectionModified, m_sortAscending != m_defaultSortAscending);
}

void UserFinderConfig::setModifiedPropertyFlags(int flags)
{
    if (flags == m_modifiedPropertyFlags)
        return;
    m_modifiedPropertyFlags = flags;
    Q_EMIT isDefaultChanged();
}

void UserFinderConfig::setDefaultSortRole(const QString& role)
{
    m_defaultSortRole = role;
    // An unset role follows the default, so there is no difference to flag.
    if (!m_sortRole.isEmpty())
        updateFlag(SortRoleModified, m_sortRole != m_defaultSortRole);
}

void UserFinderConfig::clear()
{
    setSortRole(m_defaultSortRole);
    setSortAscending(m_defaultSortAscending);
    Q_EMIT loaded();
}

void UserFinderConfig::save()
{
    // The role as chosen: empty when it was never set or read.
    m_settings->setPropertyValues(
        QJsonObject{{SortingKey, QJsonObject{{RoleKey, m_sortRole}, {AscendingKey, m_sortAscending}}}});
    m_settings->save();
}

void UserFinderConfig::applyDocument(const QJsonDocument& document)
{
    const QJsonObject sorting = document.object().value(SortingKey).toObject();
    // Without stored sorting the current options stay, but loaded() is still emitted. If the
    // object is there and lacks the direction, toBool() yields false, which means descending.
    if (!sorting.isEmpty()) {
        setSortRole(sorting.value(RoleKey).toString());
        setSortAscending(sorting.value(AscendingKey).toBool());
    }
    Q_EMIT loaded();
}

void UserFinderConfig::updateFlag(int flag, bool modified)
{
    // Changes one bit and keeps the other: with flags 3, resetting the role bit (1) leaves 2, so
    // isDefault() stays false until the direction is reset too.
    setModifiedPropertyFlags(modified ? (m_modifiedPropertyFlags | flag) : (m_modifiedPropertyFlags & ~flag));
}
