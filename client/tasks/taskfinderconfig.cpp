/*
 * Holds the finder's settings in members and converts them to and from a JSON document, which the
 * settings object loads and saves. Setters, clear() and a loaded document end in the same
 * change-checked assignments: store, emit the change signal, then, for the flagged settings,
 * recompute the bit in the modified flags. Options and statuses live as bit masks in memory and as
 * objects of named booleans in the document. One set of defaults fills unset values, replaces what
 * a document lacks and decides which settings count as modified, so a default has to be in place
 * before a document is applied.
 */
#include "taskfinderconfig.h"

#include "session/abstractsettings.h"

namespace {

// These names are part of the stored format: after renaming one, documents saved earlier no longer
// yield that setting.
const QString OptionsKey = QStringLiteral("options");
const QString StatusFilterKey = QStringLiteral("statusFilter");
const QString FilterUserGuidKey = QStringLiteral("filterUserGuid");
const QString SortingKey = QStringLiteral("sorting");
const QString RoleKey = QStringLiteral("role");
const QString AscendingKey = QStringLiteral("ascending");
const QString TasksFromAllUsersKey = QStringLiteral("tasksFromAllUsers");

// A value that is not an object reads as an empty one.
QJsonObject objectUnder(const QJsonObject& document, const QString& key)
{
    return document.value(key).toObject();
}

} // namespace

TaskFinderConfig::TaskFinderConfig(QObject* parent)
    : SessionObject(parent)
    , m_settings(new AbstractSettings(this))
{
    connect(m_settings, &AbstractSettings::loaded, this, &TaskFinderConfig::applyDocument);
    connect(m_settings, &AbstractSettings::saved, this, &TaskFinderConfig::saved);
    // Work queued on the owner's busy object waits until the document is in.
    busyObject()->connectBusyObject(m_settings->busyObject());
}

// The switch runs on the plain integer, so a combination such as IgnoreProjectState |
// IgnoreBlocked (6) matches no case and falls to the default.
QString TaskFinderConfig::optionKey(TaskFinderConfig::Options option)
{
    switch (static_cast<int>(option)) {
    case TasksFromAllUsers:
        return TasksFromAllUsersKey;
    case IgnoreProjectState:
        return QStringLiteral("ignoreProjectState");
    case IgnoreBlocked:
        return QStringLiteral("ignoreBlocked");
    case IgnoreStartDate:
        return QStringLiteral("ignoreStartDate");
    case FindOnlyTop:
        return QStringLiteral("findOnlyTop");
    default:
        return QString();
    }
}

void TaskFinderConfig::setFilename(const QString& name)
{
    if (name == m_filename)
        return;
    m_filename = name;
    m_settings->setFilename(name);
    Q_EMIT filenameChanged();
}

void TaskFinderConfig::setFilterUserGuid(const QString& guid)
{
    replaceFilterUserGuid(guid);
}

// The first read stores the default without emitting optionsChanged. From then on the value counts
// as set, and a later setDefaultOptions() only changes what it is compared with.
int TaskFinderConfig::options()
{
    if (m_options == Unset)
        m_options = m_defaultOptions;
    return m_options;
}

void TaskFinderConfig::setOptions(int value)
{
    replaceOptions(value & m_optionsFilterMask);
}

int TaskFinderConfig::statusFilter()
{
    if (m_statusFilter == Unset)
        m_statusFilter = m_defaultStatusFilter;
    return m_statusFilter;
}

void TaskFinderConfig::setStatusFilter(int value)
{
    replaceStatusFilter(value);
}

QString TaskFinderConfig::sortRole()
{
    if (m_sortRole.isEmpty())
        m_sortRole = m_defaultSortRole;
    return m_sortRole;
}

void TaskFinderConfig::setSortRole(const QString& role)
{
    if (role == m_sortRole)
        return;
    m_sortRole = role;
    Q_EMIT sortRoleChanged();
    updateFlag(SortRoleModified, m_sortRole != m_defaultSortRole);
}

