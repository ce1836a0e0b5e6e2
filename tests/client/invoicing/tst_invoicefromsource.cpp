// Invoices and offers filled from the account's work, and offers turned into work, against a real
// server on 127.0.0.1: a project's unbilled parts become lines, a project line gives way to the
// lines of its parts, an offer's lines become a project with tasks, and PDFs are stored under the
// document's number.

#include "files/filelistbackend.h"
#include "session/transfers/orvofile.h"
#include "session/dirtyobject.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/invoicepdffiles.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "support/cachesessions.h"
#include "support/invoicesources.h"
#include "support/modulerequestclient.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;

class tst_InvoiceFromSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void projectBillsItsUnbilledParts();
    void expandedLineGivesWayToItsParts();
    void failedTreeLoadKeepsTheLine();
    void offerLinesBecomeAProject();
    void refusedOfferProjectCreatesNothing();
    void pdfIsStoredUnderTheNumber_data();
    void pdfIsStoredUnderTheNumber();
    void emptyPdfIsNotStored();

private:
    // A new invoice editor of the administrator, idle.
    std::unique_ptr<OpenInvoice> newEditor(bool offer = false);
    bool idle(OpenInvoice& editor);
    bool failNext(const QString& fragment, int count);
    // P0 with the tasks A, B, C in this order.
    QString projectOfThree(QStringList* tasks);
    int count(const QString& sql);

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
};

void tst_InvoiceFromSource::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
}

void tst_InvoiceFromSource::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

std::unique_ptr<OpenInvoice> tst_InvoiceFromSource::newEditor(bool offer)
{
    auto editor = std::make_unique<OpenInvoice>();
    editor->setInvoiceOfferStyle(offer);
    editor->setSession(&m_admin->session);
    return editor;
}

bool tst_InvoiceFromSource::idle(OpenInvoice& editor)
{
    return QTest::qWaitFor([&editor] { return !editor.busyObject()->isBusy(); }, Wait);
}

bool tst_InvoiceFromSource::failNext(const QString& fragment, int count)
{
    bool answered = false;
    return m_admin->request<ModuleRequestClient>(
        [&](ModuleRequestClient* module) {
            module->setUp(Fixture::faultModule(), this,
                          [&answered](const QString&, int, const QVariantMap&) { answered = true; });
            module->request(QStringLiteral("FailNext"), {{"fragment", fragment}, {"count", count}});
        },
        [&answered] { return answered; });
}

QString tst_InvoiceFromSource::projectOfThree(QStringList* tasks)
{
    const QString project = InvoiceSources::createProject(*m_admin, QStringLiteral("Ausbau"));
    QJsonArray parts;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        const QString task = InvoiceSources::createTask(*m_admin, name);
        tasks->append(task);
        parts.append(InvoiceSources::part(task, name, QStringLiteral("task")));
    }
    return InvoiceSources::attach(*m_admin, project, parts) ? project : QString();
}

int tst_InvoiceFromSource::count(const QString& sql)
{
    return SqlRows::shell(m_fixture.server->server()->config()->m_dbLocation, sql).value(0).toInt();
}

