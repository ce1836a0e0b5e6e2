/*
 * Turns PDF bytes into a row of the editor's file list and saves it, picks the newest PDF row by
 * its modification time, compares that time with the records the PDF is made from, and fetches a
 * row's bytes again for a mail. An upload goes through a temporary file, because the file list
 * takes a path, and reports its outcome through signals of the editor. Steps that wait hold the
 * editor in a QPointer and do nothing once it is gone.
 */
#include "invoicepdffiles.h"

#include "business/businesslistitem.h"
#include "business/customerlistitem.h"
#include "files/filelistbackend.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "session/transfers/localfilepaths.h"
#include "session/transfers/orvofile.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "framework/mailutil.h"
#include "framework/responsetext.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/openinvoice.h"
#include "session/orvosession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString PdfExtension = QStringLiteral(".pdf");

// The whole of data as the file path; false when it could not be written in full.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as a failure, and the flush brings up errors that buffering would hide.
    // The error state is read again after close(), so a failure that only closing reveals counts
    // as well.
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

void storeUpload(OpenInvoice* editor, const QByteArray& data)
{
    if (data.isEmpty()) {
        Q_EMIT editor->pdfUploadFailed(
            QCoreApplication::translate("OpenInvoice", "Das PDF ist leer und wurde nicht gespeichert."));
        return;
    }
    // Shared because the lambdas below have to be copyable and QTemporaryDir is not. The directory
    // and the file in it are deleted with the last copy.
    auto directory = std::make_shared<QTemporaryDir>();
    const QString name = InvoicePdfFiles::fileName(editor->invoiceItem()->number(), QDateTime::currentDateTime());
    // An invalid directory gives an empty path, which the next test treats like a failed write.
    const QString path = directory->isValid() ? directory->filePath(name) : QString();
    if (path.isEmpty() || !writeFile(path, data)) {
        Q_EMIT editor->pdfUploadFailed(
            QCoreApplication::translate("OpenInvoice", "Das PDF konnte nicht zwischengespeichert werden."));
        return;
    }
    OrvoFile* row = editor->fileList()->addFile(path, nullptr);
    if (!row) {
        Q_EMIT editor->pdfUploadFailed(
            QCoreApplication::translate("OpenInvoice", "Das PDF konnte nicht gelesen werden."));
        return;
    }
    // The name is copied now because the list reloads after the transfer, and the row need not
    // outlive that.
    const QString stored = row->fileName();
    AsyncResult* result = editor->fileList()->save();
    QPointer<OpenInvoice> guard(editor);
    // The directory stays until the transfer has read the file. The announcement waits until the
    // editor is idle: the file list reloads after the transfer, and whoever looks the new file up
    // by its name must find it there.
    QObject::connect(result, &AsyncResult::finished, editor, [guard, result, stored, directory] {
        if (!guard)
            return;
        if (!result->isSuccess()) {
            Q_EMIT guard->pdfUploadFailed(ResponseText::forError(result->error()));
            return;
        }
        OpenInvoice* editor = guard;
        editor->busyObject()->runWhenIdle([guard, stored, directory] {
            if (guard)
                Q_EMIT guard->pdfUploaded(stored);
        });
    });
}

} // namespace

// The number "R/17" at 14:07:09 on 5 March 2031 gives "R_17_20310305_140709.pdf". The cleaning
// runs over the joined name, so it covers the translated word for a missing number too.
QString InvoicePdfFiles::fileName(const QString& number, const QDateTime& localTime)
{
    const QString base = number.isEmpty() ? QCoreApplication::translate("OpenInvoice", "Vorschau") : number;
    return LocalFilePaths::component(base + QLatin1Char('_') + localTime.toString(QStringLiteral("yyyyMMdd"))
                                     + QLatin1Char('_') + localTime.toString(QStringLiteral("HHmmss")) + PdfExtension);
}

// The number and the time in the file name are read only after the wait, so they show the editor's
// state at that moment, while data is the copy taken at the call.
void InvoicePdfFiles::upload(OpenInvoice* editor, const QByteArray& data)
{
    QPointer<OpenInvoice> guard(editor);
    editor->busyObject()->runWhenIdle([guard, data] {
        if (guard)
            storeUpload(guard, data);
    });
}

OrvoFile* InvoicePdfFiles::mostRecent(const QVector<OrvoFile*>& files)
{
    OrvoFile* newest = nullptr;
    QDateTime newestTime;
    for (OrvoFile* file : files) {
        if (file->fileExtension() != PdfExtension)
            continue;
        // An invalid time counts as earlier than every valid one.
        const QDateTime time = file->lastModifiedTime();
        // A row with an invalid time is never chosen, so a list whose PDFs all lack a valid time
        // gives null.
        if (time.isValid() && (!newestTime.isValid() || time > newestTime)) {
            newest = file;
            newestTime = time;
        }
    }
    return newest;
}

// True as soon as one of the three records changed after the newest PDF. With a PDF of 10:00, an
// invoice of 9:50 and a customer of 10:05 the customer decides it; equal times do not count as
// older. Without a PDF one valid record time is enough, and records without a valid time have no
// say.
bool InvoicePdfFiles::lastIsOutOfDate(OpenInvoice* editor)
{
    const OrvoFile* newest = mostRecent(editor->fileList()->files());
    const QDateTime pdfTime = newest ? newest->lastModifiedTime() : QDateTime();
    const auto olderThan = [&pdfTime](const QDateTime& time) {
        return time.isValid() && (!pdfTime.isValid() || pdfTime < time);
    };
    return olderThan(editor->invoiceItem()->lastModifiedTime()) || olderThan(editor->customerItem()->lastModifiedTime())
           || olderThan(editor->businessItem()->lastModifiedTime());
}

void InvoicePdfFiles::sendByMail(OpenInvoice* editor, OrvoFile* file)
{
    if (!file || !editor->session())
        return;
    FileTransferRequest request;
    request.configureDownload(file->guid(), QUrl());
    FileTransferResponse* response = editor->session()->fileTransferManager()->queue(request);
    if (!response)
        return;
    editor->busyObject()->connectBusyObject(response->busyObject());
    QPointer<OpenInvoice> guard(editor);
    // Taken before the wait, so the lambda does not need the row, which may be gone when the
    // download ends. The cleaning keeps separators in the name from leading out of the temporary
    // directory.
    const QString name = LocalFilePaths::component(file->fileName());
    QObject::connect(response, &FileTransferResponse::finished, editor,
                     [guard, response, name](FileTransferResponse::FinishCode code) {
                         if (!guard || code != FileTransferResponse::Ok)
                             return;
                         QTemporaryDir directory;
                         const QString path = directory.isValid() ? directory.filePath(name) : QString();
                         if (path.isEmpty() || !writeFile(path, response->data()))
                             return;
                         MailUtil mail;
                         mail.setRecipient(guard->customerItem()->email());
                         // "Rechnung " ends in a blank before the number, "Angebot" does not.
                         mail.setSubject((guard->invoiceOfferStyle()
                                              ? QCoreApplication::translate("OpenInvoice", "Angebot")
                                              : QCoreApplication::translate("OpenInvoice", "Rechnung "))
                                         + guard->invoiceItem()->number());
                         mail.setAttachmentPath(path);
                         mail.sendMail();
                     });
}