void TaskFinderConfig::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending)
        return;
    m_sortAscending = ascending;
    Q_EMIT sortAscendingChanged();
    updateFlag(SortDirectionModified, m_sortAscending != m_defaultSortAscending);
}

// Affects only later calls of save() and applyDocument(); a document applied before the switch is
// not read again.
void TaskFinderConfig::setDeferredTaskFinder(bool deferred)
{
    if (deferred == m_deferredTaskFinder)
        return;
    m_deferredTaskFinder = deferred;
    Q_EMIT deferredTaskFinderChanged();
}

// An unset filter is left out of the comparison: -1 differs from every mask and would be flagged
// as modified, although the next read turns it into the default.
void TaskFinderConfig::setDefaultStatusFilter(int value)
{
    m_defaultStatusFilter = value;
    if (m_statusFilter != Unset)
        updateFlag(StatusFilterModified, m_statusFilter != m_defaultStatusFilter);
}

void TaskFinderConfig::setDefaultOptions(int value)
{
    m_defaultOptions = value;
    if (m_options != Unset)
        updateFlag(OptionsModified, m_options != m_defaultOptions);
}

void TaskFinderConfig::setDefaultSortRole(const QString& role)
{
    m_defaultSortRole = role;
    if (!m_sortRole.isEmpty())
        updateFlag(SortRoleModified, m_sortRole != m_defaultSortRole);
}

// loaded() comes last, so a listener that starts a search from it reads the reset settings
// together and not a mixture.
void TaskFinderConfig::clear()
{
    setSortRole(m_defaultSortRole);
    setSortAscending(m_defaultSortAscending);
    replaceStatusFilter(m_defaultStatusFilter);
    replaceOptions(m_defaultOptions & m_optionsFilterMask);
    replaceFilterUserGuid(m_sessionUserGuid);
    Q_EMIT loaded();
}

// Dropped bits are lost for good: options 14 under mask 17 become 0, and a wider mask later does
// not bring them back.
void TaskFinderConfig::setOptionsFilterMask(int mask)
{
    m_optionsFilterMask = mask;
    // Unset options stay unset: their default is masked when it is read.
    if (m_options != Unset && (m_options & mask) != m_options)
        replaceOptions(m_options & mask);
}

void TaskFinderConfig::save()
{
    QJsonObject document;
    // Reads through the getter, so saving turns unset options into the current defaults; the
    // status filter below behaves likewise.
    document.insert(OptionsKey, optionsObject());
    if (!m_deferredTaskFinder) {
        document.insert(FilterUserGuidKey, m_filterUserGuid);
        document.insert(StatusFilterKey, statusFilterObject());
    }
    document.insert(SortingKey, QJsonObject{{RoleKey, m_sortRole}, {AscendingKey, m_sortAscending}});
    m_settings->setPropertyValues(document);
    m_settings->save();
}

void TaskFinderConfig::onSessionChanged()
{
    // Kept as the user filter that clear() and a document without a user guid fall back on.
    m_sessionUserGuid = session()->loggedInUserGuid();
}

void TaskFinderConfig::applyDocument(const QJsonDocument& document)
{
    const QJsonObject root = document.object();

    QList<QPair<QString, int>> optionKeys;
    for (Option option : {TasksFromAllUsers, IgnoreProjectState, IgnoreBlocked, IgnoreStartDate, FindOnlyTop}) {
        // Matches optionsObject(), which leaves the same key out when saving; both must skip it
        // under the same condition.
        if (!(m_deferredTaskFinder && option == TasksFromAllUsers))
            optionKeys.append({optionKey(option), option});
    }
    replaceOptions(bitsFromObject(objectUnder(root, OptionsKey), optionKeys, m_defaultOptions) & m_optionsFilterMask);

    if (!m_deferredTaskFinder) {
        const QString guid = root.value(FilterUserGuidKey).toString();
        // A missing guid or one that is no string reads as empty and selects the session's user.
        replaceFilterUserGuid(guid.isEmpty() ? m_sessionUserGuid : guid);

        QList<QPair<QString, int>> statusKeys;
        for (TaskSemantics::Status status : {TaskSemantics::Open, TaskSemantics::Deferred, TaskSemantics::InProgress,
                                             TaskSemantics::ForReview, TaskSemantics::Paused, TaskSemantics::Closed,
                                             TaskSemantics::Deprecated})
            statusKeys.append({TaskSemantics::valueFromStatus(status), status});
        replaceStatusFilter(bitsFromObject(objectUnder(root, StatusFilterKey), statusKeys, m_defaultStatusFilter));
    }

    const QJsonObject sorting = objectUnder(root, SortingKey);
    // Without a sorting object the current sorting stays, unlike options and statuses, which
    // return to their defaults. If the object is there, both values are taken from it, and a
    // missing direction reads as descending.
    if (!sorting.isEmpty()) {
        setSortRole(sorting.value(RoleKey).toString());
        setSortAscending(sorting.value(AscendingKey).toBool());
    }
    Q_EMIT loaded();
}

