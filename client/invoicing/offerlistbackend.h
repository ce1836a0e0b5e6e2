#pragma once

#include <QObject>
#include <QPointer>

class OrvoSession;

// The offer finder's handle on the session. Offers themselves are listed by an
// InvoiceListBackend in offer style; this type only carries the session for the views that
// declare it.
//
// GUI thread only.
class OfferListBackend : public QObject
{
    Q_OBJECT
    /// The client session; null until set.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged)

public:
    explicit OfferListBackend(QObject* parent = nullptr);

    OrvoSession* session() const { return m_session; }
    // Drops every connection from the old session to this object.
    void setSession(OrvoSession* session);

Q_SIGNALS:
    void sessionChanged();

private:
    QPointer<OrvoSession> m_session;
};
