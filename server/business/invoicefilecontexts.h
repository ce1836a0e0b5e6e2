#pragma once

#include "files/filecontexts.h"

namespace AppServer {

// The contexts of the files that hang below an invoice or offer: 0 "preview" (from the base
// table) and 1 "attachment", the files the invoice editor lists.
class InvoiceFileContexts : public FileContexts
{
public:
    enum Context {
        Preview = 0,
        Attachment = 1,
    };

    // Built on first use, thread-safe; read-only afterwards, so any thread may read it.
    static const InvoiceFileContexts* instance();

    InvoiceFileContexts();
};

} // namespace AppServer
