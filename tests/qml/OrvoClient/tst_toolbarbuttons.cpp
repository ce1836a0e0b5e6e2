// The buttons in the pages' tool bars (and a search field's hint there, and today's date in the
// calendar) are read as enabled: their text stands out from what lies
// behind it as WCAG AA asks of text (4.5:1), in the light and the dark scheme, and keeps clear of
// the window's edge. Measured on the drawn window, as a person sees it.

#include "support/accountusers.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

#include <QImage>
#include <algorithm>
#include <QMap>
#include <cmath>

namespace {

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a button's text: its most frequent colour is what lies behind the text, and
// the pixel that differs most from it is the text's own colour (antialiased edges differ less).
double textContrast(const QImage& picture)
{
    QMap<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000];
    }
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// Where a control's text is drawn: a button's content, the hint an empty field shows, or a
// label itself.
QQuickItem* textOf(QQuickItem* control)
{
    if (!control->property("contentItem").isValid())
        return control;
    const QString hint = control->property("placeholderText").toString();
    if (hint.isEmpty() || !control->property("text").toString().isEmpty())
        return control->property("contentItem").value<QQuickItem*>();
    const QList<QQuickItem*> children = control->childItems();
    const auto it = std::find_if(children.cbegin(), children.cend(),
                                 [&hint](QQuickItem* child) { return child->property("text").toString() == hint; });
    return it == children.cend() ? nullptr : *it;
}

// The contrast of the item's text as the window draws it.
double shownContrast(QQuickWindow* window, QQuickItem* text)
{
    const QRect area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect();
    return textContrast(window->grabWindow().copy(area));
}

} // namespace

class tst_ToolBarButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textStandsOut_data();
    void textStandsOut();
    void highlightedButtonStandsOut_data();
    void highlightedButtonStandsOut();
    void refusalStandsOut_data();
    void refusalStandsOut();

private:
    TestServer m_server;
};

void tst_ToolBarButtons::initTestCase()
{
    QVERIFY(m_server.start());
    QVERIFY(!AccountUsers::createUser(m_server.server()->database(), QStringLiteral("theo"), QStringLiteral("pw-theo"),
                                      {QStringLiteral("login")})
                 .isEmpty());
}

void tst_ToolBarButtons::textStandsOut_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("buttons");
    const QList<QPair<QString, QStringList>> pages = {
        { "nav.notes", { "notes.create" } },
        { "nav.messages", { "messages.new" } },
        { "nav.boards", { "boards.create", "boards.filter" } },
        { "nav.files", { "files.sync" } },
        { "nav.calendar", { "calendar.new", "calendar.month.today" } },
    };
    for (const auto& [scheme, name] : { std::pair{ OrvoSettings::Light, "hell" }, std::pair{ OrvoSettings::Dark, "dunkel" } }) {
        for (const auto& page : pages)
            QTest::addRow("%s %s", name, qPrintable(page.first)) << int(scheme) << page.first << page.second;
    }
}

void tst_ToolBarButtons::textStandsOut()
{
    QFETCH(int, scheme);
    QFETCH(QString, page);
    QFETCH(QStringList, buttons);
    WindowFixture fixture;
    QVERIFY(fixture.open([scheme](OrvoSettings& settings, OrvoSession&) {
        settings.setColorScheme(OrvoSettings::ColorScheme(scheme));
    }));
    fixture.window()->resize(1152, 720);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("theo"),
                                 QStringLiteral("pw-theo")));
    fixture.click(page);
    for (const QString& name : buttons) {
        QTRY_VERIFY_WITH_TIMEOUT(fixture.item(name) && fixture.item(name)->isVisible() && fixture.item(name)->isEnabled(),
                                 10000);
        // The pointer elsewhere: a hovered button is drawn otherwise.
        QTest::mouseMove(fixture.window(), QPoint(fixture.window()->width() / 2, fixture.window()->height() - 10));
        QQuickItem* button = fixture.item(name);
        const QRect shown = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).toAlignedRect();
        QVERIFY2(shown.right() <= fixture.window()->width() - 4, qPrintable(name + QStringLiteral(" touches the edge")));
        QTest::qWait(400);
        // Where the text is drawn: the button's own background, or the bar's, lies behind it.
        QQuickItem* text = textOf(button);
        QVERIFY(text);
        const double ratio = shownContrast(fixture.window(), text);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2:1").arg(name).arg(ratio, 0, 'f', 2)));
    }
    QVERIFY(fixture.logOut());
}

void tst_ToolBarButtons::highlightedButtonStandsOut_data()
{
    QTest::addColumn<int>("scheme");
    QTest::newRow("hell") << int(OrvoSettings::Light);
    QTest::newRow("dunkel") << int(OrvoSettings::Dark);
}

// A highlighted button (the login page's "Anmelden") is drawn in the accent colour.
void tst_ToolBarButtons::highlightedButtonStandsOut()
{
    QFETCH(int, scheme);
    WindowFixture fixture;
    QVERIFY(fixture.open([scheme](OrvoSettings& settings, OrvoSession&) {
        settings.setColorScheme(OrvoSettings::ColorScheme(scheme));
    }));
    fixture.window()->resize(1152, 720);
    QTRY_VERIFY(fixture.item(QStringLiteral("login.submit")) && fixture.item(QStringLiteral("login.submit"))->isVisible());
    QTest::mouseMove(fixture.window(), QPoint(10, 10));
    QTest::qWait(400);
    QQuickItem* button = fixture.item(QStringLiteral("login.submit"));
    auto* text = button->property("contentItem").value<QQuickItem*>();
    QVERIFY(text);
    const double ratio = shownContrast(fixture.window(), text);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(ratio, 0, 'f', 2)));
}

void tst_ToolBarButtons::refusalStandsOut_data()
{
    highlightedButtonStandsOut_data();
}

// A refusal (the login page's, for a server it was not given) is written in red, readable on the
// scheme's background.
void tst_ToolBarButtons::refusalStandsOut()
{
    QFETCH(int, scheme);
    WindowFixture fixture;
    QVERIFY(fixture.open([scheme](OrvoSettings& settings, OrvoSession&) {
        settings.setColorScheme(OrvoSettings::ColorScheme(scheme));
    }));
    fixture.window()->resize(1152, 720);
    QTRY_VERIFY(fixture.item(QStringLiteral("login.modeNetwork")) && fixture.item(QStringLiteral("login.modeNetwork"))->isVisible());
    fixture.click(QStringLiteral("login.modeNetwork"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY(fixture.item(QStringLiteral("login.server.message"))->isVisible());
    QTest::mouseMove(fixture.window(), QPoint(10, 10));
    QTest::qWait(400);
    QQuickItem* text = fixture.item(QStringLiteral("login.server.message"));
    const double ratio = shownContrast(fixture.window(), text);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("\"%1\": contrast %2:1").arg(fixture.text(QStringLiteral("login.server.message"))).arg(ratio, 0, 'f', 2)));
}

QTEST_MAIN(tst_ToolBarButtons)
#include "tst_toolbarbuttons.moc"
