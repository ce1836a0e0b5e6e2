// The tax list and the number template list as the invoice dialogs use them, typed into and
// clicked as a person would: a tax of the business (readonlyTaxes, a JavaScript array) can only be
// ticked, an own tax takes a German rate and can be deleted; a read-only template list offers its
// rows to pick.

#include "support/windowfixture.h"

#include "invoicing/numbertemplatelistbackend.h"
#include "invoicing/taxlistbackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>

namespace {

// The root exposes both backends as properties, which is how the C++ side reaches them. "picked"
// starts at -1 so that a click on the first template, index 0, can be told from no click. The
// second entry of readonlyTaxes has the name and rate of the first tax that init() loads, plus a
// number that tax lacks.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/invoicing"

ApplicationWindow {
    property QtObject taxes: taxList.backend
    property QtObject templates: templateList.backend
    property int picked: -1
    width: 640
    height: 400
    visible: true
    ColumnLayout {
        anchors.fill: parent
        TaxList {
            id: taxList
            name: "taxes"
            showCheckbox: true
            readonlyTaxes: [{"name": "MwSt.", "percent": 7}, {"name": "USt.", "percent": 19, "number": "DE1"}]
        }
        NumberTemplateList {
            id: templateList
            name: "templates"
            readonly: true
            onClicked: picked = index
        }
    }
}
)";

} // namespace

// Every test starts from the two taxes and one template loaded by init(): tax row 0 is the
// business's, tax row 1 the user's own. The row numbers in the item names rest on that order.
class tst_TaxAndTemplateLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void businessTaxesCanOnlyBeTicked();
    void ownTaxTakesAGermanRateAndGoes();
    void readOnlyTemplatesArePicked();

private:
    // Looked up through the window on each call, so it needs a live m_window. The cast gives null
    // when the property holds no such backend; init() checks this once and the tests then use the
    // result unchecked.
    TaxListBackend* taxes() const
    {
        return qobject_cast<TaxListBackend*>(m_window->window()->property("taxes").value<QObject*>());
    }
    NumberTemplateListBackend* templates() const
    {
        return qobject_cast<NumberTemplateListBackend*>(m_window->window()->property("templates").value<QObject*>());
    }
    // False for an item that doesn't exist as well as for a hidden one, so a negated check accepts
    // either.
    bool shows(const QString& name) const
    {
        const QQuickItem* item = m_window->item(name);
        return item && item->isVisible();
    }
    // Return finishes the input; the tests read the tax's new value directly afterwards.
    void enter(const QString& field, const QString& text)
    {
        m_window->type(field, text);
        QTest::keyClick(m_window->window(), Qt::Key_Return);
    }

    std::unique_ptr<WindowFixture> m_window;
};

void tst_TaxAndTemplateLists::initTestCase()
{
    // Set before init() makes the first window, because the tests type and expect a decimal comma
    // ("7,5", "19,00") whatever the machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_TaxAndTemplateLists::init()
{
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    QVERIFY(taxes() && templates());
    // "USt." at 19 matches an entry of readonlyTaxes, "Sonder" at 3 matches none. "Sonder" also
    // comes without an active flag.
    taxes()->fromJson(QJsonArray{QJsonObject{{"name", "USt."}, {"percent", 19}, {"active", true}},
                                 QJsonObject{{"name", "Sonder"}, {"percent", 3}}});
    templates()->fromJson(QJsonArray{QJsonObject{{"string", "[[ ID ]]-[[ YYYY ]]"}}}, true);
    m_window->settle();
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));
}

void tst_TaxAndTemplateLists::cleanup()
{
    // Dropped here, the old window is gone before init() makes the next; assigning over it there
    // would have both alive for a moment.
    m_window.reset();
}

// Number and flag are no part of a tax's identity: the business's numbered tax still matches.
void tst_TaxAndTemplateLists::businessTaxesCanOnlyBeTicked()
{
    QVERIFY(m_window->item(QStringLiteral("taxes.0.percent"))->property("readOnly").toBool());
    QVERIFY(m_window->item(QStringLiteral("taxes.0.name"))->property("readOnly").toBool());
    QVERIFY(!shows(QStringLiteral("taxes.0.remove")));
    QCOMPARE(m_window->text(QStringLiteral("taxes.0.percent")), QStringLiteral("19,00"));

    m_window->click(QStringLiteral("taxes.0.active"));
    QTRY_VERIFY(!taxes()->taxes()->item(0)->active());
    QVERIFY(!m_window->item(QStringLiteral("taxes.0.active"))->property("checked").toBool());
    // Unticking "USt." leaves nothing to export, as "Sonder" was loaded without being active.
    QCOMPARE(taxes()->activeToJson(), QJsonArray());
    // The box follows the tax again after the click.
    taxes()->taxes()->item(0)->setActive(true);
    QTRY_VERIFY(m_window->item(QStringLiteral("taxes.0.active"))->property("checked").toBool());
}

void tst_TaxAndTemplateLists::ownTaxTakesAGermanRateAndGoes()
{
    QVERIFY(!m_window->item(QStringLiteral("taxes.1.percent"))->property("readOnly").toBool());
    QVERIFY(shows(QStringLiteral("taxes.1.remove")));
    // Taken while the row exists; not to be used after the removal below.
    Tax* own = taxes()->taxes()->item(1);

    enter(QStringLiteral("taxes.1.percent"), QStringLiteral("7,5"));
    QCOMPARE(own->percent(), 7.5);
    QTRY_COMPARE(m_window->text(QStringLiteral("taxes.1.percent")), QStringLiteral("7,50"));
    // Text that is no number leaves the rate at 7.5, and the field goes back to "7,50" instead of
    // keeping the word.
    enter(QStringLiteral("taxes.1.percent"), QStringLiteral("viel"));
    QCOMPARE(own->percent(), 7.5);
    QTRY_COMPARE(m_window->text(QStringLiteral("taxes.1.percent")), QStringLiteral("7,50"));
    enter(QStringLiteral("taxes.1.name"), QStringLiteral("Kurtaxe"));
    QCOMPARE(own->name(), QStringLiteral("Kurtaxe"));

    m_window->click(QStringLiteral("taxes.1.remove"));
    // From two rows to one: the business's tax stays, and the fields of row 1 disappear with it.
    QTRY_COMPARE(taxes()->model()->rowCount(), 1);
    QTRY_VERIFY(!m_window->item(QStringLiteral("taxes.1.percent")));
}

void tst_TaxAndTemplateLists::readOnlyTemplatesArePicked()
{
    QVERIFY(!m_window->item(QStringLiteral("templates.0.field")) || !shows(QStringLiteral("templates.0.field")));
    QVERIFY(shows(QStringLiteral("templates.0.pick")));
    // The stored placeholders appear in German: ID as "Laufnummer", YYYY as "Jahr".
    QCOMPARE(m_window->text(QStringLiteral("templates.0.pick")), QStringLiteral("[[ Laufnummer ]]-[[ Jahr ]]"));
    m_window->click(QStringLiteral("templates.0.pick"));
    QTRY_COMPARE(m_window->window()->property("picked").toInt(), 0);
}

QTEST_MAIN(tst_TaxAndTemplateLists)
#include "tst_taxandtemplatelists.moc"
