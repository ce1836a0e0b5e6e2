#pragma once

#include <QObject>
#include <QString>

// The sort settings of the message lists, kept in a small local file:
// <per-application configuration directory>/<filename>.cfg holding
// {"sorting": {"role": int, "ascending": bool}}. The QML message lists share "MailLists".
//
// GUI thread only.
class MailListConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged FINAL)
    /// A sort role of the message lists; QML writes a number, truncated to an integer.
    Q_PROPERTY(double sortRole READ sortRoleValue WRITE setSortRoleValue NOTIFY sortRoleChanged FINAL)
    Q_PROPERTY(bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged FINAL)

public:
    explicit MailListConfig(QObject* parent = nullptr);

    QString filename() const { return m_filename; }
    void setFilename(const QString& filename);
    int sortRole() const { return m_sortRole; }
    void setSortRole(int role);
    double sortRoleValue() const { return m_sortRole; }
    void setSortRoleValue(double role) { setSortRole(static_cast<int>(role)); }
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending);
    // Where load() and save() read and write.
    QString path() const;

public Q_SLOTS:
    // A missing or unreadable file, or one without settings, changes nothing.
    void load();
    // Creates the configuration directory when needed, so the first save of a new installation
    // is kept. A file that cannot be written is left as it was.
    void save();

Q_SIGNALS:
    void filenameChanged();
    void sortRoleChanged();
    void sortAscendingChanged();

private:
    QString m_filename;
    int m_sortRole = 0;
    bool m_sortAscending = false;
};
