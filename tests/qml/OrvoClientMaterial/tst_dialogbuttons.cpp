// Every dialog lays its buttons out in one order: cancelling first, the affirmative action last
// and highlighted, a removal or reset at the far left. Qt's DialogButtonBox orders buttons by
// their roles and the platform, so the same dialog showed its answer first on one desktop and
// last on another; the views use DialogButtons (OrvoClientMaterial) instead.
//
// The source check reads the QML files as written. Files still waiting for their conversion are
// listed; the list only shrinks: a listed file that no longer uses the box fails as well.

#include "support/windowfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// Paths relative to qml/.
const QStringList StillUsingTheBox = {};

// A dialog with a removal at the left, a cancel and its answer.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0

ApplicationWindow {
    width: 640
    height: 400
    visible: true
    property int acceptedCount: 0
    property int rejectedCount: 0
    OrvoDialog {
        id: dialog
        objectName: "dialog"
        width: 420
        visible: true
        Label { text: "Frage" }
        onAccepted: ++acceptedCount
        onRejected: ++rejectedCount
        footer: DialogButtons {
            leading: Button {
                objectName: "dialog.remove"
                text: "Entfernen"
                Accessible.name: text
                flat: true
            }
            Button {
                objectName: "dialog.cancel"
                text: "Abbrechen"
                Accessible.name: text
                flat: true
                onClicked: dialog.reject()
            }
            Button {
                objectName: "dialog.accept"
                text: "Speichern"
                Accessible.name: text
                highlighted: true
                onClicked: dialog.accept()
            }
        }
    }
}
)";

// The QML source without its line comments: a comment may name the box.
QString withoutComments(const QString& source)
{
    static const QRegularExpression comment(QStringLiteral("(^|\\s)//[^\\n]*"));
    return QString(source).remove(comment);
}

} // namespace

class tst_DialogButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noViewUsesTheButtonBox();
    void buttonsStandInDeclaredOrder();
};

void tst_DialogButtons::noViewUsesTheButtonBox()
{
    const QDir root(QStringLiteral(VELTRANE_QML_DIR));
    QVERIFY(root.exists());
    static const QRegularExpression box(QStringLiteral("\\bDialogButtonBox\\b"));
    QSet<QString> using_;
    int read = 0;
    for (QDirIterator it(root.path(), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        ++read;
        if (withoutComments(QString::fromUtf8(file.readAll())).contains(box))
            using_.insert(root.relativeFilePath(file.fileName()));
    }
    QVERIFY2(read > 100, qPrintable(QStringLiteral("only %1 QML files found in %2").arg(read).arg(root.path())));

    QStringList unexpected;
    for (const QString& path : qAsConst(using_)) {
        if (!StillUsingTheBox.contains(path))
            unexpected << path;
    }
    unexpected.sort();
    QVERIFY2(unexpected.isEmpty(),
             qPrintable(QStringLiteral("DialogButtonBox orders buttons by platform; use DialogButtons in: ")
                        + unexpected.join(QStringLiteral(", "))));

    QStringList converted;
    for (const QString& path : StillUsingTheBox) {
        if (!using_.contains(path))
            converted << path;
    }
    QVERIFY2(converted.isEmpty(),
             qPrintable(QStringLiteral("no longer uses DialogButtonBox, take it off the list: ")
                        + converted.join(QStringLiteral(", "))));
}

void tst_DialogButtons::buttonsStandInDeclaredOrder()
{
    WindowFixture window;
    QVERIFY(window.openWindow(Window));
    QVERIFY(window.waitUntilOpened(QStringLiteral("dialog")));
    window.settle();
    QQuickItem* dialogItem = window.object(QStringLiteral("dialog"))->property("contentItem").value<QQuickItem*>();
    QVERIFY(dialogItem);
    QQuickItem* remove = window.item(QStringLiteral("dialog.remove"));
    QQuickItem* cancel = window.item(QStringLiteral("dialog.cancel"));
    QQuickItem* accept = window.item(QStringLiteral("dialog.accept"));
    QVERIFY(remove && cancel && accept);
    const auto left = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
    const auto right = [](QQuickItem* item) { return item->mapToScene(QPointF(item->width(), 0)).x(); };
    QVERIFY2(right(remove) < left(cancel), "the removal stands left of the cancelling button");
    QVERIFY2(right(cancel) < left(accept), "the answer stands right of the cancelling button");
    // The removal keeps to the dialog's left edge, the answer to its right one.
    const qreal dialogLeft = dialogItem->mapToScene(QPointF(0, 0)).x();
    const qreal dialogRight = dialogItem->mapToScene(QPointF(dialogItem->width(), 0)).x();
    QVERIFY2(left(remove) - dialogLeft < 40, qPrintable(QString::number(left(remove) - dialogLeft)));
    QVERIFY2(dialogRight - right(accept) < 40, qPrintable(QString::number(dialogRight - right(accept))));
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join(", ")));

    // The buttons answer the dialog themselves: its handlers run as with a button box.
    window.click(QStringLiteral("dialog.accept"));
    QTRY_COMPARE(window.window()->property("acceptedCount").toInt(), 1);
    QCOMPARE(window.window()->property("rejectedCount").toInt(), 0);
}

QTEST_MAIN(tst_DialogButtons)
#include "tst_dialogbuttons.moc"
