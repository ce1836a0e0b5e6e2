#pragma once

#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AsyncResult;
class BusinessListItem;

namespace AppServer {
class InvoiceClient;
}

// The figures of the business statistics page for one business (business.guid, set by the
// page): keyData, the gross and net sums of its draft, overdue and billed invoices and of its
// draft and pending offers; and statistics, the sums, discounts and taxes of its invoices in a
// period that the page chooses (loadStatistics with "statMode" and the period's keys). Both
// follow every invoice or offer created or changed, whichever business it concerns.
//
// A load that fails keeps the figures shown. Loads may overlap; the last one to finish wins.
//
// GUI thread only.
class BusinessStatsBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(BusinessListItem* business READ business CONSTANT)
    Q_PROPERTY(QJsonObject keyData READ keyData NOTIFY keyDataChanged)
    Q_PROPERTY(QJsonObject statistics READ statistics NOTIFY statisticsChanged)

public:
    // The error numbers of a load's result.
    enum LoadError
    {
        NoSession = 0,
        NoConnection = 1,
        NoBusiness = 2
    };

    explicit BusinessStatsBackend(QObject* parent = nullptr);
    ~BusinessStatsBackend() override;

    BusinessListItem* business() const { return m_business; }
    QJsonObject keyData() const { return m_keyData; }
    QJsonObject statistics() const { return m_statistics; }

    // The figures of the lists a load's result carries.
    static QJsonObject keyDataFrom(const QJsonObject& lists);
    static QJsonObject statisticsFrom(const QJsonArray& invoices);

public Q_SLOTS:
    // Succeeds with {"invoices": [...], "offers": [...]}; changes no figure.
    AsyncResult* loadKeyData();
    // Succeeds with the invoices of the filter's period; changes no figure. Kept as the filter
    // that later changes reload with.
    AsyncResult* loadStatistics(const QJsonObject& filter);

public:
    // The figures taken from result once it finishes successfully.
    Q_INVOKABLE void commitAsyncKeyData(AsyncResult* result);
    Q_INVOKABLE void commitAsyncStatistics(AsyncResult* result);

Q_SIGNALS:
    void keyDataChanged();
    void statisticsChanged();

protected Q_SLOTS:
    void refresh();

protected:
    void onSessionChanged() override;

private:
    using ListAnswer = std::function<void(bool answered, const QJsonArray& objects)>;

    AsyncResult* newResult();
    // Finishes result at once with error; gives it back for the caller to return.
    static AsyncResult* finishFailed(AsyncResult* result, LoadError error);
    // Sends one invoice list request; done runs once, with the list or without an answer.
    bool requestList(const QStringList& properties, const QJsonArray& statuses, int type, const ListAnswer& done,
                     const QString& rangeProperty = QString(), const QJsonObject& filter = QJsonObject());
    void setKeyData(const QJsonObject& keyData);
    void setStatistics(const QJsonObject& statistics);
    void installPushClient();
    void releasePushClient();

    BusinessListItem* m_business;
    QJsonObject m_keyData;
    QJsonObject m_statistics;
    QJsonObject m_lastFilter;
    QPointer<AppServer::InvoiceClient> m_pushClient;
};
