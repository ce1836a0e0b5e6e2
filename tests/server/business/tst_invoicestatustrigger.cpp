// The status trigger of "InvoiceSetProperties" over the wire, as one table: each row creates an
// invoice of business B (number template "R-[[ID]]") in a starting status with one line item
// that bills project P and the tasks TP and TQ of the task account, then writes one object and
// looks at what followed: the task and project pushes the administrator received, the invoice
// number, the business's counter and the status. Rows whose request is refused or fails change
// no row of the file and push nothing. The clerk (write_invoice) asks; "none" (login only) is
// refused.

#include "support/invoiceaccount.h"

#include <QRegularExpression>
#include <QTest>

using namespace AppServer;

namespace {

// Creates only the clerk, the business and the triggers; the projects and tasks come with the task
// account. SQLite needs one trigger for inserts and one for updates, so the name write fails
// whichever way it is stored.
bool prepareAccount(Database* db, TaskAccount& account)
{
    using namespace InvoiceAccount;
    // A name write of "explode" fails inside the server's transaction.
    return addClerk(db, account) && addEntity(db, account, "B", BusinessType, "Business")
           && SqlRows::run(db, "CREATE TRIGGER invoicetrigger_explode_insert BEFORE INSERT ON field_name_data"
                               " WHEN NEW.field_value = 'explode' BEGIN SELECT RAISE(ABORT, 'explode'); END")
           && SqlRows::run(db, "CREATE TRIGGER invoicetrigger_explode_update BEFORE UPDATE ON field_name_data"
                               " WHEN NEW.field_value = 'explode' BEGIN SELECT RAISE(ABORT, 'explode'); END");
}

// The references are labels, not guids. They are the source of the "P", "TP" and "TQ" that rows
// expect when a change is announced.
const QVariantList BilledLine{QVariantMap{
    {"name", "work"},
    {"rate", 100},
    {"quantity", 2},
    {"lineItemReferences", QVariantMap{{"projects", QVariantList{"P"}}, {"tasks", QVariantList{"TP", "TQ"}}}}}};

// What the administrator received of the push id since from, as sorted labels; the fixture's
// marker left out.
QStringList labelsOfPushes(TaskServerFixture& fixture, int from, const QString& id)
{
    QStringList labels;
    // from is a position in the administrator's push log, taken before the write, so earlier
    // pushes stay out.
    for (const QVariantMap& push : fixture.pushesSince("admin", from, id)) {
        const QString label = fixture.account.labelOf(push.value("guid").toString());
        if (label != QLatin1String("marker"))
            labels << label;
    }
    // Arrival order does not matter here, but expected lists must be written sorted. Repeats are
    // kept, so an entity announced twice fails the comparison.
    labels.sort();
    return labels;
}

} // namespace

// Each row makes its own invoices, so rows share only the server, the account and the counter of
// business B. That counter grows from row to row, which is why tests compare it with its value
// just before the write and not with fixed numbers.
class TestInvoiceStatusTrigger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void statusChange_data();
    void statusChange();

private:
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // An invoice without a number gives an empty text, which rows write as "".
    QString numberOf(const QString& guid) const
    {
        return cell(QStringLiteral("SELECT field_value FROM field_invoice_number_data JOIN entity_data USING (entity_id)"
                                   " WHERE guid = '%1'").arg(guid));
    }
    // The counter sits in the same table as the number ids of invoices, so the guid of B selects
    // it. Before the first numbering there is no value and toInt() makes that 0, so the first
    // number is "R-1".
    int counter() const
    {
        return cell(QStringLiteral("SELECT field_value FROM field_invoice_id_data JOIN entity_data USING (entity_id)"
                                   " WHERE guid = '%1'").arg(m_fixture.guid("B")))
            .toInt();
    }
    // The status row holds only the id of an option; the join turns it into the name.
    QString statusOf(const QString& guid) const
    {
        return cell(QStringLiteral("SELECT o.field_value FROM field_status_data s JOIN field_status_options o"
                                   " ON o.id = s.field_value_id JOIN entity_data e ON e.entity_id = s.entity_id"
                                   " WHERE e.guid = '%1'").arg(guid));
    }
    // A new invoice of B in that status, billing BilledLine, with the extra properties; a null
    // text when the create was refused.
    QString createInvoice(const QString& label, const QString& status, const QVariantMap& extra);

    TaskServerFixture m_fixture;
    // Makes the label of each row's invoice unique, because the account finds guids by label.
    int m_serial = 0;
};

