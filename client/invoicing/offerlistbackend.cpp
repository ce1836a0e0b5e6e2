/*
 * Stores the session in a guarded pointer, unhooks the old one and announces a change only when
 * the session differs.
 */
#include "offerlistbackend.h"

#include "session/orvosession.h"

OfferListBackend::OfferListBackend(QObject* parent)
    : QObject(parent)
{
}

void OfferListBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    Q_EMIT sessionChanged();
}
