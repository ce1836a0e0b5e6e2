// The object QML creates inside a text field: the word under a position, its answers before and
// after a document is set, the highlighter it makes and drops with each document, and which
// signals a change of document or state emits.

#include "support/spellcheckdocument.h"

#include "spellcheck/hunspellhighlighter.h"
#include "spellcheck/spellcheckbackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// deleteLater() posts an event that a plain processEvents() outside a running loop may leave
// waiting; naming the type delivers it now, and nullptr means for all objects.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test makes its own backend, while the text items gather in m_items and stay until the test
// object goes, apart from the one that nullDocumentDropsTheHighlighter removes on purpose.
class tst_SpellcheckBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wordAtPosition_data();
    void wordAtPosition();
    void withoutDocument();
    void documentCarriesTheRequestedState();
    void newDocumentReplacesTheHighlighter();
    void nullDocumentDropsTheHighlighter();
    void enabledSignalsOnlyChanges();

private:
    // A TextEdit's document, as QML hands it over; the item owns it.
    QQuickTextDocument* newDocument(const QString& text);

    // Declared before m_items: members are destroyed in reverse order, so the items go while their
    // engine still exists.
    QQmlEngine m_engine;
    std::vector<std::unique_ptr<QObject>> m_items;
};

void tst_SpellcheckBackend::initTestCase()
{
    // The program looks beside itself; tests, built elsewhere, point it at the build's copy.
    QCOMPARE(SpellcheckDictionaries::defaultFolder(), QCoreApplication::applicationDirPath() + "/dictionaries");
    // Loaded up front, so the backends need not wait for dictionaries before they can judge a
    // word.
    QVERIFY(SpellcheckDocument::loadSharedDictionaries());
}

QQuickTextDocument* tst_SpellcheckBackend::newDocument(const QString& text)
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick 2.15\nTextEdit {}\n", QUrl());
    // create() hands the object to the caller, and m_items keeps it beyond the life of the local
    // component. On failure a null entry is stored and the caller gets nullptr.
    m_items.emplace_back(component.create());
    QObject* item = m_items.back().get();
    if (!item)
        return nullptr;
    item->setProperty("text", text);
    // The pointer is good for as long as the item stays in m_items.
    return item->property("textDocument").value<QQuickTextDocument*>();
}

void tst_SpellcheckBackend::wordAtPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("word");
    // The range is half open: "bar" in "foo bar" is 4 to 7, and its length is the difference.
    // Where there is no word, both ends repeat the position asked for, even -1.
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::newRow("second word") << "foo bar" << 5 << "bar" << 4 << 7;
    QTest::newRow("on the space") << "foo bar" << 3 << "" << 3 << 3;
    QTest::newRow("behind the text") << "foo bar" << 7 << "" << 7 << 7;
    QTest::newRow("first character") << "foo bar" << 0 << "foo" << 0 << 3;
    QTest::newRow("last character") << "foo bar" << 6 << "bar" << 4 << 7;
    QTest::newRow("negative") << "foo bar" << -1 << "" << -1 << -1;
    QTest::newRow("empty text") << "" << 0 << "" << 0 << 0;
    // Only white space ends a word here. The punctuation that the highlighter trims stays in, so
    // "(Hauss)," covers all eight characters from 0 to 8.
    QTest::newRow("punctuation belongs to it") << "(Hauss), und" << 3 << "(Hauss)," << 0 << 8;
    QTest::newRow("no-break space separates") << "Haus\u00a0Hof" << 5 << "Hof" << 5 << 8;
    // The line feed is at 1 and the tab at 4, which leaves "bc" as 2 to 4.
    QTest::newRow("line feed and tab separate") << "a\nbc\td" << 2 << "bc" << 2 << 4;
}

void tst_SpellcheckBackend::wordAtPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, word);
    QFETCH(int, begin);
    QFETCH(int, end);
    // Both functions work on the text passed in, so no document is set.
    SpellcheckBackend backend;
    QCOMPARE(backend.wordAtPosition(text, position), word);
    QCOMPARE(backend.wordRange(text, position), (QJsonObject{ { "begin", begin }, { "end", end } }));
}

// Nothing to check against: every word is fine, no suggestions, enabled reads false and
// requesting it emits nothing.
void tst_SpellcheckBackend::withoutDocument()
{
    SpellcheckBackend backend;
    QSignalSpy enabledChanged(&backend, &SpellcheckBackend::enabledChanged);
    QSignalSpy documentChanged(&backend, &SpellcheckBackend::textDocumentChanged);
    // The request is kept, though enabled() goes on reading false;
    // documentCarriesTheRequestedState shows it taking effect.
    backend.setEnabled(true);
    QVERIFY(!backend.enabled());
    QVERIFY(backend.isWordOk(QStringLiteral("Hauss")));
    QCOMPARE(backend.suggestions(QStringLiteral("Hauss")), QJsonArray());
    // Null on top of null is no change, hence no signal.
    backend.setTextDocument(nullptr);
    QCOMPARE(enabledChanged.count(), 0);
    QCOMPARE(documentChanged.count(), 0);
    QVERIFY(!backend.highlighter());
}