void TestInvoiceStatusTrigger::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    InvoiceAccount::serve(m_fixture.setup);
    QVERIFY(m_fixture.start(&prepareAccount));
}

void TestInvoiceStatusTrigger::cleanupTestCase()
{
    m_fixture.stop();
}

// Creates through the server as the clerk, not by direct rows.
QString TestInvoiceStatusTrigger::createInvoice(const QString& label, const QString& status, const QVariantMap& extra)
{
    QVariantMap properties{{"name", label},
                           {"status", status},
                           {"businessGuid", "B"},
                           {"invoiceNumberTemplate", "R-[[ID]]"},
                           {"lineItems", BilledLine}};
    // Extra values replace the defaults above: a "businessGuid" of "" makes an invoice without a
    // business.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        properties.insert(it.key(), it.value());
    const RawAnswer answer = m_fixture.ask("clerk", "InvoiceCreate", {{"properties", properties}});
    if (answer.code != 0) {
        qWarning() << "create answered" << answer.code;
        return QString();
    }
    const QString guid = answer.data.value("guid").toString();
    // Registered so that the test can later name the invoice by its label when it files it under a
    // project or gives it a number.
    m_fixture.account.insert(label, guid);
    return guid;
}

// The rows pin down two effects. Entering or leaving "deprecated" announces the billed projects
// and tasks. Changing to "pending" from another status, except from "deprecated", numbers an
// invoice that has a business and no number yet.
void TestInvoiceStatusTrigger::statusChange_data()
{
    QTest::addColumn<QString>("start");
    // Extra properties of the new invoice; "filedUnder" names a project that lists it as child.
    QTest::addColumn<QVariantMap>("extra");
    // "numbered": the invoice holds the number "R-99" before the write.
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QVariantMap>("write");
    // An object for a second invoice in the same request; empty: none.
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<QString>("requester");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QStringList>("tasks");
    // "" none, "R-99" kept, "next" the business's next number id.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("status");

    const QVariantMap none;
    const QStringList nothing;
    const QStringList billedProjects{"P"};
    const QStringList billedTasks{"TP", "TQ"};

    QTest::newRow("open to review") << "open" << none << false << QVariantMap{{"status", "review"}} << none << "clerk"
                                    << 0 << nothing << nothing << "" << "review";
    // The invoice was created as "pending" and still has no number: neither the create nor a write
    // that changes nothing hands one out.
    QTest::newRow("the same status again, even pending")
        << "pending" << none << false << QVariantMap{{"status", "pending"}} << none << "clerk" << 0 << nothing
        << nothing << "" << "pending";
    // Leaving "deprecated" announces what is billed, but here the change to "pending" takes no
    // number, though the invoice has a business and none so far.
    QTest::newRow("deprecated to pending announces and numbers nothing")
        << "deprecated" << none << false << QVariantMap{{"status", "pending"}} << none << "clerk" << 0
        << billedProjects << billedTasks << "" << "pending";
    QTest::newRow("open to pending numbers") << "open" << none << false << QVariantMap{{"status", "pending"}} << none
                                             << "clerk" << 0 << nothing << nothing << "next" << "pending";
    // "R-99" stays and the business's counter does not move either.
    QTest::newRow("pending on a numbered invoice keeps its number")
        << "review" << none << true << QVariantMap{{"status", "pending"}} << none << "clerk" << 0 << nothing
        << nothing << "R-99" << "pending";
    // The invoice starts without a business, so numbering must take into account the one that
    // arrives in the same object.
    QTest::newRow("pending with its business in the same object")
        << "open" << QVariantMap{{"businessGuid", ""}} << false
        << QVariantMap{{"status", "pending"}, {"businessGuid", "B"}} << none << "clerk" << 0 << nothing << nothing
        << "next" << "pending";
    // There is no business whose counter could supply an id. The status is written all the same.
    QTest::newRow("pending without a business is not numbered")
        << "open" << QVariantMap{{"businessGuid", ""}} << false << QVariantMap{{"status", "pending"}} << none
        << "clerk" << 0 << nothing << nothing << "" << "pending";
    // Being deprecated is not enough; only a change of the status announces anything.
    QTest::newRow("an object without status") << "deprecated" << none << false << QVariantMap{{"name", "renamed"}}
                                              << none << "clerk" << 0 << nothing << nothing << "" << "deprecated";
    QTest::newRow("a line with a project and two tasks")
        << "open" << none << false << QVariantMap{{"status", "deprecated"}} << none << "clerk" << 0 << billedProjects
        << billedTasks << "" << "deprecated";
    QTest::newRow("leaving deprecated") << "deprecated" << none << false << QVariantMap{{"status", "open"}} << none
                                        << "clerk" << 0 << billedProjects << billedTasks << "" << "open";
    // Adds three sources to the billed line: TP2 and P1 come from the incognito items, each
    // announced by its own type, and Q from listing the invoice as a child. The item without a
    // guid is passed over.
    QTest::newRow("incognito items and the project it is filed under")
        << "open"
        << QVariantMap{{"incognitoLineItems", QVariantList{QVariantMap{{"guid", "TP2"}}, QVariantMap{{"guid", "P1"}},
                                                           QVariantMap{{"name", "no guid"}}}},
                       {"filedUnder", "Q"}}
        << false << QVariantMap{{"status", "deprecated"}} << none << "clerk" << 0 << QStringList{"P", "P1", "Q"}
        << QStringList{"TP", "TP2", "TQ"} << "" << "deprecated";

    // Two ways for the second object to spoil a request: the discount is no number and is refused
    // with 3, while the name is accepted and then fails in the database through the trigger,
    // answering 5. In both, the valid first object must leave no trace.
    const QVariantMap refused{{"discount", "abc"}};
    const QVariantMap failing{{"name", "explode"}};
    QTest::newRow("deprecated in a refused request") << "open" << none << false << QVariantMap{{"status", "deprecated"}}
                                                     << refused << "clerk" << 3 << nothing << nothing << "" << "open";
    QTest::newRow("pending in a refused request") << "open" << none << false << QVariantMap{{"status", "pending"}}
                                                  << refused << "clerk" << 3 << nothing << nothing << "" << "open";
    QTest::newRow("deprecated in a failed request") << "open" << none << false << QVariantMap{{"status", "deprecated"}}
                                                    << failing << "clerk" << 5 << nothing << nothing << "" << "open";
    QTest::newRow("pending in a failed request") << "open" << none << false << QVariantMap{{"status", "pending"}}
                                                 << failing << "clerk" << 5 << nothing << nothing << "" << "open";
    // The first none is the empty map, meaning no second object; the quoted "none" is the user
    // with login only.
    QTest::newRow("pending without write_invoice") << "open" << none << false << QVariantMap{{"status", "pending"}}
                                                   << none << "none" << 6 << nothing << nothing << "" << "open";
    QTest::newRow("deprecated without write_invoice")
        << "open" << none << false << QVariantMap{{"status", "deprecated"}} << none << "none" << 6 << nothing
        << nothing << "" << "open";
}

