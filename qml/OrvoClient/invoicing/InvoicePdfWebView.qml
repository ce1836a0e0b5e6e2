import QtQuick 2.15
import QtQuick.Controls 2.15
import QtWebEngine 1.10
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Makes the PDF of an open invoice or offer: the PDF layout page beside the program
// (web/pdfmake/index.html) runs in a web view that is never shown, reads the invoice document
// from the backend's data object over the session's WebChannel and hands the PDF back, which
// the backend announces with newPdf. The web view exists only while this item is visible on its
// stack; leaving the page takes it, and with it the page's state, away.
//
// ready turns true once the page has connected to the channel: only then does it hear of a new
// document. A request made before waits (one at most; a later one is dropped) and goes out when
// the page is ready. A PDF the backend refuses shows its notice.
//
// Controls: "invoicePdf" (this item), "invoicePdf.view" (the hidden web view),
// "invoicePdf.refused" (the notice).
Item {
    id: view

    objectName: "invoicePdf"
    readonly property bool onStackVisible: StackView.visible
    property bool ready: false
    readonly property alias backend: pdfBackend
    // Where the page lies: beside the program, in its resources folder on macOS.
    property url pageUrl: typeof applicationInfo === "undefined" ? ""
                          : view.fileUrl(applicationInfo.applicationDirectory
                                         + (Qt.platform.os === "osx" ? "/../Resources" : "")
                                         + "/web/pdfmake/index.html")
    readonly property string channelUrl: pdfBackend.session ? pdfBackend.session.webChannelServerUrl : ""

    function createPdf(invoice) {
        if (ready)
            pdfBackend.createPdf(invoice)
        else if (!pdfBackend.invoice)
            pdfBackend.invoice = invoice
    }

    // "file:///path" for "/path"; a Windows path ("C:/...") passes through the engine's resolution.
    function fileUrl(path) {
        return path.charAt(0) === "/" ? "file://" + path : Qt.resolvedUrl("file:///" + path)
    }

    function sendWaitingInvoice() {
        if (!ready || !pdfBackend.invoice)
            return
        const invoice = pdfBackend.invoice
        pdfBackend.invoice = null
        pdfBackend.createPdf(invoice)
    }

    onReadyChanged: sendWaitingInvoice()
    implicitWidth: 0
    implicitHeight: 0

    InvoicePdfBackend {
        id: pdfBackend
        // A request made before the page was ready.
        property OpenInvoice invoice: null
        session: orvoSession
        onPdfRefused: function (notice) { refusedToast.show(notice) }
    }

    Loader {
        id: loader
        active: view.onStackVisible && view.channelUrl !== "" && view.pageUrl.toString() !== ""
        sourceComponent: WebEngineView {
            id: web
            objectName: "invoicePdf.view"
            width: 100
            height: 100
            visible: false
            url: view.pageUrl
            Accessible.name: qsTr("PDF-Erstellung")
            settings.javascriptCanOpenWindows: false
            settings.localContentCanAccessRemoteUrls: false
            settings.pluginsEnabled: false
            profile: WebEngineProfile {
                offTheRecord: true
                httpCacheType: WebEngineProfile.NoCache
                persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
            }

            onLoadingChanged: function (request) {
                if (request.status !== WebEngineView.LoadSucceededStatus)
                    return
                const props = {
                    webChannelObjectName: pdfBackend.webChannelObjectName,
                    host: view.channelUrl
                }
                web.runJavaScript("initPdfMake(" + JSON.stringify(props) + ")", function () {
                    connection.restart()
                })
            }
            onNavigationRequested: function (request) {
                if (request.url.toString() !== view.pageUrl.toString())
                    request.action = WebEngineNavigationRequest.IgnoreRequest
            }
            // The page writes no document data; its messages go to the program's log as they are.
            onJavaScriptConsoleMessage: function (level, message, lineNumber, sourceID) {
                if (level === WebEngineView.InfoMessageLevel)
                    console.log("PDF page:", message)
                else
                    console.warn("PDF page:", message)
            }
            Component.onDestruction: view.ready = false

            // initPdfMake returns before the page's channel is open; it is ready once connected.
            Timer {
                id: connection
                interval: 50
                repeat: true
                onTriggered: web.runJavaScript("window.invoicePage ? invoicePage.status : ''", function (status) {
                    if (status === "connected") {
                        connection.stop()
                        view.ready = true
                    } else if (status === "error") {
                        connection.stop()
                    }
                })
            }
        }
    }

    Toast {
        id: refusedToast
        objectName: "invoicePdf.refused"
    }
}