// Signals each change of the flag set, even when isDefault() keeps its value: setting bit 1 on
// flags 4 gives 5 and emits, though isDefault() was false before.
void TaskFinderConfig::updateFlag(int flag, bool modified)
{
    const int flags = modified ? (m_modifiedPropertyFlags | flag) : (m_modifiedPropertyFlags & ~flag);
    if (flags == m_modifiedPropertyFlags)
        return;
    m_modifiedPropertyFlags = flags;
    Q_EMIT isDefaultChanged();
}

// optionsChanged goes out before the flag is updated, so a slot that reads isDefault() there still
// sees the earlier state; isDefaultChanged follows if the flags change.
void TaskFinderConfig::replaceOptions(int value)
{
    if (value == m_options)
        return;
    m_options = value;
    Q_EMIT optionsChanged();
    updateFlag(OptionsModified, m_options != m_defaultOptions);
}

void TaskFinderConfig::replaceStatusFilter(int value)
{
    if (value == m_statusFilter)
        return;
    m_statusFilter = value;
    Q_EMIT statusFilterChanged();
    updateFlag(StatusFilterModified, m_statusFilter != m_defaultStatusFilter);
}

void TaskFinderConfig::replaceFilterUserGuid(const QString& guid)
{
    if (guid == m_filterUserGuid)
        return;
    m_filterUserGuid = guid;
    Q_EMIT filterUserGuidChanged();
}

QJsonObject TaskFinderConfig::optionsObject()
{
    const int current = options();
    QJsonObject object;
    for (Option option : {TasksFromAllUsers, IgnoreProjectState, IgnoreBlocked, IgnoreStartDate, FindOnlyTop}) {
        if (!(m_deferredTaskFinder && option == TasksFromAllUsers))
            object.insert(optionKey(option), (current & option) != 0);
    }
    return object;
}

QJsonObject TaskFinderConfig::statusFilterObject()
{
    const int current = statusFilter();
    QJsonObject object;
    // Relies on the statuses being single bits with Open the lowest and Deprecated the highest,
    // and on each bit between them being a status with a key of its own.
    for (int bit = TaskSemantics::Open; bit <= TaskSemantics::Deprecated; bit <<= 1)
        object.insert(TaskSemantics::valueFromStatus(static_cast<TaskSemantics::Status>(bit)), (current & bit) != 0);
    return object;
}

// With defaults 15 and an object holding only ignoreBlocked = false, the absent keys contribute 1,
// 2 and 8 and the result is 11; an empty object gives 15. In a non-empty object, a default bit
// that has no entry in keys is dropped.
int TaskFinderConfig::bitsFromObject(const QJsonObject& object, const QList<QPair<QString, int>>& keys, int defaults)
{
    if (object.isEmpty())
        return defaults;
    int bits = 0;
    for (const auto& key : keys) {
        const QJsonValue value = object.value(key.first);
        // A present key that holds no boolean reads as false.
        if (value.isUndefined() ? (defaults & key.second) : value.toBool())
            bits |= key.second;
    }
    return bits;
}
