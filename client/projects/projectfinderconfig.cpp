/*
 * Keeps a finder's search settings in memory, reads them from a JSON document and writes them
 * back, and tracks which differ from their defaults. A loaded document runs through
 * applyDocument(), whose setters ignore equal values; a changed value emits its own signal and
 * then, the user filter aside, updates its bit in the flags. loaded() follows the last value, so a
 * listener reads a complete set. save() goes the other way, through getters that replace unset
 * values by the defaults.
 */
#include "projectfinderconfig.h"

#include "framework/projectsemantics.h"
#include "session/abstractsettings.h"

#include <QJsonValue>

#include <utility>

namespace {

const QString FilterUserGuidKey = QStringLiteral("filterUserGuid");
const QString OptionsKey = QStringLiteral("options");
const QString StatusFilterKey = QStringLiteral("statusFilter");
const QString SortingKey = QStringLiteral("sorting");
const QString RoleKey = QStringLiteral("role");
const QString AscendingKey = QStringLiteral("ascending");

const std::pair<const char*, int> OptionKeys[] = {
    {"projectsFromAllUsers", int(ProjectFinderConfig::Options::ProjectsFromAllUsers)},
    {"findOnlyTop", int(ProjectFinderConfig::Options::FindOnlyTop)},
};

// The stored keys are the client's names, not the server's ("inProgress", not "pending").
const std::pair<const char*, int> StatusKeys[] = {
    {"open", ProjectSemantics::Open},     {"inProgress", ProjectSemantics::InProgress},
    {"paused", ProjectSemantics::Paused}, {"closed", ProjectSemantics::Closed},
    {"deprecated", ProjectSemantics::Deprecated},
};

// The bits whose keys are true; values that are no boolean read as false. An absent or empty
// object gives the defaults.
template<size_t N>
int bitsFromObject(const QJsonValue& value, const std::pair<const char*, int> (&keys)[N], int defaults)
{
    // An object with entries but no known key set to true gives 0, not the defaults, so a choice
    // of nothing survives. With OptionKeys, findOnlyTop alone set to true gives 2, even when the
    // defaults are 1.
    const QJsonObject object = value.toObject();
    if (object.isEmpty())
        return defaults;
    int bits = 0;
    for (const auto& key : keys) {
        if (object.value(QLatin1String(key.first)).toBool())
            bits |= key.second;
    }
    return bits;
}

// Writes a key for each table entry, the false ones included. The mask 0 thus becomes a non-empty
// object, which bitsFromObject() reads back as 0 instead of taking the defaults.
template<size_t N>
QJsonObject objectFromBits(int bits, const std::pair<const char*, int> (&keys)[N])
{
    QJsonObject object;
    for (const auto& key : keys)
        object.insert(QLatin1String(key.first), (bits & key.second) != 0);
    return object;
}

} // namespace

ProjectFinderConfig::ProjectFinderConfig(QObject* parent)
    : SessionObject(parent)
    , m_settings(new AbstractSettings(this))
{
    connect(m_settings, &AbstractSettings::loaded, this, &ProjectFinderConfig::applyDocument);
    connect(m_settings, &AbstractSettings::saved, this, &ProjectFinderConfig::saved);
    // Work queued on the owner's busy object waits until the document is in.
    busyObject()->connectBusyObject(m_settings->busyObject());
}

void ProjectFinderConfig::setFilename(const QString& name)
{
    if (name == m_filename)
        return;
    m_filename = name;
    m_settings->setFilename(name);
    Q_EMIT filenameChanged();
}

void ProjectFinderConfig::setFilterUserGuid(const QString& guid)
{
    if (guid == m_filterUserGuid)
        return;
    m_filterUserGuid = guid;
    Q_EMIT filterUserGuidChanged();
}

int ProjectFinderConfig::options()
{
    // Storing the default emits no signal and touches no flag, since the value equals its default.
    // From here on setDefaultOptions() no longer changes what is read.
    if (m_options == Unset)
        m_options = m_defaultOptions;
    return m_options;
}

void ProjectFinderConfig::setOptions(int value)
{
    replaceOptions(value);
}

int ProjectFinderConfig::statusFilter()
{
    if (m_statusFilter == Unset)
        m_statusFilter = m_defaultStatusFilter;
    return m_statusFilter;
}

void ProjectFinderConfig::setStatusFilter(int value)
{
    replaceStatusFilter(value);
}

QString ProjectFinderConfig::sortRole()
{
    if (m_sortRole.isEmpty())
        m_sortRole = m_defaultSortRole;
    return m_sortRole;
}

