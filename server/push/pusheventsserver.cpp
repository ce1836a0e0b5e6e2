/*
 * Records which module object subscribed to which push ids and answers whether a push may go to a
 * connection. The subscribe function writes the table through the static methods, while
 * isSubscribed reads it and leaves the last word to the id's authenticator. A module's first
 * subscription creates both its entry and the watch on its destruction, which later removes the
 * entry if nothing else has.
 */
#include "pusheventsserver.h"

#include "protocol/modulepropmapper.h"
#include "protocol/pushevent.h"
#include "pushauthenticator.h"
#include "pushauthregistry.h"
#include "pusheventsautounsubscriber.h"
#include "pusheventsubscribe.h"
#include "pusheventunsubscribe.h"

#include <QDebug>

namespace AppServer {

QHash<const QObject*, QHash<QString, QString>> PushEventsServer::m_subscriptions;
QMutex PushEventsServer::m_mutex;

QString PushEventsServer::staticName()
{
    return QStringLiteral("pushEvents");
}

int PushEventsServer::staticId()
{
    return ModulePropMapper::instance()->idFromName(staticName());
}

QString PushEventsServer::name() const
{
    return staticName();
}

void PushEventsServer::createFunctions()
{
    registerFunction(new PushEventSubscribe(this));
    registerFunction(new PushEventUnsubscribe(this));
}

void PushEventsServer::subscribe(PushEventsServer* module, const QString& pushId, const QString& userGuid)
{
    if (!module)
        return;
    QMutexLocker locker(&m_mutex);
    auto entry = m_subscriptions.find(module);
    if (entry == m_subscriptions.end()) {
        m_subscriptions.insert(module, QHash<QString, QString>{{pushId, userGuid}});
        PushEventsAutoUnsubscriber::instance()->add(module);
        return;
    }
    entry->insert(pushId, userGuid);
}

void PushEventsServer::unsubscribe(PushEventsServer* module, const QString& pushId)
{
    QMutexLocker locker(&m_mutex);
    auto entry = m_subscriptions.find(module);
    if (entry == m_subscriptions.end())
        return;
    entry->remove(pushId);
    // With ids A and B, removing A keeps the entry and its watch; removing B then empties the
    // entry, and both go.
    if (entry->isEmpty()) {
        m_subscriptions.erase(entry);
        PushEventsAutoUnsubscriber::instance()->remove(module);
    }
}

void PushEventsServer::unsubscribe(PushEventsServer* module)
{
    QMutexLocker locker(&m_mutex);
    removeEntryLocked(module);
    PushEventsAutoUnsubscriber::instance()->remove(module);
}

void PushEventsServer::unsubscribeDestroyed(const QObject* module)
{
    QMutexLocker locker(&m_mutex);
    // The watch needs no removal here, since Qt drops a QObject's connections when it is
    // destroyed.
    removeEntryLocked(module);
}

void PushEventsServer::removeEntryLocked(const QObject* module)
{
    // The caller must already hold m_mutex, which is not recursive. The pointer is logged and
    // looked up, not dereferenced.
    qDebug().nospace() << "Unsubscribing from " << static_cast<const void*>(module);
    m_subscriptions.remove(module);
}

bool PushEventsServer::isSubscribed(PushEventsServer* module, PushEvent* push, Session* session)
{
    if (!push)
        return false;
    const QString pushId = push->eventId();
    QMutexLocker locker(&m_mutex);
    const auto entry = m_subscriptions.constFind(module);
    if (entry == m_subscriptions.cend())
        return false;
    const auto subscription = entry->constFind(pushId);
    if (subscription == entry->cend())
        return false;
    // The check runs with m_mutex held and gets the guid stored at subscription, not the session's
    // current one.
    return PushAuthRegistry::instance()->authenticatorForEvent(pushId)->check(push, subscription.value(), session);
}

int PushEventsServer::subscriptionCount(const PushEventsServer* module)
{
    QMutexLocker locker(&m_mutex);
    // value() gives an empty hash for an unknown module, hence 0, without adding an entry as
    // operator[] would.
    return m_subscriptions.value(module).size();
}

} // namespace AppServer