// P holds T1 (billed by a sent invoice), T2 and the sub-project S with T3: lines for T2 and S
// in tree order, the project's name and the period of the unbilled tasks.
void tst_InvoiceFromSource::projectBillsItsUnbilledParts()
{
    const QDateTime march(QDate(2024, 3, 4), QTime(8, 0), Qt::UTC);
    const QString project = InvoiceSources::createProject(*m_admin, QStringLiteral("Umbau Halle 3"));
    const QString t1 = InvoiceSources::createTask(*m_admin, QStringLiteral("Abriss"));
    const QString t2 = InvoiceSources::createTask(*m_admin, QStringLiteral("Estrich"));
    const QString sub = InvoiceSources::createProject(*m_admin, QStringLiteral("Elektrik"));
    const QString t3 = InvoiceSources::createTask(*m_admin, QStringLiteral("Leitungen"));
    QVERIFY(!project.isEmpty() && !t1.isEmpty() && !t2.isEmpty() && !sub.isEmpty() && !t3.isEmpty());
    QVERIFY(InvoiceSources::setTaskDates(m_fixture.database(), t1, march.addDays(-30), march));
    QVERIFY(InvoiceSources::setTaskDates(m_fixture.database(), t2, march, march.addDays(2)));
    QVERIFY(InvoiceSources::setTaskDates(m_fixture.database(), t3, march.addDays(1), march.addDays(9)));
    QVERIFY(InvoiceSources::attach(*m_admin, sub, {InvoiceSources::part(t3, "Leitungen", "task")}));
    QVERIFY(InvoiceSources::attach(*m_admin, project,
                                   {InvoiceSources::part(t1, "Abriss", "task"), InvoiceSources::part(t2, "Estrich", "task"),
                                    InvoiceSources::part(sub, "Elektrik", "project")}));
    QVERIFY(!InvoiceSources::createBillingInvoice(*m_admin, QStringLiteral("pending"), {t1}).isEmpty());

    auto editor = newEditor();
    QSignalSpy loaded(editor.get(), &OpenInvoice::loaded);
    editor->buildFromSource(project);
    QVERIFY(loaded.wait(Wait));
    QVERIFY(idle(*editor));

    QCOMPARE(editor->lineItems().size(), 2);
    QCOMPARE(editor->lineItems().at(0)->referencedTasks(), QJsonArray{t2});
    QCOMPARE(editor->lineItems().at(1)->referencedProjects().first().toString(), sub);
    QCOMPARE(editor->lineItems().at(1)->name(), QStringLiteral("Elektrik"));
    QCOMPARE(editor->invoiceItem()->name(), QStringLiteral("Umbau Halle 3"));
    QCOMPARE(editor->invoiceItem()->startDate(), march);
    QCOMPARE(editor->invoiceItem()->finishDate(), march.addDays(9));
    QCOMPARE(editor->parentGuid(), project);
}

// The third of four lines bills a project of A, B and C: they take its row in reverse walk
// order, and the line after it follows them.
void tst_InvoiceFromSource::expandedLineGivesWayToItsParts()
{
    QStringList tasks;
    const QString project = projectOfThree(&tasks);
    QVERIFY(!project.isEmpty());
    auto editor = newEditor();
    editor->newLineItem();
    editor->newLineItem();
    editor->newLineItemFromProject(project);
    editor->newLineItem();
    QVERIFY(idle(*editor));
    editor->lineItems().at(3)->setName(QStringLiteral("Anfahrt"));
    QCOMPARE(editor->lineItems().at(2)->referencedProjects().first().toString(), project);

    QSignalSpy loaded(editor.get(), &OpenInvoice::loaded);
    editor->buildFromSource(project, project);
    QVERIFY(loaded.wait(Wait));
    QVERIFY(idle(*editor));

    QCOMPARE(editor->lineItems().size(), 6);
    QCOMPARE(editor->lineItems().at(2)->referencedTasks(), QJsonArray{tasks.at(2)});
    QCOMPARE(editor->lineItems().at(3)->referencedTasks(), QJsonArray{tasks.at(1)});
    QCOMPARE(editor->lineItems().at(4)->referencedTasks(), QJsonArray{tasks.at(0)});
    QCOMPARE(editor->lineItems().at(5)->name(), QStringLiteral("Anfahrt"));
    // An expansion fills no document name.
    QCOMPARE(editor->invoiceItem()->name(), QString());
}

