/*
 * Adds the attachment context to the base class's table and shares one static instance.
 */
#include "invoicefilecontexts.h"

namespace AppServer {

const InvoiceFileContexts* InvoiceFileContexts::instance()
{
    static const InvoiceFileContexts contexts;
    return &contexts;
}

InvoiceFileContexts::InvoiceFileContexts()
{
    add(Attachment, QStringLiteral("attachment"));
}

} // namespace AppServer
