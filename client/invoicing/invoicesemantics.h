#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The vocabulary of invoices and offers: their status as the client names it, from and to the
// status names the server stores. QML reaches the values through the uncreatable type
// (InvoiceSemantics.Paid).
//
// GUI thread only.
class InvoiceSemantics : public QObject
{
    Q_OBJECT

public:
    // Single bits, so that a set of statuses is a mask.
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

    // The status name the server stores for a single named status; empty for None and for any
    // other number, combinations of flags included.
    Q_INVOKABLE static QString valueFromStatus(InvoiceSemantics::Status status);

    // Exact, case-sensitive; None for any other text, the empty one included.
    Q_INVOKABLE InvoiceSemantics::Status statusFromValue(const QString& value) const;

private:
    InvoiceSemantics();

    QHash<QString, Status> m_statusByValue;
};