void ProjectFinderConfig::setSortRole(const QString& role)
{
    if (role == m_sortRole)
        return;
    m_sortRole = role;
    Q_EMIT sortRoleChanged();
    // An empty role reads as the default one, so it is no change: a document saved without a
    // role must not mark a finder as changed.
    updateFlag(SortRoleModified, !m_sortRole.isEmpty() && m_sortRole != m_defaultSortRole);
}

void ProjectFinderConfig::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending)
        return;
    m_sortAscending = ascending;
    Q_EMIT sortAscendingChanged();
    updateFlag(SortDirectionModified, m_sortAscending != m_defaultSortAscending);
}

void ProjectFinderConfig::setDefaultStatusFilter(int value)
{
    m_defaultStatusFilter = value;
    // An unset filter has nothing to compare; its first read takes the new default. Once set, the
    // value stays and only its flag is worked out again: a filter of 7 becomes modified when the
    // default moves from 7 to 3.
    if (m_statusFilter != Unset)
        updateFlag(StatusFilterModified, m_statusFilter != m_defaultStatusFilter);
}

void ProjectFinderConfig::setDefaultOptions(int value)
{
    m_defaultOptions = value;
    if (m_options != Unset)
        updateFlag(OptionsModified, m_options != m_defaultOptions);
}

void ProjectFinderConfig::setDefaultSortRole(const QString& role)
{
    m_defaultSortRole = role;
    if (!m_sortRole.isEmpty())
        updateFlag(SortRoleModified, m_sortRole != m_defaultSortRole);
}

void ProjectFinderConfig::clear()
{
    // These setters compare first, so only values that really change emit their signals. loaded()
    // has to come last: ProjectListBackend answers it with a new request, which must see all the
    // defaults.
    setSortRole(m_defaultSortRole);
    setSortAscending(m_defaultSortAscending);
    replaceStatusFilter(m_defaultStatusFilter);
    replaceOptions(m_defaultOptions);
    setFilterUserGuid(m_defaultFilterUserGuid);
    Q_EMIT loaded();
}

void ProjectFinderConfig::setModifiedPropertyFlags(int flags)
{
    // The signal follows a change of the mask, not just of isDefault(): going from 1 to 5 emits
    // isDefaultChanged although isDefault() stays false.
    if (flags == m_modifiedPropertyFlags)
        return;
    m_modifiedPropertyFlags = flags;
    Q_EMIT isDefaultChanged();
}

void ProjectFinderConfig::save()
{
    QJsonObject document;
    document.insert(FilterUserGuidKey, m_filterUserGuid);
    // The getter matters here and for the status filter: an unset value is -1, which has all bits
    // set, so the raw field would be stored with every key true.
    document.insert(OptionsKey, objectFromBits(options(), OptionKeys));
    document.insert(StatusFilterKey, objectFromBits(statusFilter(), StatusKeys));
    document.insert(SortingKey, QJsonObject{{RoleKey, sortRole()}, {AscendingKey, m_sortAscending}});
    m_settings->setPropertyValues(document);
    m_settings->save();
}

void ProjectFinderConfig::onSessionChanged()
{
    m_defaultFilterUserGuid = session()->loggedInUserGuid();
}

void ProjectFinderConfig::applyDocument(const QJsonDocument& document)
{
    const QJsonObject root = document.object();
    const QString guid = root.value(FilterUserGuidKey).toString();
    setFilterUserGuid(guid.isEmpty() ? m_defaultFilterUserGuid : guid);
    replaceOptions(bitsFromObject(root.value(OptionsKey), OptionKeys, m_defaultOptions));
    replaceStatusFilter(bitsFromObject(root.value(StatusFilterKey), StatusKeys, m_defaultStatusFilter));
    const QJsonObject sorting = root.value(SortingKey).toObject();
    // A missing role arrives as an empty string, which sortRole() later turns into the default.
    setSortRole(sorting.value(RoleKey).toString());
    setSortAscending(sorting.value(AscendingKey).toBool());
    Q_EMIT loaded();
}

void ProjectFinderConfig::updateFlag(int flag, bool modified)
{
    // With flags 5 (sort role and options), clearing OptionsModified gives 5 & ~4 = 1, so the
    // finder still counts as modified.
    setModifiedPropertyFlags(modified ? (m_modifiedPropertyFlags | flag) : (m_modifiedPropertyFlags & ~flag));
}

void ProjectFinderConfig::replaceOptions(int value)
{
    if (value == m_options)
        return;
    m_options = value;
    Q_EMIT optionsChanged();
    updateFlag(OptionsModified, m_options != m_defaultOptions);
}

void ProjectFinderConfig::replaceStatusFilter(int value)
{
    if (value == m_statusFilter)
        return;
    m_statusFilter = value;
    Q_EMIT statusFilterChanged();
    updateFlag(StatusFilterModified, m_statusFilter != m_defaultStatusFilter);
}
