#include "sessionobject.h"

#include <QVariant>

SessionObject::SessionObject(QObject* parent)
    : QObject(parent)
    , m_busyObject(new BusyObject(this))
{
}

void SessionObject::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    if (m_session) {
        disconnect(m_session, nullptr, this, nullptr);
        disconnect(this, nullptr, m_session, nullptr);
    }
    m_session = session;
    if (m_session)
        onSessionAssigned();

    // A copy: a child made while the session travels down is not visited by this call.
    const QObjectList children = this->children();
    const QVariant value = QVariant::fromValue(m_session.data());
    for (QObject* child : children)
        child->setProperty("session", value);

    if (m_session)
        onSessionChanged();
    Q_EMIT sessionChanged();
}
