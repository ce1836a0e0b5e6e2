#pragma once

#include "session/sessionobject.h"

#include <QJsonDocument>
#include <QString>

class AbstractSettings;

// The options of the user finder, its sort role and direction, kept per user on the server as
// the JSON settings document named by filename ("UserFinder"), so that the finder sorts the same
// way on every machine. Each option that differs from its default sets one bit of the modified
// flags; isDefault is true while none is set.
//
// The config is busy while its document loads, so a list that chains its busy object waits for
// the stored sorting before it asks the server.
//
// GUI thread only.
class UserFinderConfig : public SessionObject
{
    Q_OBJECT
    /// Name of the settings document on the server.
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged FINAL)
    /// "name" (the login name), "firstname" or "lastname"; the default role while none was chosen.
    Q_PROPERTY(QString sortRole READ sortRole WRITE setSortRole NOTIFY sortRoleChanged FINAL)
    /// Whether the users are listed in ascending order.
    Q_PROPERTY(bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged FINAL)
    /// True while role and direction are the defaults.
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY isDefaultChanged FINAL)

public:
    // Bits of the modified flags.
    enum ModifiedProperty
    {
        SortRoleModified = 1,
        SortDirectionModified = 2
    };

    explicit UserFinderConfig(QObject* parent = nullptr);

    QString filename() const { return m_filename; }
    void setFilename(const QString& name);
    // An empty sort role becomes the default role here (without a signal).
    QString sortRole();
    void setSortRole(const QString& role);
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending);
    bool isDefault() const { return m_modifiedPropertyFlags == 0; }
    int modifiedPropertyFlags() const { return m_modifiedPropertyFlags; }
    // isDefaultChanged() when the flags differ.
    void setModifiedPropertyFlags(int flags);

    // Changes no setting; a chosen role is compared with the new default.
    Q_INVOKABLE void setDefaultSortRole(const QString& role);
    // Back to the defaults, then loaded(); saves nothing.
    Q_INVOKABLE void clear();

    AbstractSettings* settings() const { return m_settings; }

public Q_SLOTS:
    // Stores role and direction as the document's "sorting"; saved() follows the server's
    // confirmation. The settings document refuses before its first load and without a session.
    void save();

Q_SIGNALS:
    void filenameChanged();
    void sortRoleChanged();
    void sortAscendingChanged();
    void isDefaultChanged();
    // A stored document was applied, or clear() ran.
    void loaded();
    void saved();

private Q_SLOTS:
    void applyDocument(const QJsonDocument& document);

private:
    void updateFlag(int flag, bool modified);

    QString m_filename;
    AbstractSettings* m_settings = nullptr;
    QString m_sortRole;
    QString m_defaultSortRole = QStringLiteral("name");
    bool m_defaultSortAscending = true;
    // Starts at the default direction: a finder without a stored document lists in the order it
    // reports as the default.
    bool m_sortAscending = m_defaultSortAscending;
    int m_modifiedPropertyFlags = 0;
};
