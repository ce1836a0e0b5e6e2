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
    static InvoiceSemantics semantics;
    return &semantics;
}

InvoiceSemantics::Status InvoiceSemantics::statusFromValue(const QString& value) const
{
    return m_statusByValue.value(value, None);
}
