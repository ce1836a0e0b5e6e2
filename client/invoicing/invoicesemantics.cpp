/*
 * Translates between the stored status names and the Status values: names are looked up in a hash
 * filled by the constructor, values go through a switch. The two lists are separate, so a new
 * status has to be entered in both.
 */
#include "invoicesemantics.h"

InvoiceSemantics::InvoiceSemantics()
    : m_statusByValue{ {QStringLiteral("open"), Unsent},
                       {QStringLiteral("pending"), Sent},
                       {QStringLiteral("review"), InRevision},
                       {QStringLiteral("deprecated"), Deprecated},
                       {QStringLiteral("overdue"), Overdue},
                       {QStringLiteral("uncollectable"), Uncollectable},
                       {QStringLiteral("paid"), Paid},
                       {QStringLiteral("rejected"), Rejected},
                       {QStringLiteral("commissioned"), Commissioned} }
{
}

InvoiceSemantics* InvoiceSemantics::instance()
{
    // Built at the first call and shared by all later ones.
    static InvoiceSemantics semantics;
    return &semantics;
}

InvoiceSemantics::Status InvoiceSemantics::statusFromValue(const QString& value) const
{
    return m_statusByValue.value(value, None);
}

QString InvoiceSemantics::valueFromStatus(Status status)
{
    switch (status) {
    case Unsent:
        return QStringLiteral("open");
    case Sent:
        return QStringLiteral("pending");
    case InRevision:
        return QStringLiteral("review");
    case Deprecated:
        return QStringLiteral("deprecated");
    case Overdue:
        return QStringLiteral("overdue");
    case Uncollectable:
        return QStringLiteral("uncollectable");
    case Paid:
        return QStringLiteral("paid");
    case Rejected:
        return QStringLiteral("rejected");
    case Commissioned:
        return QStringLiteral("commissioned");
    // There is no default case, so a compiler that checks switches over enums can report a status
    // without a name. A combination such as Sent and Paid (2 + 64 = 66) matches no case and
    // reaches the empty text below.
    case None:
        break;
    }
    return QString();
}
