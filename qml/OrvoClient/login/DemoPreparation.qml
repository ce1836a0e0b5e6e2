import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// While a demo login downloads and unpacks its data: how much of the archive has arrived.
ColumnLayout {
    id: preparation
    objectName: "login.demoPreparation"

    property bool active: false
    property int percent: 0

    visible: active
    spacing: 4

    Connections {
        target: orvoSession
        function onDownloadingDemo() {
            preparation.percent = 0
            preparation.active = true
        }
        function onDemoDownloadProgress(received, total) {
            if (total > 0)
                preparation.percent = Math.min(100, Math.floor(100 * received / total))
        }
        function onDemoDownloadFinished(success) { preparation.active = false }
        function onStateChanged() {
            if (orvoSession.state === OrvoSession.NotConnected)
                preparation.active = false
        }
    }

    Label {
        objectName: "login.demoProgressText"
        text: qsTr("Demodaten werden vorbereitet ... %1 %").arg(preparation.percent)
        Layout.fillWidth: true
    }
    ProgressBar {
        from: 0
        to: 100
        value: preparation.percent
        Layout.fillWidth: true
    }
}