// Prepares the invoice, marks the state, sends the write, then compares pushes, number, counter
// and status with the row. Everything that belongs to the preparation has to stand before the
// marks, or it would count as an effect of the write.
void TestInvoiceStatusTrigger::statusChange()
{
    QFETCH(QString, start);
    QFETCH(QVariantMap, extra);
    QFETCH(bool, numbered);
    QFETCH(QVariantMap, write);
    QFETCH(QVariantMap, second);
    QFETCH(QString, requester);
    QFETCH(int, code);
    QFETCH(QStringList, projects);
    QFETCH(QStringList, tasks);
    QFETCH(QString, number);
    QFETCH(QString, status);

    const QString label = QStringLiteral("doc %1").arg(++m_serial);
    // Taken out before the create because it is an instruction for this test and not an invoice
    // property.
    const QString filedUnder = extra.take("filedUnder").toString();
    const QString guid = createInvoice(label, start, m_fixture.account.resolved(extra));
    QVERIFY(!guid.isEmpty());
    if (!filedUnder.isEmpty())
        QVERIFY(m_fixture.account.addChild(m_fixture.database(), filedUnder, label));
    // Written directly to the database, so the number appears without the counter of B moving.
    if (numbered)
        QVERIFY(m_fixture.account.setText(m_fixture.database(), "field_invoice_number_data", label, "R-99"));
    QVariantMap first = m_fixture.account.resolved(write);
    first.insert("guid", guid);
    QVariantList objects{first};
    // The second object follows the first, so its refusal or failure has to take back the first
    // one as well.
    if (!second.isEmpty()) {
        const QString other = createInvoice(label + " other", "open", {});
        QVERIFY(!other.isEmpty());
        second.insert("guid", other);
        objects << second;
    }

    // Read after the creates, so that only the write can account for a difference.
    const int counterBefore = counter();
    // Remembers where each user's push log ends before the write; the checks below look only at
    // what comes later.
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    QCOMPARE(m_fixture.ask(requester, "InvoiceSetProperties", {{"objects", objects}}).code, code);
    // A refused or failed request must leave the stored rows exactly as they were, counter
    // included.
    if (code != 0)
        QCOMPARE(m_fixture.snapshot(), before);
    // Lets the pushes of the write arrive before the logs are read; otherwise an expected empty
    // list could pass merely because they were still on their way.
    m_fixture.settle();

    QCOMPARE(labelsOfPushes(m_fixture, from.value("admin"), InvoiceAccount::projectModified()), projects);
    QCOMPARE(labelsOfPushes(m_fixture, from.value("admin"), InvoiceAccount::taskModified()), tasks);
    // The order of pushes is checked only in rows that announce something.
    if (code == 0 && !(projects.isEmpty() && tasks.isEmpty())) {
        // They left with the write's own push, after its commit: all of them before it.
        const PushLog& log = m_fixture.pushes("admin");
        // Positions of the last push for this invoice and of the last project or task push, -1
        // while none is found. With P, TP and TQ at 4, 5 and 6 and the invoice at 7 the check
        // holds; a task push at 8 would break it.
        int modified = -1;
        int lastAnnounced = -1;
        for (int i = from.value("admin"); i < log.size(); ++i) {
            const QString id = log.at(i).id;
            if (id == InvoiceAccount::invoiceModified() && log.at(i).data.value("guid").toString() == guid)
                modified = i;
            else if ((id == InvoiceAccount::projectModified() || id == InvoiceAccount::taskModified())
                     && m_fixture.account.labelOf(log.at(i).data.value("guid").toString()) != QLatin1String("marker"))
                lastAnnounced = i;
            // Apart from invoice pushes and the marker, whatever arrived must name the clerk as
            // the user who asked.
            if (id != InvoiceAccount::invoiceModified())
                QVERIFY(log.at(i).data.value("requestUserGuid").toString() == m_fixture.guid("clerk")
                        || m_fixture.account.labelOf(log.at(i).data.value("guid").toString()) == "marker");
        }
        // A missing invoice push also fails here, since its -1 is not above a found announcement.
        QVERIFY(modified > lastAnnounced && lastAnnounced >= 0);
    }

    // With a counter of 4 before the write, the template "R-[[ID]]" must give "R-5" and the
    // counter must then hold 5.
    if (number == QLatin1String("next")) {
        QCOMPARE(numberOf(guid), QStringLiteral("R-%1").arg(counterBefore + 1));
        QCOMPARE(counter(), counterBefore + 1);
    } else {
        // Covers kept and absent numbers alike, and no id may be used up in either case.
        QCOMPARE(numberOf(guid), number);
        QCOMPARE(counter(), counterBefore);
    }
    // Checked for refused rows too, where the starting status has to remain.
    QCOMPARE(statusOf(guid), status);
}

QTEST_MAIN(TestInvoiceStatusTrigger)
#include "tst_invoicestatustrigger.moc"