void tst_InvoiceFromSource::failedTreeLoadKeepsTheLine()
{
    QStringList tasks;
    const QString project = projectOfThree(&tasks);
    QVERIFY(!project.isEmpty());
    auto editor = newEditor();
    editor->invoiceItem()->setName(QStringLiteral("Rechnung Mai"));
    editor->newLineItemFromProject(project);
    QVERIFY(idle(*editor));
    LineItem* line = editor->lineItems().first();

    // The walk down the project's parts fails; the type of the source is still answered.
    QVERIFY(failNext(QStringLiteral("WITH RECURSIVE reached"), 1));
    editor->buildFromSource(project, project);
    QVERIFY(idle(*editor));
    QVERIFY(failNext(QString(), 0));

    // The tree was asked for (the project became the parent), and its failure changed nothing.
    QCOMPARE(editor->parentGuid(), project);
    QCOMPARE(editor->lineItems().size(), 1);
    QCOMPARE(editor->lineItems().first(), line);
    QCOMPARE(editor->invoiceItem()->name(), QStringLiteral("Rechnung Mai"));
}

// Lines L1 (task), L2 (nothing), L3 (project), L4 (task): one project for the offer, then a
// task, a project and a task under it in line order, tagged; the lines refer to what was made
// for them and the offer is stored with those references.
void tst_InvoiceFromSource::offerLinesBecomeAProject()
{
    auto offer = newEditor(true);
    offer->invoiceItem()->setName(QStringLiteral("Angebot Dachstuhl"));
    const QList<EntitySemantics::EntityType> kinds{EntitySemantics::EntityTask, EntitySemantics::EntityAny,
                                                   EntitySemantics::EntityProject, EntitySemantics::EntityTask};
    for (int i = 0; i < kinds.size(); ++i) {
        offer->newLineItem();
        offer->lineItems().last()->setName(QStringLiteral("L%1").arg(i + 1));
        offer->lineItems().last()->setSpawnAsType(kinds.at(i));
    }
    QSignalSpy created(offer.get(), &OpenInvoice::created);
    offer->save();
    QVERIFY(created.wait(Wait));

    QSignalSpy spawned(offer.get(), &OpenInvoice::spawnedProject);
    QSignalSpy failed(offer.get(), &OpenInvoice::spawnFailed);
    offer->spawnProject(QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "Dach"}}}},
                                    {"responsibleUser", m_fixture.guid(QStringLiteral("admin"))}});
    QVERIFY(spawned.wait(Wait));
    QCOMPARE(failed.count(), 0);
    const QString project = spawned.first().first().toString();
    QVERIFY(!project.isEmpty());

    const QJsonObject tree = InvoiceSources::tree(*m_admin, project);
    const QJsonObject root = tree.value("rootNode").toObject();
    QCOMPARE(root.value("name").toString(), QStringLiteral("Angebot Dachstuhl"));
    const QJsonArray children = root.value("children").toArray();
    QCOMPARE(children.size(), 3);
    QStringList names;
    for (const QJsonValue& child : children)
        names << child.toObject().value("name").toString() + "/" + child.toObject().value("entityType").toString();
    QCOMPARE(names, (QStringList{"L1/task", "L3/project", "L4/task"}));
    QCOMPARE(offer->lineItems().at(0)->referencedTasks(), QJsonArray{children.at(0).toObject().value("guid")});
    QCOMPARE(offer->lineItems().at(1)->referencedTasks(), QJsonArray());
    QCOMPARE(offer->lineItems().at(2)->referencedProjects(), QJsonArray{children.at(1).toObject().value("guid")});
    QCOMPARE(offer->lineItems().at(3)->referencedTasks(), QJsonArray{children.at(2).toObject().value("guid")});
    QVERIFY(!offer->dirtyObject()->dirty());
    // Each made object carries the tag.
    for (const QString& guid : {project, children.at(0).toObject().value("guid").toString()}) {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_tag_data t JOIN entity_data e ON e.entity_id = t.entity_id"
                                      " WHERE e.guid = '%1'").arg(guid)),
                 1);
    }
}

