/*
 * Fetches date events by day or by name and fills the list model with them. Both load methods wrap
 * their argument in a QVariant whose type tells the two searches apart; load() sends it or, while
 * the busy object is busy, parks it as pending. send() makes a client for the one request, whose
 * answer replaces the items through onDateEventList(). Once the busy object is idle again,
 * finishRequest() announces the end and sends the parked filter.
 */
#include "dateeventlistbackend.h"

#include "calendar/datetimeevent.h"
#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "framework/entitysemantics.h"
#include "framework/genericmodel.h"
#include "framework/modulefailurerelay.h"
#include "framework/responsetext.h"
#include "session/orvosession.h"
#include "timetracking/controllingclient.h"

#include <QJsonObject>

DateEventListBackend::DateEventListBackend(QObject* parent)
    : QObject(parent)
    , m_busyObject(new BusyObject(this))
    , m_model(new GenericModel<DateTimeEvent>(this))
{
}

DateEventListBackend::~DateEventListBackend() = default;

GenericModelBase* DateEventListBackend::model() const
{
    return m_model;
}

void DateEventListBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    m_session = session;
    refresh();
    Q_EMIT sessionChanged();
}

void DateEventListBackend::loadByDateFilter(const QDate& filterDate)
{
    load(QVariant(filterDate));
}

void DateEventListBackend::loadByNameFilter(const QString& filterName)
{
    // A null text would read as no filter at all.
    load(QVariant(filterName.isNull() ? QStringLiteral("") : filterName));
}

void DateEventListBackend::refresh()
{
    // Asks whether a filter was sent before, not whether it holds a usable date: a QVariant around
    // an invalid QDate is itself valid.
    if (m_lastFilter.isValid())
        load(m_lastFilter);
}

void DateEventListBackend::load(const QVariant& filter)
{
    if (m_busyObject->isBusy()) {
        // Sent once the running request has ended; an earlier wish is superseded.
        m_pendingFilter = filter;
        return;
    }
    send(filter);
}

void DateEventListBackend::send(const QVariant& filter)
{
    if (!m_session)
        return;
    auto* client = m_session->createClient<AppServer::ControllingClient>(OrvoSession::Main);
    if (!client)
        return;
    m_busyObject->busyDuringObjectLifetime(client);
    QPointer<DateEventListBackend> self(this);
    // Registered after the client has made the object busy, so that it waits for this request.
    m_busyObject->runWhenIdle([self] {
        if (self)
            self->finishRequest();
    });
    connect(client, &AppServer::ControllingClient::sigDateEventList, this, &DateEventListBackend::onDateEventList);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [this](int code) { Q_EMIT loadFailed(ResponseText::forCode(code)); });
    // Stored only once a client exists: a filter dropped for want of a session or client does not
    // become the one refresh() repeats.
    m_lastFilter = filter;
    if (filter.userType() == QMetaType::QDate)
        client->listDateEvents(filter.toDate());
    else
        client->listDateEvents(filter.toString());
    client->setDone();
}

void DateEventListBackend::finishRequest()
{
    // A slot of loaded() may delete this object or start a request of its own, so both are checked
    // before the pending filter goes out.
    QPointer<DateEventListBackend> self(this);
    Q_EMIT loaded();
    if (!self || !m_pendingFilter.isValid() || m_busyObject->isBusy())
        return;
    const QVariant filter = m_pendingFilter;
    // Taken out before sending, or the end of the next request would send it once more.
    m_pendingFilter = QVariant();
    send(filter);
}

void DateEventListBackend::clear()
{
    QPointer<DateEventListBackend> self(this);
    // Waiting for idle keeps a request under way from refilling the list after it was emptied.
    m_busyObject->runWhenIdle([self] {
        if (self)
            self->resetModel({});
    });
}

void DateEventListBackend::onDateEventList(const QJsonArray& events)
{
    resetModel(events);
}

void DateEventListBackend::resetModel(const QJsonArray& events)
{
    m_model->beginBulkReset();
    QVector<DateTimeEvent*>& items = m_model->bulkItems();
    // deleteLater() keeps the old items alive until control is back in the event loop, for users
    // that still hold a pointer during the reset.
    for (DateTimeEvent* item : qAsConst(items))
        item->deleteLater();
    items.clear();
    for (const QJsonValue& value : events) {
        const QJsonObject object = value.toObject();
        auto* item = new DateTimeEvent(m_model);
        item->setGuid(object.value(QStringLiteral("eventGuid")).toString());
        item->setDateTime(utcDateTimeFromString(object.value(QStringLiteral("dateTime")).toString()).toLocalTime());
        item->setName(object.value(QStringLiteral("name")).toString());
        item->setOwner(object.value(QStringLiteral("ownerGuid")).toString());
        item->setOwnerEntityType(
            EntitySemantics::entityTypeFromString(object.value(QStringLiteral("ownerType")).toString()));
        items.append(item);
    }
    m_model->endBulkReset();
}
