#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QString>

// The vocabulary of invoices and offers: their status as the client names it, from and to the
// status names the server stores, with the display text, icon, colour and ordering weight of each.
// QML reaches the values through the uncreatable type (InvoiceSemantics.Paid).
//
// The status names and weights are read from the embedded server's status registry
// (AppServer::StatusDb), which start-up fills before the first call of instance(); the table of
// names is built once, on that first call.
//
// GUI thread only.
class InvoiceSemantics : public QObject
{
    Q_OBJECT
    /// "community/currency-eur"
    Q_PROPERTY(QString invoiceIcon READ invoiceIcon CONSTANT)
    /// "community/plus"
    Q_PROPERTY(QString createInvoiceIcon READ createInvoiceIcon CONSTANT)
    /// "community/attachment"
    Q_PROPERTY(QString attachInvoiceIcon READ attachInvoiceIcon CONSTANT)
    /// "community/handshake"
    Q_PROPERTY(QString offerIcon READ offerIcon CONSTANT)
    /// "community/plus"
    Q_PROPERTY(QString createOfferIcon READ createOfferIcon CONSTANT)
    /// "community/attachment"
    Q_PROPERTY(QString attachOfferIcon READ attachOfferIcon CONSTANT)
    /// "community/sack-percent"
    Q_PROPERTY(QString taxIcon READ taxIcon CONSTANT)

public:
    // Single bits, so that a set of statuses is a mask; a status itself is always one bit.
    enum Status
    {
        None = 0,
        Unsent = 1,
        Sent = 2,
        InRevision = 4,
        Deprecated = 8,
        Overdue = 16,
        Uncollectable = 32,
        Paid = 64,
        Rejected = 128,
        Commissioned = 256
    };
    Q_ENUM(Status)

    static InvoiceSemantics* instance();

    // The status name the registry holds for a single named status, asked at each call; empty for
    // None and for any other number, combinations of flags included.
    Q_INVOKABLE static QString valueFromStatus(InvoiceSemantics::Status status);

    // Exact, case-sensitive; None for any other text, the empty one included.
    Q_INVOKABLE InvoiceSemantics::Status statusFromValue(const QString& value) const;

    // An icon name of the control library's icon set; empty for a number that is no status.
    Q_INVOKABLE QString iconSourceFromStatus(InvoiceSemantics::Status status) const;
    // German display text, translated; empty for a number that is no status.
    Q_INVOKABLE QString statusText(InvoiceSemantics::Status status) const;
    // A palette colour; light cyan for None and for any number that is no status.
    Q_INVOKABLE QColor colorFromStatus(InvoiceSemantics::Status status) const;
    // The registry's rank of the status for offers or invoices; 0 where the status does not
    // apply to that kind or the registry does not know it.
    Q_INVOKABLE int weightFromStatus(bool offer, InvoiceSemantics::Status status) const;

    static QString invoiceIcon() { return QStringLiteral("community/currency-eur"); }
    static QString createInvoiceIcon() { return QStringLiteral("community/plus"); }
    static QString attachInvoiceIcon() { return QStringLiteral("community/attachment"); }
    static QString offerIcon() { return QStringLiteral("community/handshake"); }
    static QString createOfferIcon() { return QStringLiteral("community/plus"); }
    static QString attachOfferIcon() { return QStringLiteral("community/attachment"); }
    static QString taxIcon() { return QStringLiteral("community/sack-percent"); }

private:
    InvoiceSemantics();

    QHash<QString, Status> m_statusByValue;
};
