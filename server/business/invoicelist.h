#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "InvoiceList" of the module "InvoiceServer": one page of invoices or offers (by "type") for
// the invoice lists and the business statistics. Needs write_invoice (else AccessDenied).
//
// Request (every parameter optional unless said otherwise):
//   "filterString"     free text (each word must begin a word of the invoice number or each a
//                      word of the name), or a whole number above 0: the documents whose invoice
//                      number holds it as a word, in every status and whatever the business,
//                      customer and status filters say.
//   "offsetPosition"   rows to skip, 0..100000; "offsetCount" page size, 0..10000, where 0
//                      lists every match from the position on.
//   "statusFilter"     status names to include; names the registry lacks are dropped, and
//                      ParameterError answers when none is left (unless the filter is a number).
//   "businessGuids", "customerGuids"  one combined list: a document passes when it is related
//                      to any of them. Guids of no entity match nothing. More than
//                      MaxRelatedGuids together answer ParameterError.
//   "rangeProperty", "rangeBegin", "rangeEnd"  "finishDate", "payDate" or "issueDate" within
//                      [rangeBegin, rangeEnd), both UTC texts "yyyy-MM-dd hh:mm:ss"; no range
//                      unless both are given and the property is one of the three. A range text
//                      that is given but is no such date-time answers ParameterError.
//   "sortRole", "sortAsc"  "status" orders by the status weights of the kind; "name",
//                      "synopsis", "displayId", "dueDate", "lastModifiedTime" (the requester's
//                      own) by their values; "priority", which documents lack, and unknown roles
//                      leave the list in creation order, which also breaks ties.
//   "properties"       document properties to return per object.
//
// Answer: "objects", one map per document in list order, "guid" plus the requested properties.
// Deleted documents never appear. Request values reach the statement as bound values only.
class InvoiceList : public ServerFunction
{
    Q_OBJECT

public:
    // Most business and customer guids of one request, together.
    static constexpr int MaxRelatedGuids = 1000;

    InvoiceList() = default;

    // "InvoiceList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously, inside one read transaction; other events get no
    // answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
