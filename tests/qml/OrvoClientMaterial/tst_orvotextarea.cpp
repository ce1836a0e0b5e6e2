// The multi-line field with spell checking, driven as a person would: typed words are coloured
// while the field has the focus, and the context menu (right click or the menu key) lists the
// labelled suggestions for the word there or the selection and puts the chosen one in its place.

#include "support/spellcheckdocument.h"
#include "support/windowfixture.h"

#include "spellcheck/spellcheckdictionaries.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickTextDocument>

namespace {

// The plain text field is there to take the focus away from the area, which coloursWhileFocused()
// needs.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

ApplicationWindow {
    width: 480
    height: 720
    visible: true
    ColumnLayout {
        anchors.fill: parent
        TextField { objectName: "other"; Accessible.name: "Anderes Feld"; Layout.fillWidth: true }
        OrvoTextArea { objectName: "note"; label: "Notiz"; Layout.fillWidth: true; Layout.fillHeight: true }
    }
}
)";

// The editable part inside the field "note"; the cursor, the selection and the document belong to
// it, the natural width to the field around it.
const QString Area = QStringLiteral("note.text");

// The entries the menu shows, in order.
QStringList entryTexts(const WindowFixture& window)
{
    QStringList texts;
    // The entries are numbered from 0, and the first number without an item ends the loop. A gap
    // in the numbering would therefore hide the entries after it.
    for (int i = 0; QQuickItem* entry = window.item(QStringLiteral("note.suggestion.%1").arg(i)); ++i)
        texts.append(entry->property("text").toString());
    return texts;
}

// Builds the texts the menu should show from the dictionaries' own answer. Word and language are
// joined by two spaces, which must match the menu's entries exactly.
QStringList labelled(const QJsonArray& suggestions)
{
    QStringList texts;
    for (const QJsonValue& suggestion : suggestions) {
        const QJsonObject object = suggestion.toObject();
        texts.append(object.value("text").toString() + QStringLiteral("  ") + object.value("lang").toString());
    }
    return texts;
}

} // namespace

class tst_OrvoTextArea : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void coloursWhileFocused();
    void suggestionReplaces_data();
    void suggestionReplaces();
    void naturalWidthIgnoresText_data();
    void naturalWidthIgnoresText();

private:
    QTextDocument* document() const;
    QQuickItem* area() const { return m_window->item(Area); }

    // A new window for each row starts with an empty area, without a selection or an open menu.
    std::unique_ptr<WindowFixture> m_window;
};

void tst_OrvoTextArea::initTestCase()
{
    // Loaded once for all cases. suggestionReplaces() asks the same shared dictionaries for the
    // entries it expects.
    QVERIFY(SpellcheckDocument::loadSharedDictionaries());
}

void tst_OrvoTextArea::init()
{
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    QVERIFY(area());
}

void tst_OrvoTextArea::cleanup()
{
    m_window.reset();
}

// The area hands out a QQuickTextDocument, a wrapper around the QTextDocument that is wanted.
// Nothing is checked for null here; init() has verified the area only.
QTextDocument* tst_OrvoTextArea::document() const
{
    return area()->property("textDocument").value<QQuickTextDocument*>()->textDocument();
}

void tst_OrvoTextArea::coloursWhileFocused()
{
    m_window->type(Area, QStringLiteral("Hauss und house"));
    QCOMPARE(m_window->text(Area), QStringLiteral("Hauss und house"));
    // Coloured words are listed as position and word, so "0:Hauss" is the word at the start. The
    // German "und" and the English "house" both count as known.
    QTRY_COMPARE(SpellcheckDocument::colouredWords(*document()), QStringList{ "0:Hauss" });

    // Losing the focus takes the colours away, and getting it back restores them without any
    // typing.
    m_window->item(QStringLiteral("other"))->forceActiveFocus();
    QTRY_COMPARE(SpellcheckDocument::colouredWords(*document()), QStringList{});
    area()->forceActiveFocus();
    QTRY_COMPARE(SpellcheckDocument::colouredWords(*document()), QStringList{ "0:Hauss" });
}

// The position is where the cursor is set or the click lands. A selectBegin of -1 means no
// selection.
void tst_OrvoTextArea::suggestionReplaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("selectBegin");
    QTest::addColumn<int>("selectEnd");
    QTest::addColumn<bool>("menuKey");
    // The replaced range; empty when the menu stays closed.
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::newRow("right click on an unknown word") << "Hauss und house" << 2 << -1 << -1 << false << 0 << 5;
    // Only the word is taken: Hauss covers 4 to 9, and the brackets at 3 and 9 stay outside the
    // range.
    QTest::newRow("punctuation stays") << "ja (Hauss), ja" << 6 << -1 << -1 << false << 4 << 9;
    QTest::newRow("menu key at the cursor") << "house und Fahrad" << 13 << -1 << -1 << true << 10 << 16;
    QTest::newRow("right click in the selection") << "Hauss und hoose" << 12 << 10 << 15 << false << 10 << 15;
    // The cursor is first put into Fahrad, but the selection made afterwards decides, so hoose at
    // 11 to 16 is replaced.
    QTest::newRow("menu key with a selection") << "Fahrad und hoose" << 2 << 11 << 16 << true << 11 << 16;
    // An unknown word still opens the menu, which then says that there are no suggestions.
    QTest::newRow("nothing to suggest") << "ja xqxqxqxq" << 5 << -1 << -1 << false << 3 << 11;
    QTest::newRow("known word") << "Hauss und house" << 12 << -1 << -1 << false << 0 << 0;
    // Position 5 is the space right behind Hauss; touching the end of an unknown word is not
    // enough to open the menu.
    QTest::newRow("on a space") << "Hauss und house" << 5 << -1 << -1 << true << 0 << 0;
}

