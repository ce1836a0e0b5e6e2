// The duration field, typed into as a person would: Enter moves the span's end and the field
// then shows the duration in words; text that reads as no duration changes nothing and gets
// "Dauer nicht erkannt" below the field.

#include "support/windowfixture.h"

#include "foundation/localclock.h"
#include "framework/prettytimespan.h"

namespace {

// The span gets its times from init() after the window is open, so the field also has to follow a
// change made outside it.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

ApplicationWindow {
    property PrettyTimespan span: PrettyTimespan {}
    width: 480
    height: 240
    visible: true
    ColumnLayout {
        anchors.fill: parent
        DurationField { objectName: "effort"; label: "Dauer"; timespan: span; Layout.fillWidth: true }
    }
}
)";

// Also the stem of the message's object name, "effort.message".
const QString Field = QStringLiteral("effort");
const QDateTime PinnedNow(QDate(2021, 3, 4), QTime(12, 0), Qt::LocalTime);
// The fixed end of the span: typing a duration may move only the end, and typedDuration() holds
// the begin against this value.
const QDateTime Begin(QDate(2021, 3, 1), QTime(9, 0), Qt::LocalTime);

} // namespace

class tst_DurationField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void typedDuration_data();
    void typedDuration();
    void messageGoesWithAReadableDuration();

private:
    // Null when the property holds no PrettyTimespan; init() checks it before the first use.
    PrettyTimespan* span() const
    {
        return qobject_cast<PrettyTimespan*>(m_window->window()->property("span").value<QObject*>());
    }
    // Return is what hands the typed text to the span; it reaches the field through the focus that
    // typing leaves there.
    void enter(const QString& text)
    {
        m_window->type(Field, text);
        QTest::keyClick(m_window->window(), Qt::Key_Return);
    }
    QString message() const { return m_window->text(Field + QStringLiteral(".message")); }

    std::unique_ptr<WindowFixture> m_window;
};

void tst_DurationField::init()
{
    LocalClock::setNow(PinnedNow);
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    QVERIFY(span());
    // Begin and end are given in seconds since the epoch. They lie 3600 apart, so each case starts
    // from "1 Stunde".
    span()->setTimespan(Begin.toSecsSinceEpoch(), Begin.toSecsSinceEpoch() + 3600);
    QCOMPARE(m_window->text(Field), QStringLiteral("1 Stunde"));
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));
}

void tst_DurationField::cleanup()
{
    // The window ends while the clock is still pinned.
    m_window.reset();
    LocalClock::reset();
}

// Durations are in seconds, as the span reports them.
void tst_DurationField::typedDuration_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("notice");

    // The comma is a decimal sign: 1.5 times 3600 gives 5400 seconds, shown as hours and minutes.
    QTest::newRow("decimal hours") << "1,5 h" << 5400 << "1 Stunde und 30 Minuten" << "";
    QTest::newRow("days") << "2 Tage" << 2 * 86400 << "2 Tage" << "";
    // Zero is a readable duration, not an error: the end falls on the begin.
    QTest::newRow("zero") << "0" << 0 << "0 Stunden" << "";
    // The span keeps the 3600 seconds from init(), and the field goes back to showing them instead
    // of the rejected text.
    QTest::newRow("unreadable") << "abc" << 3600 << "1 Stunde" << "Dauer nicht erkannt";
}

void tst_DurationField::typedDuration()
{
    QFETCH(QString, typed);
    QFETCH(int, duration);
    QFETCH(QString, shown);
    QFETCH(QString, notice);

    enter(typed);
    QCOMPARE(span()->duration(), duration);
    QCOMPARE(span()->beginDateTime(), Begin);
    QCOMPARE(m_window->text(Field), shown);
    QCOMPARE(message(), notice);
}

// The second entry has to clear the message of the first. "90 Min" is 5400 seconds and so is shown
// as one hour and 30 minutes.
void tst_DurationField::messageGoesWithAReadableDuration()
{
    enter(QStringLiteral("viel"));
    QCOMPARE(message(), QStringLiteral("Dauer nicht erkannt"));
    enter(QStringLiteral("90 Min"));
    QCOMPARE(message(), QString());
    QCOMPARE(m_window->text(Field), QStringLiteral("1 Stunde und 30 Minuten"));
}

QTEST_MAIN(tst_DurationField)

#include "tst_durationfield.moc"
