#pragma once

#include "session/sessionobject.h"
#include "framework/tasksemantics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class AbstractSettings;

// The saved search settings of one task finder: the statuses it shows, its search options, its
// sorting and the user it concerns, kept per user on the server as the JSON settings document
// named by filename, so that a finder opens with the same settings on any machine.
//
// Options and status filter start unset (-1): their getters then store and return the defaults,
// so an owner may change the defaults until the first read. Each setting that differs from its
// default sets one bit of the modified-property flags; isDefault is true while none is set. The
// user filter takes no part in the flags.
//
// The finder of deferred tasks (deferredTaskFinder) stores and reads only its options (without
// tasksFromAllUsers) and its sorting.
//
// GUI thread only.
class TaskFinderConfig : public SessionObject
{
    Q_OBJECT
    /// Name of the settings document on the server ("TaskFinder", "RelevantTasks", ...).
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    /// Guid of the user the finder concerns.
    Q_PROPERTY(QString filterUserGuid READ filterUserGuid WRITE setFilterUserGuid NOTIFY filterUserGuidChanged)
    /// The chosen Options, combined by bitwise or.
    Q_PROPERTY(int options READ options WRITE setOptions NOTIFY optionsChanged)
    /// The chosen statuses as a mask of TaskSemantics::Status bits.
    Q_PROPERTY(int statusFilter READ statusFilter WRITE setStatusFilter NOTIFY statusFilterChanged)
    /// The sort role; the default sort role while none was chosen.
    Q_PROPERTY(QString sortRole READ sortRole WRITE setSortRole NOTIFY sortRoleChanged)
    /// Whether the result is sorted ascending.
    Q_PROPERTY(bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged)
    /// Whether this configures the finder of deferred tasks, which keeps less.
    Q_PROPERTY(bool deferredTaskFinder READ deferredTaskFinder WRITE setDeferredTaskFinder NOTIFY
                   deferredTaskFinderChanged)
    /// True while every flagged setting equals its default.
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY isDefaultChanged)

public:
    enum Option
    {
        None = 0,
        TasksFromAllUsers = 1,
        IgnoreProjectState = 2,
        IgnoreBlocked = 4,
        IgnoreStartDate = 8,
        FindOnlyTop = 16
    };
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    // Bits of the modified-property flags.
    enum ModifiedProperty
    {
        SortRoleModified = 1,
        StatusFilterModified = 2,
        OptionsModified = 4,
        SortDirectionModified = 8
    };

    // The value of options and statusFilter before they are set or read.
    static constexpr int Unset = -1;

    explicit TaskFinderConfig(QObject* parent = nullptr);

    // The stored key of a single option; empty for None, for combinations and other values.
    Q_INVOKABLE static QString optionKey(TaskFinderConfig::Options option);

    QString filename() const { return m_filename; }
    void setFilename(const QString& name);
    QString filterUserGuid() const { return m_filterUserGuid; }
    void setFilterUserGuid(const QString& guid);
    // Unset options become the default options here.
    int options();
    // Masked with the options filter mask.
    void setOptions(int value);
    // An unset status filter becomes the default status filter here.
    int statusFilter();
    void setStatusFilter(int value);
    // An empty sort role becomes the default sort role here.
    QString sortRole();
    void setSortRole(const QString& role);
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending);
    bool deferredTaskFinder() const { return m_deferredTaskFinder; }
    void setDeferredTaskFinder(bool deferred);
    bool isDefault() const { return m_modifiedPropertyFlags == 0; }

    // The defaults are set where the finder is declared; they change no setting and emit nothing
    // but isDefaultChanged.
    Q_INVOKABLE void setDefaultStatusFilter(int value);
    Q_INVOKABLE void setDefaultOptions(int value);
    Q_INVOKABLE void setDefaultSortRole(const QString& role);
    // Back to the defaults (the user filter to the logged-in user), then loaded(); saves nothing.
    Q_INVOKABLE void clear();

    // For the owning list: the options that may be set at all. Set options lose the others.
    void setOptionsFilterMask(int mask);
    void setModifiedPropertyFlags(int flags) { m_modifiedPropertyFlags = flags; }
    int modifiedPropertyFlags() const { return m_modifiedPropertyFlags; }

public Q_SLOTS:
    // Replaces the stored document with the current settings. Refused by the settings document
    // before its first load and without a session; the settings stay as they are.
    void save();

Q_SIGNALS:
    void filenameChanged();
    void filterUserGuidChanged();
    void optionsChanged();
    void statusFilterChanged();
    void sortRoleChanged();
    void sortAscendingChanged();
    void deferredTaskFinderChanged();
    void isDefaultChanged();
    // A stored document was applied, or clear() ran: views and the owning list re-read.
    void loaded();
    void saved();

protected:
    void onSessionChanged() override;

private Q_SLOTS:
    void applyDocument(const QJsonDocument& document);

private:
    void updateFlag(int flag, bool modified);
    void replaceOptions(int value);
    void replaceStatusFilter(int value);
    void replaceFilterUserGuid(const QString& guid);
    QJsonObject optionsObject();
    QJsonObject statusFilterObject();
    // The bits of the keys in object, absent keys taking theirs from defaults.
    static int bitsFromObject(const QJsonObject& object, const QList<QPair<QString, int>>& keys, int defaults);

    QString m_filename;
    bool m_deferredTaskFinder = false;
    AbstractSettings* m_settings = nullptr;
    QString m_sortRole;
    QString m_filterUserGuid;
    int m_options = Unset;
    int m_statusFilter = Unset;
    bool m_sortAscending = false;
    QString m_defaultSortRole = QStringLiteral("lastModifiedTime");
    QString m_sessionUserGuid;
    int m_defaultOptions = TasksFromAllUsers | IgnoreProjectState | IgnoreBlocked | IgnoreStartDate;
    int m_optionsFilterMask = 0xFFFF;
    int m_defaultStatusFilter =
        TaskSemantics::Open | TaskSemantics::InProgress | TaskSemantics::ForReview | TaskSemantics::Paused;
    bool m_defaultSortAscending = false;
    int m_modifiedPropertyFlags = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TaskFinderConfig::Options)