void tst_SpellcheckBackend::documentCarriesTheRequestedState()
{
    SpellcheckBackend backend;
    backend.setEnabled(true);
    // The spies come after setEnabled(), so they count what setting the document causes.
    QSignalSpy enabledChanged(&backend, &SpellcheckBackend::enabledChanged);
    QSignalSpy documentChanged(&backend, &SpellcheckBackend::textDocumentChanged);
    QQuickTextDocument* doc = newDocument(QStringLiteral("Hauss und house"));
    QVERIFY(doc);
    backend.setTextDocument(doc);
    QCOMPARE(documentChanged.count(), 1);
    // enabled() turns true with the document, but the request was made earlier, so no signal goes
    // with it.
    QCOMPARE(enabledChanged.count(), 0);
    QCOMPARE(backend.textDocument(), doc);
    QVERIFY(backend.enabled());
    // As a child of the document the highlighter is deleted together with it; the end of
    // nullDocumentDropsTheHighlighter depends on this.
    QCOMPARE(backend.highlighter()->parent(), doc->textDocument());
    // The colouring comes from the event loop, so it is waited for instead of read at once.
    QTRY_COMPARE(SpellcheckDocument::colouredWords(*doc->textDocument()), QStringList{ "0:Hauss" });

    QVERIFY(backend.isWordOk(QStringLiteral("house")));
    QVERIFY(!backend.isWordOk(QStringLiteral("Hauss")));
    // "Haus" is a known word, but isWordOk() judges the text as given, comma included.
    QVERIFY(!backend.isWordOk(QStringLiteral("Haus,")));
    const QJsonArray expected = {
        QJsonObject{ { "text", "Haus" }, { "lang", "DE" } }, QJsonObject{ { "text", "Hass" }, { "lang", "DE" } },
        QJsonObject{ { "text", "Hausa" }, { "lang", "EN" } }, QJsonObject{ { "text", "Huss" }, { "lang", "EN" } },
    };
    QCOMPARE(backend.suggestions(QStringLiteral("Hauss"), 2), expected);
    // The default limit applies here, so a change of it shows up in this count.
    QCOMPARE(backend.suggestions(QStringLiteral("Hauss")).size(), 10);
    // Setting the same document again must not emit, so the count stays at 1.
    backend.setTextDocument(doc);
    QCOMPARE(documentChanged.count(), 1);
}

// The old highlighter goes later (not at once, QML may still be painting with it) and leaves
// the old document uncoloured; the new one takes the requested state.
void tst_SpellcheckBackend::newDocumentReplacesTheHighlighter()
{
    SpellcheckBackend backend;
    QQuickTextDocument* first = newDocument(QStringLiteral("Hauss"));
    QQuickTextDocument* second = newDocument(QStringLiteral("teh Haus"));
    backend.setTextDocument(first);
    // Switched on after the document is set, the reverse of the order in
    // documentCarriesTheRequestedState.
    backend.setEnabled(true);
    // A QPointer becomes null when its object is deleted, so the checks below can see both that
    // the old highlighter still lives and that it is gone later.
    QPointer<HunspellHighlighter> old = backend.highlighter();
    QTRY_COMPARE(SpellcheckDocument::colouredWords(*first->textDocument()), QStringList{ "0:Hauss" });

    backend.setTextDocument(second);
    QVERIFY(old);
    QVERIFY(backend.highlighter() != old);
    QVERIFY(backend.enabled());
    processDeferredDeletes();
    QVERIFY(!old);
    QTRY_COMPARE(SpellcheckDocument::colouredWords(*second->textDocument()), QStringList{ "0:teh" });
}

void tst_SpellcheckBackend::nullDocumentDropsTheHighlighter()
{
    SpellcheckBackend backend;
    backend.setEnabled(true);
    backend.setTextDocument(newDocument(QStringLiteral("Hauss")));
    QPointer<HunspellHighlighter> old = backend.highlighter();
    // Made after the first document is set, so that the one signal counted belongs to the null
    // document.
    QSignalSpy documentChanged(&backend, &SpellcheckBackend::textDocumentChanged);
    backend.setTextDocument(nullptr);
    QCOMPARE(documentChanged.count(), 1);
    QVERIFY(!backend.highlighter());
    QVERIFY(!backend.enabled());
    QVERIFY(backend.isWordOk(QStringLiteral("Hauss")));
    QCOMPARE(backend.suggestions(QStringLiteral("Hauss")), QJsonArray());
    processDeferredDeletes();
    QVERIFY(!old);

    // A highlighter whose document went first is simply gone.
    backend.setTextDocument(newDocument(QStringLiteral("Hauss")));
    // Destroys the TextEdit just made, its document and the highlighter under it, with no call to
    // the backend. Its getters must then return null and not stale pointers.
    m_items.pop_back();
    QVERIFY(!backend.highlighter());
    QVERIFY(!backend.textDocument());
    QVERIFY(backend.isWordOk(QStringLiteral("Hauss")));
}

void tst_SpellcheckBackend::enabledSignalsOnlyChanges()
{
    SpellcheckBackend backend;
    backend.setTextDocument(newDocument(QStringLiteral("Hauss")));
    QSignalSpy enabledChanged(&backend, &SpellcheckBackend::enabledChanged);
    // Starting from off, the first, third and fifth calls change the state; the second and fourth
    // repeat it. That makes three signals.
    for (bool on : { true, true, false, false, true })
        backend.setEnabled(on);
    QCOMPARE(enabledChanged.count(), 3);
    QVERIFY(backend.enabled());
}

QTEST_MAIN(tst_SpellcheckBackend)
#include "tst_spellcheckbackend.moc"
