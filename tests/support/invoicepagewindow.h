#pragma once

// The page of one invoice in a window of the test's own (WindowFixture::openWindow()): an
// OpenInvoice "test.editor" on the window's session and, once the session is logged in, the
// InvoicePage showing it. Header-only and without Q_OBJECT.

#include "invoicing/openinvoice.h"
#include "support/cachesessions.h"
#include "support/windowfixture.h"

#include <QByteArray>
#include <QSignalSpy>

namespace InvoicePageWindow {

// The window's QML, width x height pixels.
inline QByteArray source(int width, int height)
{
    return QByteArray(R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import "invoicing"

ApplicationWindow {
    width: %1
    height: %2
    visible: true
    OpenInvoice {
        id: editor
        objectName: "test.editor"
        session: orvoSession
    }
    Loader {
        anchors.fill: parent
        active: orvoSession.state === OrvoSession.LoggedIn
        sourceComponent: InvoicePage { invoice: editor }
    }
}
)").replace("%1", QByteArray::number(width)).replace("%2", QByteArray::number(height));
}

inline OpenInvoice* editor(const WindowFixture& window)
{
    return qobject_cast<OpenInvoice*>(window.object(QStringLiteral("test.editor")));
}

// Logs the opened window in as the administrator of the fixture's server and shows the invoice
// (with offer, the offer) of guid once it has loaded and its editor is idle; false when a step
// did not happen within CacheSessions::Wait.
inline bool show(WindowFixture& window, CacheSessions::Fixture& fixture, const QString& guid, bool offer = false)
{
    using CacheSessions::Wait;
    window.startStoredLogin(fixture.server->port(), fixture.server->certificate().certificate(),
                            QStringLiteral("admin"), TestServer::adminPassword());
    if (!QTest::qWaitFor([&] { return window.session().isLoggedIn() && window.item(QStringLiteral("invoice.page")) && editor(window); },
                         Wait))
        return false;
    editor(window)->setInvoiceOfferStyle(offer);
    QSignalSpy loaded(editor(window), &OpenInvoice::loaded);
    editor(window)->load(guid);
    return loaded.wait(Wait) && QTest::qWaitFor([&] { return !editor(window)->busyObject()->isBusy(); }, Wait);
}

} // namespace InvoicePageWindow
