#pragma once

#include <QDate>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class BusyObject;
class DateTimeEvent;
class GenericModelBase;
class OrvoSession;
template<class T>
class GenericModel;

// The date events (planning dates of tasks and projects) that already exist on the server,
// either those of one local day or those whose name matches a search text, so that an editor
// can link its date to one of them instead of making its own.
//
// One request runs at a time. A filter asked for meanwhile is kept, only the latest one, and
// sent once the running request has ended, so the list ends up showing what the user typed
// last. loaded() follows every request that was sent, answered or not; a refusal or a time-out
// leaves the list as it was and emits loadFailed with the German reason.
//
// GUI thread only.
class DateEventListBackend : public QObject
{
    Q_OBJECT
    /// The client session; not owned. A new one loads the last filter again.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged)
    /// DateTimeEvent items, in the server's order.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT)
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT)

public:
    explicit DateEventListBackend(QObject* parent = nullptr);
    ~DateEventListBackend() override;

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    GenericModelBase* model() const;
    GenericModel<DateTimeEvent>* events() const { return m_model; }
    BusyObject* busyObject() const { return m_busyObject; }

public Q_SLOTS:
    void loadByDateFilter(const QDate& filterDate);
    // An empty text still searches by name.
    void loadByNameFilter(const QString& filterName);
    // Empties the list once no request runs; the last filter stays for refresh().
    void clear();
    // Sends the last filter again; nothing before the first load.
    void refresh();
    void onDateEventList(const QJsonArray& events);

Q_SIGNALS:
    void sessionChanged();
    void loaded();
    // reason: the German text for the user.
    void loadFailed(QString reason);

private:
    // A date (QDate) or a name (QString); invalid for none.
    void load(const QVariant& filter);
    void send(const QVariant& filter);
    // Ends a request: loaded(), then the filter asked for meanwhile.
    void finishRequest();
    void resetModel(const QJsonArray& events);

    QPointer<OrvoSession> m_session;
    BusyObject* m_busyObject;
    GenericModel<DateTimeEvent>* m_model;
    QVariant m_lastFilter;
    QVariant m_pendingFilter;
};