void tst_OrvoTextArea::suggestionReplaces()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, selectBegin);
    QFETCH(int, selectEnd);
    QFETCH(bool, menuKey);
    QFETCH(int, begin);
    QFETCH(int, end);
    m_window->type(Area, text);
    // Waits until the spell check has run. This needs an unknown word in each row's text, which is
    // why the row for a known word also contains Hauss.
    QTRY_VERIFY(!SpellcheckDocument::colouredWords(*document()).isEmpty());
    // The cursor is set before the selection, because setting it afterwards would drop the
    // selection.
    area()->setProperty("cursorPosition", position);
    if (selectBegin >= 0)
        QMetaObject::invokeMethod(area(), "select", Q_ARG(int, selectBegin), Q_ARG(int, selectEnd));

    if (menuKey) {
        QTest::keyClick(m_window->window(), Qt::Key_Menu);
    } else {
        QRectF cursor;
        QMetaObject::invokeMethod(area(), "positionToRectangle", Q_RETURN_ARG(QRectF, cursor), Q_ARG(int, position));
        // The rectangle is that of the cursor in front of the character, so one pixel to the right
        // puts the click on the character itself.
        const QPointF point = area()->mapToScene(cursor.center() + QPointF(1, 0));
        QTest::mouseClick(m_window->window(), Qt::RightButton, Qt::NoModifier, point.toPoint());
    }
    if (begin == end) {
        // There is no event to wait for when the menu stays closed, so it is given a moment in
        // which it could wrongly open.
        QTest::qWait(50);
        QVERIFY(!m_window->isOpen(QStringLiteral("note.spelling")));
        return;
    }
    QTRY_VERIFY(m_window->isOpen(QStringLiteral("note.spelling")));
    const QString word = text.mid(begin, end - begin);
    const QJsonArray suggestions = SpellcheckDictionaries::shared()->suggestions(word, 5);
    QCOMPARE(entryTexts(*m_window), labelled(suggestions));
    // The word must still be coloured, once and at its own position, while the menu is open.
    QCOMPARE(SpellcheckDocument::colouredWords(*document()).count(QStringLiteral("%1:%2").arg(begin).arg(word)), 1);
    QCOMPARE(m_window->isOpen(QStringLiteral("note.noSuggestions")), suggestions.isEmpty());
    QCOMPARE(m_window->accessibilityFaults(), QStringList{});
    // With nothing to choose, Escape must close the menu and leave the text as it was.
    if (suggestions.isEmpty()) {
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_window->isOpen(QStringLiteral("note.spelling")));
        QCOMPARE(m_window->text(Area), text);
        return;
    }

    // The last entry is chosen, so that with several suggestions a menu that just takes the first
    // one fails.
    const int chosen = suggestions.size() - 1;
    m_window->click(QStringLiteral("note.suggestion.%1").arg(chosen));
    const QString replacement = suggestions.at(chosen).toObject().value("text").toString();
    // The replacement works on a copy of the typed text and covers only the range: in "ja (Hauss),
    // ja" the five characters from 4 change, and the brackets and both "ja" stay.
    QTRY_COMPARE(m_window->text(Area), QString(text).replace(begin, end - begin, replacement));
    QTRY_VERIFY(!m_window->isOpen(QStringLiteral("note.spelling")));
    // The focus has to return to the area, so that typing can go on after the choice.
    QTRY_VERIFY(area()->hasActiveFocus());
}

// The text wraps at the width the field is given; the field's natural width stays that of an
// empty field, so no width follows from the text it wraps.
void tst_OrvoTextArea::naturalWidthIgnoresText_data()
{
    // The texts try both directions: 200 times "Haus " is one line of 1000 characters, and the
    // last row has 40 line breaks.
    QTest::addColumn<QString>("text");
    QTest::newRow("a word") << QStringLiteral("Haus");
    QTest::newRow("a line wider than the window") << QStringLiteral("Haus ").repeated(200);
    QTest::newRow("many short lines") << QStringLiteral("Haus\n").repeated(40);
}

void tst_OrvoTextArea::naturalWidthIgnoresText()
{
    QFETCH(QString, text);
    QQuickItem* field = m_window->item(QStringLiteral("note"));
    QVERIFY(field);
    // Both widths are taken while the area is still empty; the text set below must change neither.
    const qreal natural = field->implicitWidth();
    const qreal width = field->width();
    area()->setProperty("text", text);
    QCOMPARE(field->implicitWidth(), natural);
    QCOMPARE(field->width(), width);
    // The area itself must not grow beyond the field either, as it would if a long line were not
    // wrapped.
    QVERIFY2(area()->width() <= width, qPrintable(QString::number(area()->width())));
}

QTEST_MAIN(tst_OrvoTextArea)
#include "tst_orvotextarea.moc"
