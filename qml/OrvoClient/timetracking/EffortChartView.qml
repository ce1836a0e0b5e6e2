import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtWebEngine 1.10
import OrvoClient 1.0

// One chart of an object that a chart backend publishes on the session's WebChannel, drawn by
// the chart page beside the program (web/react/index.html). The page is told where the channel
// listens (its URL carries the per-login path without which the channel refuses a client), the
// object's id (the backend's objectName), the kind of chart ("area", "pie", "bar", "tree"), the
// property to draw and the theme. It loads once the channel runs and an object is named, and
// stays on that page: links and new windows are refused, so a click in the chart can only reach
// the program through the object's open and select slots.
Item {
    id: view

    property OrvoSession session: null
    property string objectId: ""
    property string chartKind: "pie"
    property string propertyName: ""
    // The list a click selects its entry in instead of opening the object; empty opens.
    property string selectList: ""
    property bool dark: Material.theme === Material.Dark
    property url pageUrl: typeof applicationInfo !== "undefined"
                          ? "file://" + applicationInfo.applicationDirectory + "/web/react/index.html" : ""
    readonly property string channelUrl: session ? session.webChannelServerUrl : ""
    readonly property url chartUrl: channelUrl === "" || objectId === "" || propertyName === ""
                                    || pageUrl.toString() === ""
                                    ? "" : pageUrl + "?" + [
                                        "channel=" + encodeURIComponent(channelUrl),
                                        "object=" + encodeURIComponent(objectId),
                                        "kind=" + encodeURIComponent(chartKind),
                                        "property=" + encodeURIComponent(propertyName),
                                        "select=" + encodeURIComponent(selectList),
                                        "theme=" + (dark ? "dark" : "light")
                                    ].join("&")
    readonly property alias webView: web

    objectName: "effortChart"
    Accessible.role: Accessible.Chart
    Accessible.name: qsTr("Diagramm")

    WebEngineView {
        id: web
        objectName: "effortChart.view"
        anchors.fill: parent
        url: view.chartUrl
        backgroundColor: "transparent"
        Accessible.name: qsTr("Diagramm")

        onNavigationRequested: {
            const page = view.pageUrl.toString()
            const target = request.url.toString()
            if (target.split("?")[0] !== page)
                request.action = WebEngineNavigationRequest.IgnoreRequest
        }
    }
}
