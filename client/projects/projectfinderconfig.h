#pragma once

#include "session/sessionobject.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

class AbstractSettings;

// The saved search settings of one project finder: the statuses it shows, its options, its
// sorting and the user it concerns, kept per user on the server as the JSON settings document
// named by filename ("ProjectFinder", "InvoiceProjectList", "OfferProjectList"), so that a
// finder opens with the settings the user applied last, on any machine.
//
// Options and status filter start unset (-1) and the sort role empty: their getters then store
// and return the defaults, so the finder's declaration may change the defaults until the first
// read. Each setting that differs from its default sets one bit of the modified-property flags;
// isDefault is true while none is set, and the finder shows a mark while it is false. The user
// filter takes no part in the flags.
//
// GUI thread only.
class ProjectFinderConfig : public SessionObject
{
    Q_OBJECT
    /// Name of the settings document on the server.
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)
    /// Guid of the user the finder concerns.
    Q_PROPERTY(QString filterUserGuid READ filterUserGuid WRITE setFilterUserGuid NOTIFY filterUserGuidChanged)
    /// The chosen Options, combined by bitwise or.
    Q_PROPERTY(int options READ options WRITE setOptions NOTIFY optionsChanged)
    /// The chosen statuses as a mask of ProjectSemantics::Status bits.
    Q_PROPERTY(int statusFilter READ statusFilter WRITE setStatusFilter NOTIFY statusFilterChanged)
    /// The sort role; the default sort role while none was chosen.
    Q_PROPERTY(QString sortRole READ sortRole WRITE setSortRole NOTIFY sortRoleChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged)
    /// True while every flagged setting equals its default.
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY isDefaultChanged)

public:
    enum class Options
    {
        None = 0,
        ProjectsFromAllUsers = 1,
        FindOnlyTop = 2
    };
    Q_ENUM(Options)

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

    explicit ProjectFinderConfig(QObject* parent = nullptr);

    QString filename() const { return m_filename; }
    void setFilename(const QString& name);
    QString filterUserGuid() const { return m_filterUserGuid; }
    void setFilterUserGuid(const QString& guid);
    // Unset options become the default options here.
    int options();
    void setOptions(int value);
    // An unset status filter becomes the default status filter here.
    int statusFilter();
    void setStatusFilter(int value);
    // An empty sort role becomes the default sort role here.
    QString sortRole();
    void setSortRole(const QString& role);
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending);
    bool isDefault() const { return m_modifiedPropertyFlags == 0; }

    // The defaults are set where the finder is declared; they change no setting and emit nothing
    // but isDefaultChanged.
    Q_INVOKABLE void setDefaultStatusFilter(int value);
    Q_INVOKABLE void setDefaultOptions(int value);
    Q_INVOKABLE void setDefaultSortRole(const QString& role);
    // Back to the defaults (the user filter to the logged-in user), then loaded(); saves nothing.
    Q_INVOKABLE void clear();

    void setModifiedPropertyFlags(int flags);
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

    QString m_filename;
    AbstractSettings* m_settings = nullptr;
    QString m_sortRole;
    QString m_filterUserGuid;
    int m_options = Unset;
    int m_statusFilter = Unset;
    bool m_sortAscending = false;
    QString m_defaultSortRole = QStringLiteral("lastModifiedTime");
    QString m_defaultFilterUserGuid;
    int m_defaultOptions = int(Options::ProjectsFromAllUsers);
    int m_defaultStatusFilter = 7;
    bool m_defaultSortAscending = false;
    int m_modifiedPropertyFlags = 0;
};
