// "PDF erstellen" on the page of an invoice, as a user meets it at the window's default size,
// against a real server on 127.0.0.1 and the PDF page of the build in the page's hidden web
// view: the PDF is made, stored as a file of the invoice (downloaded again from the server and
// read with pdftotext), and offered in a message box that holds its buttons; "Kopie speichern"
// opens the program's file dialog in German with the PDF's name proposed and saves the stored
// bytes where the user says. On a virtual display: the web view draws.

#include "business/invoiceclient.h"
#include "files/filedialogs.h"
#include "files/filelistbackend.h"
#include "session/transfers/orvofile.h"
#include "invoicing/openinvoice.h"
#include "startup.h"
#include "support/businessaccount.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/invoicepagewindow.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/windowfixture.h"
#include "widgetfiledialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtWebEngine/qtwebengineglobal.h>

#include <unistd.h>

using namespace CacheSessions;
using AppServer::InvoiceClient;

namespace {

// Laying out the first PDF starts the web engine: seconds on a loaded machine.
constexpr int PdfWait = 60000;

} // namespace

class tst_InvoicePdfWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void pdfIsStoredOfferedAndSavedAsACopy();

private:
    // The window logged in as admin, showing the invoice of guid once it has loaded.
    void openInvoice(const QString& guid);
    OpenInvoice* editor() const;
    // pdftotext's text of the PDF bytes, written beside the test's other files.
    QString pdfText(const QByteArray& pdf, const QString& name);
    // The bytes of the stored file guid, downloaded through the administrator's own session.
    QByteArray download(const QString& guid);
    // The program's file dialog, once it shows.
    static QFileDialog* shownFileDialog();

    Fixture m_fixture;
    QTemporaryDir m_folders;
    QTemporaryDir m_work;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<WindowFixture> m_window;
};

void tst_InvoicePdfWindow::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "scripts/install-deps installs poppler-utils");
    QVERIFY(m_folders.isValid() && m_work.isValid());
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
    // The program's own file dialog, which proposes the name to save under.
    WidgetFileDialogs::install();
}

void tst_InvoicePdfWindow::cleanupTestCase()
{
    m_window.reset();
    FileDialogs::setHandler({});
    m_admin.reset();
    m_fixture.stop();
}

void tst_InvoicePdfWindow::openInvoice(const QString& guid)
{
    m_window = std::make_unique<WindowFixture>();
    {
        // The program in German, as its users in Germany have it whatever the machine's locale.
        OrvoSettings chosen;
        chosen.load();
        chosen.setLanguage(QStringLiteral("de"));
        chosen.save();
    }
    QVERIFY(m_window->openWindow(InvoicePageWindow::source(1152, 720)));
    QVERIFY(InvoicePageWindow::show(*m_window, m_fixture, guid));
}

OpenInvoice* tst_InvoicePdfWindow::editor() const
{
    return m_window ? InvoicePageWindow::editor(*m_window) : nullptr;
}

QString tst_InvoicePdfWindow::pdfText(const QByteArray& pdf, const QString& name)
{
    const QString path = m_work.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QString();
    file.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(Wait) || pdftotext.exitCode() != 0)
        return QString();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QByteArray tst_InvoicePdfWindow::download(const QString& guid)
{
    OrvoFile file;
    file.setSession(&m_admin->session);
    file.setGuid(guid);
    QSignalSpy passed(&file, &OrvoFile::downloadFilePassed);
    if (!file.download(OrvoFile::DownloadToMemory) || !passed.wait(Wait))
        return QByteArray();
    return file.data();
}

QFileDialog* tst_InvoicePdfWindow::shownFileDialog()
{
    QFileDialog* found = nullptr;
    static_cast<void>(QTest::qWaitFor([&found] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    }, Wait));
    return found;
}

// "PDF erstellen" makes the PDF of the invoice, which the server then holds below the invoice:
// downloaded again, its text names the business, the line and the gross sum. The message box
// names the file with every button inside its frame. "Kopie speichern" asks in German where to
// save, proposing the PDF's name, and the copy holds the stored PDF.
void tst_InvoicePdfWindow::pdfIsStoredOfferedAndSavedAsACopy()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Druckerei Laub"));
    QVERIFY(!business.isEmpty());
    const QString invoice = BusinessDocuments::createDocument(*m_admin, InvoiceClient::Invoice, business,
                                                              QStringLiteral("open"), 100, QStringLiteral("USt."), 19);
    QVERIFY(!invoice.isEmpty());
    openInvoice(invoice);
    if (QTest::currentTestFailed())
        return;

    // The button says what it does.
    QQuickItem* button = m_window->item(QStringLiteral("invoice.pdf"));
    QVERIFY(button);
    QCOMPARE(button->property("text").toString(), QStringLiteral("PDF erstellen"));
    m_window->click(QStringLiteral("invoice.pdf"));
    // The PDF page lies in the build's web folder, not beside the test.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoicePdf")), Wait);
    m_window->item(QStringLiteral("invoicePdf"))
        ->setProperty("pageUrl", QUrl::fromLocalFile(QStringLiteral(VELTRANE_WEB_DIR "/pdfmake/index.html")));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.pdfMessage"), PdfWait));
    const QString name = m_window->text(QStringLiteral("invoice.pdfMessage.text"));
    QVERIFY(name.endsWith(QLatin1String(".pdf")));

    // Stored below the invoice, and read back from the server.
    const QStringList stored = SqlRows::storedFiles(m_fixture.server->server()->config()->m_dbLocation, invoice);
    QCOMPARE(stored.size(), 1);
    const QStringList columns = stored.first().split(QLatin1Char('|'));
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(1), name);
    const QByteArray pdf = download(columns.at(0));
    QVERIFY(pdf.startsWith("%PDF-"));
    const QString text = pdfText(pdf, QStringLiteral("stored.pdf"));
    QVERIFY2(text.contains(QStringLiteral("Druckerei Laub")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("119,00")), qPrintable(text));

    // Every button of the box stands inside its frame.
    auto* box = m_window->object(QStringLiteral("invoice.pdfMessage"));
    auto* frame = box->property("background").value<QQuickItem*>();
    QVERIFY(frame);
    const QRectF boxRect = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    for (const char* each : {"invoice.pdfMessage.close", "invoice.pdfMessage.saveCopy", "invoice.pdfMessage.open"}) {
        QQuickItem* part = m_window->item(QLatin1String(each));
        QVERIFY(part && part->isVisible());
        const QRectF partRect = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
        QVERIFY2(boxRect.contains(partRect), qPrintable(QStringLiteral("%1 at %2..%3 outside %4..%5")
                                                             .arg(QLatin1String(each))
                                                             .arg(partRect.left())
                                                             .arg(partRect.right())
                                                             .arg(boxRect.left())
                                                             .arg(boxRect.right())));
    }

    m_window->click(QStringLiteral("invoice.pdfMessage.saveCopy"));
    QPointer<QFileDialog> dialog = shownFileDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    QCOMPARE(lookIn->text(), QStringLiteral("Suchen in:"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(fileName);
    QCOMPARE(fileName->text(), name);

    const QString copy = m_work.filePath(QStringLiteral("Kopie.pdf"));
    fileName->setText(copy);
    QTest::keyClick(fileName, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(QFile(copy).size() == pdf.size(), Wait);
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), pdf);
}

int main(int argc, char** argv)
{
    StartUp::prepareWebEngineSandbox(geteuid());
    // Before the application: the web views share the window's GL contexts.
    QtWebEngine::initialize();
    QApplication application(argc, argv);
    tst_InvoicePdfWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_invoicepdfwindow.moc"
