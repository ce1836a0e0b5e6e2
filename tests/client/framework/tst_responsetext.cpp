// The texts the views show for the server's response codes and for a missing answer.

#include "framework/responsetext.h"

#include <QTest>
#include <QVariant>

// Runs a table of integer codes through ResponseText::forCode and compares each German text
// exactly, then checks that forError agrees with forCode for a result that carries a code and for
// one that carries nothing. Qt Test pairs forCode_data with forCode by name and runs the slot once
// per row, so a further code needs just another row.
class tst_ResponseText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forCode_data();
    void forCode();
    void forError();
};

void tst_ResponseText::forCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString unknownFunction = QStringLiteral("Der Server kennt diese Funktion nicht.");
    const QString failed = QStringLiteral("Der Server konnte die Änderung nicht ausführen.");
    QTest::newRow("ok") << 0 << QString();
    QTest::newRow("module not found") << 1 << unknownFunction;
    QTest::newRow("protocol not handled") << 2 << unknownFunction;
    QTest::newRow("parameter error") << 3 << QStringLiteral("Die Eingabe wurde vom Server abgelehnt.");
    QTest::newRow("unknown function") << 4 << unknownFunction;
    QTest::newRow("execution error") << 5 << failed;
    QTest::newRow("access denied") << 6 << QStringLiteral("Dafür fehlen dir die Rechte.");
    QTest::newRow("code from a newer server") << 7 << failed;
    QTest::newRow("time-out") << int(ResponseText::Timeout) << QStringLiteral("Der Server antwortet nicht.");
    QTest::newRow("negative") << -2 << failed;
}

void tst_ResponseText::forCode()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ResponseText::forCode(code), text);
}

// A result's error is the response code, or nothing when no answer came at all.
void tst_ResponseText::forError()
{
    QCOMPARE(ResponseText::forError(QVariant(6)), ResponseText::forCode(6));
    // An invalid QVariant converts to 0 with toInt(), and 0 is the code with the empty text. The
    // missing answer therefore has to be recognised before the conversion, or it would show as
    // success.
    QCOMPARE(ResponseText::forError(QVariant()), ResponseText::forCode(ResponseText::Timeout));
}

QTEST_GUILESS_MAIN(tst_ResponseText)
#include "tst_responsetext.moc"