void tst_InvoiceFromSource::refusedOfferProjectCreatesNothing()
{
    auto offer = newEditor(true);
    offer->newLineItem();
    offer->lineItems().last()->setName(QStringLiteral("Aufgabe"));
    const QString tasksBefore = QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE entity_type = 7 AND deleted = 0");
    const int before = count(tasksBefore);

    QVERIFY(failNext(QStringLiteral("INSERT INTO entity_data"), 1));
    QSignalSpy spawned(offer.get(), &OpenInvoice::spawnedProject);
    QSignalSpy failed(offer.get(), &OpenInvoice::spawnFailed);
    offer->spawnProject(QJsonObject());
    QVERIFY(failed.wait(Wait));
    QVERIFY(idle(*offer));
    QVERIFY(failNext(QString(), 0));

    QVERIFY(!failed.first().first().toString().isEmpty());
    QCOMPARE(spawned.count(), 0);
    QCOMPARE(count(tasksBefore), before);
    QCOMPARE(offer->lineItems().first()->referencedTasks(), QJsonArray());
}

void tst_InvoiceFromSource::pdfIsStoredUnderTheNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "R-2024-17" << "R-2024-17_20240315_142501.pdf";
    QTest::newRow("slashes") << "R/2024/017" << "R_2024_017_20240315_142501.pdf";
    QTest::newRow("backslash and tab") << "R\\24\t7" << "R_24_7_20240315_142501.pdf";
    QTest::newRow("no number") << "" << "Vorschau_20240315_142501.pdf";
}

void tst_InvoiceFromSource::pdfIsStoredUnderTheNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QCOMPARE(InvoicePdfFiles::fileName(number, QDateTime(QDate(2024, 3, 15), QTime(14, 25, 1))), expected);
    if (!number.isEmpty())
        return;

    // Stored among the document's files once the transfer ended, and only then announced.
    auto editor = newEditor();
    editor->invoiceItem()->setName(QStringLiteral("Mit PDF"));
    QSignalSpy created(editor.get(), &OpenInvoice::created);
    editor->save();
    QVERIFY(created.wait(Wait));
    // Opened by its guid, as the area opens every created document.
    QSignalSpy loaded(editor.get(), &OpenInvoice::loaded);
    editor->load(editor->guid());
    QVERIFY(loaded.wait(Wait));
    QVERIFY(idle(*editor));
    QSignalSpy uploaded(editor.get(), &OpenInvoice::pdfUploaded);
    editor->uploadPdf(QByteArrayLiteral("%PDF-1.4\n%stand-in\n"));
    QVERIFY(uploaded.wait(Wait));
    const QString name = uploaded.first().first().toString();
    QVERIFY(name.startsWith(QStringLiteral("Vorschau_")) && name.endsWith(QStringLiteral(".pdf")));
    // A file of this document, under that name.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_name_data n JOIN field_file_data f"
                                  " ON f.field_value_id = n.entity_id JOIN entity_data e ON e.entity_id = f.entity_id"
                                  " WHERE n.field_value = '%1' AND e.guid = '%2'")
                       .arg(name, editor->guid())),
             1);
    // Announced once the file list holds it.
    QVERIFY(editor->mostRecentPdf());
    QCOMPARE(editor->mostRecentPdf()->fileName(), name);
}

void tst_InvoiceFromSource::emptyPdfIsNotStored()
{
    auto editor = newEditor();
    QSignalSpy created(editor.get(), &OpenInvoice::created);
    editor->save();
    QVERIFY(created.wait(Wait));
    // Opened by its guid, as the area opens every created document.
    QSignalSpy loaded(editor.get(), &OpenInvoice::loaded);
    editor->load(editor->guid());
    QVERIFY(loaded.wait(Wait));
    QVERIFY(idle(*editor));
    QSignalSpy uploaded(editor.get(), &OpenInvoice::pdfUploaded);
    QSignalSpy failed(editor.get(), &OpenInvoice::pdfUploadFailed);
    editor->uploadPdf(QByteArray());
    // An idle editor refuses at once.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, Wait);
    QCOMPARE(uploaded.count(), 0);
    QCOMPARE(editor->fileList()->files().size(), 0);
}

QTEST_GUILESS_MAIN(tst_InvoiceFromSource)
#include "tst_invoicefromsource.moc"
