"use strict";
// Lays out the invoice and offer documents that the program publishes on its WebChannel as PDF
// files and hands each one back as Base64 text. The program starts the page once it has loaded:
//   initPdfMake({host, webChannelObjectName})
//   host                  the WebChannel's WebSocket URL (with its per-login path)
//   webChannelObjectName  the id of the object that holds the document (invoiceData), announces
//                         each new one (invoiceDataChanged) and takes the PDF (setPdfData)
// Only documents announced after the page connected are laid out: the one the object holds at
// that moment was printed before, and printing it again would store it twice when the user
// comes back to the page. The page never logs document data, navigates nowhere and loads
// nothing: fonts and the logo come with the scripts and the document.
(function () {
    // What the page does: status "idle" (not started), "connecting", "connected" or "error";
    // the number of PDFs handed back and of documents that could not be laid out.
    const page = { status: "idle", layouts: 0, failures: 0 };
    window.invoicePage = page;

    // A bank payment code holds at most this many characters of the name and the remittance text.
    const EpcNameLength = 70;
    const EpcRemittanceLength = 140;

    function text(value) {
        return typeof value === "string" ? value : "";
    }

    function list(value) {
        return Array.isArray(value) ? value : [];
    }

    function record(value) {
        return value && typeof value === "object" && !Array.isArray(value) ? value : {};
    }

    // pdfmake would fetch an image named by an address; the program sends none but data URLs,
    // and a node that names anything else is left blank.
    function localOnly(node) {
        if (Array.isArray(node))
            return node.map(localOnly);
        if (!node || typeof node !== "object")
            return node;
        if ("image" in node && !/^data:image\//.test(String(node.image)))
            return { text: "" };
        const result = {};
        for (const key of Object.keys(node))
            result[key] = localOnly(node[key]);
        return result;
    }

    function content(value) {
        return { stack: localOnly(list(value)) };
    }

    function hasContent(value) {
        return list(value).length > 0;
    }

    // "yyyy-MM-dd hh:mm:ss" in UTC as a Date; undefined for anything else.
    function utcDate(value) {
        const parts = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(text(value));
        if (!parts)
            return undefined;
        return new Date(Date.UTC(+parts[1], +parts[2] - 1, +parts[3], +parts[4], +parts[5], +parts[6]));
    }

    function info(doc) {
        const pdfInfo = record(doc.pdfInfo);
        const result = {};
        for (const key of ["title", "author", "subject", "keywords", "creator", "producer"])
            result[key] = text(pdfInfo[key]);
        const created = utcDate(pdfInfo.creationDate);
        if (created)
            result.creationDate = created;
        return result;
    }

    function label(value) {
        return { text: text(value), style: "sectionLabel" };
    }

    function companyBlock(doc) {
        const company = record(doc.company);
        const strings = record(doc.strings);
        const lines = [{ text: text(company.name), bold: true }].concat(list(company.address).map(text));
        for (const extra of [company.url, company.email, company.fn]) {
            if (text(extra))
                lines.push(text(extra));
        }
        if (text(company.uid))
            lines.push(text(strings.uid) + ": " + text(company.uid));
        if (text(company.taxNumber))
            lines.push(text(strings.taxNumber) + ": " + text(company.taxNumber));
        const logo = /^data:image\//.test(text(company.logo)) ? { image: company.logo, fit: [160, 80] } : { text: "" };
        return { columns: [logo, { stack: lines, alignment: "right", fontSize: 9 }], margin: [0, 0, 0, 30] };
    }

    function customerBlock(doc) {
        const customer = record(doc.customer);
        const strings = record(doc.strings);
        const lines = [{ text: text(customer.name), bold: true }].concat(list(customer.address).map(text));
        if (text(customer.uid))
            lines.push(text(strings.uid) + ": " + text(customer.uid));
        return { stack: lines, margin: [0, 0, 0, 24] };
    }

    function headerBlock(doc) {
        const sections = record(doc.sections);
        const header = record(sections.header);
        const period = record(sections.referencePeriod);
        const blocks = [{
            columns: [
                { text: (text(header.title) + " " + text(header.number)).trim(), style: "title" },
                { text: text(header.date), alignment: "right", margin: [0, 6, 0, 0] },
            ],
        }];
        if (text(header.name))
            blocks.push({ text: text(header.name), bold: true, margin: [0, 4, 0, 0] });
        if (text(header.referenceNumber))
            blocks.push({ text: text(header.referenceNumber), margin: [0, 2, 0, 0] });
        if (period.visible === true && text(period.period))
            blocks.push({ text: text(period.label) + ": " + text(period.period), margin: [0, 8, 0, 0] });
        return blocks;
    }

    function lineTable(doc) {
        const strings = record(doc.strings);
        const sections = record(doc.sections);
        const head = ["position", "description", "quantity", "rate", "net"].map((key, index) => ({
            text: text(strings[key]),
            style: "tableHeader",
            alignment: index >= 2 ? "right" : "left",
        }));
        const rows = list(doc.lineItems).map((entry, index) => {
            const item = record(entry);
            return [
                String(index + 1),
                text(item.title),
                { text: text(item.quantity), alignment: "right" },
                { text: text(item.rate), alignment: "right" },
                { text: text(item.exclusiveSum), alignment: "right" },
            ];
        });
        return [
            label(record(sections.table).label),
            {
                table: { headerRows: 1, widths: [18, "*", 50, 75, 80], body: [head].concat(rows) },
                layout: "lightHorizontalLines",
            },
        ];
    }

    function totalsTable(doc) {
        const totals = record(doc.totals);
        const row = (entry, bold) => [
            { text: text(record(entry).name), bold: bold },
            { text: text(record(entry).value), alignment: "right", bold: bold },
        ];
        const body = [row(totals.subtotal, false)];
        const discount = record(totals.discount);
        if (text(discount.value))
            body.push(row(discount, false));
        for (const tax of list(totals.taxes))
            body.push(row(tax, false));
        body.push(row(totals.total, true));
        return {
            columns: [{ text: "", width: "*" }, { width: "auto", table: { widths: [150, 90], body: body }, layout: "noBorders" }],
            margin: [0, 8, 0, 0],
        };
    }

    function descriptions(doc) {
        const section = record(record(doc.sections).descriptions);
        const items = list(doc.lineItems).map(record).map((item, index) => ({ item: item, index: index }))
            .filter((entry) => hasContent(entry.item.description));
        if (section.visible !== true || !items.length)
            return [];
        const blocks = [label(section.label)];
        for (const entry of items) {
            blocks.push({ text: String(entry.index + 1) + ". " + text(entry.item.title), bold: true, margin: [0, 4, 0, 2] });
            blocks.push(content(entry.item.description));
        }
        return blocks;
    }

    // The bank transfer as EPC069-12 text: the code banking apps read to fill a transfer form.
    function epcText(doc) {
        const payment = record(record(doc.company).payment);
        const number = text(record(record(doc.sections).header).number);
        return [
            "BCD", "002", "1", "SCT",
            text(payment.bic).replace(/\s+/g, ""),
            text(payment.receiver).slice(0, EpcNameLength),
            text(payment.iban).replace(/\s+/g, ""),
            "EUR" + text(payment.total),
            "", "",
            number.slice(0, EpcRemittanceLength),
        ].join("\n");
    }

    function bankTable(doc) {
        const strings = record(doc.strings);
        const payment = record(record(doc.company).payment);
        const rows = [
            [strings.receiver, payment.receiver],
            [strings.iban, payment.iban],
            [strings.bic, payment.bic],
            [strings.bank, payment.bank],
            [strings.total, text(record(record(doc.totals).total).value)],
            [strings.use, record(record(doc.sections).header).number],
            [strings.duedate, payment.duedate],
        ];
        return {
            table: { widths: ["auto", "*"], body: rows.map((row) => [{ text: text(row[0]), bold: true }, text(row[1])]) },
            layout: "noBorders",
            fontSize: 9,
        };
    }

    function paymentBlock(doc) {
        const section = record(record(doc.sections).payment);
        const blocks = [];
        if (section.visible === true)
            blocks.push(label(section.label), content(section.description));
        if (section.qrVisible === true) {
            blocks.push({
                columns: [
                    { qr: epcText(doc), fit: 120, eccLevel: "M", width: "auto" },
                    { stack: [{ text: text(section.qrDescription), fontSize: 8, margin: [0, 0, 0, 6] }, bankTable(doc)] },
                ],
                columnGap: 16,
                margin: [0, 10, 0, 0],
                unbreakable: true,
            });
        }
        return blocks;
    }

    function textSections(doc) {
        const sections = record(doc.sections);
        const blocks = [];
        for (const key of ["confirmation", "description", "validity"]) {
            const section = record(sections[key]);
            if (section.visible === true && hasContent(section.text))
                blocks.push(label(section.label), content(section.text));
        }
        return blocks;
    }

    function signatureBlock(doc) {
        const section = record(record(doc.sections).signature);
        if (section.visible !== true)
            return [];
        const field = (caption) => ({
            stack: [
                { canvas: [{ type: "line", x1: 0, y1: 0, x2: 200, y2: 0, lineWidth: 0.5 }] },
                { text: text(caption), fontSize: 9, margin: [0, 4, 0, 0] },
            ],
        });
        return [{ columns: [field(section.dateLocation), field(section.signature)], margin: [0, 60, 0, 0], unbreakable: true }];
    }

    function definition(doc) {
        const strings = record(doc.strings);
        return {
            info: info(doc),
            pageSize: "A4",
            pageMargins: [50, 50, 50, 60],
            content: [].concat(
                companyBlock(doc),
                customerBlock(doc),
                headerBlock(doc),
                lineTable(doc),
                totalsTable(doc),
                descriptions(doc),
                paymentBlock(doc),
                textSections(doc),
                signatureBlock(doc)),
            footer: (currentPage, pageCount) => ({
                text: text(strings.page) + " " + currentPage + " " + text(strings.of) + " " + pageCount,
                alignment: "right",
                fontSize: 8,
                margin: [50, 20, 50, 0],
            }),
            defaultStyle: { fontSize: 10 },
            styles: {
                title: { fontSize: 18, bold: true },
                sectionLabel: { fontSize: 11, bold: true, margin: [0, 16, 0, 4] },
                tableHeader: { bold: true },
                markdownDefault: {},
                markdownBold: { bold: true },
                markdownCursive: { italics: true },
                markdownParagraph: { fontSize: 5 },
                markdownHyperlink: { color: "#1565c0", decoration: "underline" },
                markdownHeader1: { fontSize: 16, bold: true },
                markdownHeader2: { fontSize: 14, bold: true },
                markdownHeader3: { fontSize: 12, bold: true },
                markdownHeader4: { fontSize: 11, bold: true },
                markdownHeader5: { fontSize: 10, bold: true },
            },
        };
    }

    function layout(source, doc) {
        try {
            pdfMake.createPdf(definition(record(doc))).getBase64((data) => {
                source.setPdfData(data);
                page.layouts += 1;
            });
        } catch (error) {
            // The error's message may quote the document: only its kind is logged.
            page.failures += 1;
            console.error("Das PDF konnte nicht gesetzt werden (" + (error && error.name) + ").");
        }
    }

    function fail(message) {
        page.status = "error";
        console.error(message);
    }

    window.initPdfMake = function (props) {
        // One channel per page: a second start would lay out every document twice.
        if (page.status !== "idle")
            return;
        const host = text(record(props).host);
        const name = text(record(props).webChannelObjectName);
        if (!host || !name) {
            fail("Die PDF-Seite wurde unvollständig aufgerufen.");
            return;
        }
        page.status = "connecting";
        const socket = new WebSocket(host);
        socket.onerror = () => fail("Die Verbindung zum Programm ist gescheitert.");
        socket.onopen = () => {
            new QWebChannel(socket, (channel) => {
                const source = channel.objects[name];
                if (!source || !source.invoiceDataChanged || typeof source.setPdfData !== "function") {
                    fail("Die Rechnungsdaten sind nicht verfügbar.");
                    return;
                }
                source.invoiceDataChanged.connect(() => layout(source, source.invoiceData));
                page.status = "connected";
            });
        };
    };
})();
