#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

class OpenInvoice;
class OrvoFile;

// The PDFs of an invoice or offer, kept as files of the document in its editor's file list:
// storing a new one, finding the newest, telling whether it is older than the document, its
// customer or its business, and preparing one for a mail.
//
// GUI thread only.
class InvoicePdfFiles
{
public:
    // Stores data as "<number>_yyyyMMdd_HHmmss.pdf" ("Vorschau_..." without a number) once the
    // editor is idle. pdfUploaded() follows only when the server stored it; empty data, a
    // temporary file that cannot be written in full and a failed transfer end with
    // pdfUploadFailed() and the German text.
    static void upload(OpenInvoice* editor, const QByteArray& data);
    // The name a PDF of that number gets at localTime: "/", "\\" and control characters of the
    // number become "_".
    static QString fileName(const QString& number, const QDateTime& localTime);

    // The newest ".pdf" row (exact case), the first of equal times; null without one.
    static OrvoFile* mostRecent(const QVector<OrvoFile*>& files);
    static bool lastIsOutOfDate(OpenInvoice* editor);

    // Downloads file and hands it with the customer's address and the document's subject to the
    // mail program; nothing for a null file or a failed download.
    static void sendByMail(OpenInvoice* editor, OrvoFile* file);
};
