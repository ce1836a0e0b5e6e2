import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Tells the user of a new version found by the periodic check. While the user decides the
// periodic checks are suspended; "Aktualisieren" downloads and installs it with the progress
// shown, then offers the restart (the program quits once the restart is on its way); a failure
// is shown, and the checks resume whenever the notice closes without an installed update.
OrvoDialog {
    id: notice
    objectName: "update.notice"
    title: qsTr("Neue Version")
    width: 420
    closePolicy: phase === "updating" ? Popup.NoAutoClose : Popup.CloseOnEscape
    enterAccepts: phase !== "updating"

    // "ask", "updating", "installed" or "failed".
    property string phase: "ask"
    readonly property var service: orvoUpdateService

    function resumeChecks() {
        if (phase !== "installed" && phase !== "updating")
            service.resumePeriodicUpdates()
    }

    onAccepted: {
        if (phase === "ask") {
            phase = "updating"
            service.update()
            open()
        } else if (phase === "installed") {
            service.restartApplication()
        } else {
            resumeChecks()
        }
    }
    onRejected: resumeChecks()

    Connections {
        target: notice.service
        function onUpdateRequired(fromPeriodic) {
            if (!fromPeriodic || notice.visible)
                return
            notice.service.suspendPeriodicUpdates()
            notice.phase = "ask"
            notice.open()
        }
        function onUpdateSucceeded() {
            if (notice.phase !== "updating")
                return
            notice.phase = "installed"
            notice.open()
        }
        function onUpdateFailed() { notice.failed() }
        function onNetworkError() { notice.failed() }
        function onApplicationRestarted() { Qt.quit() }
    }

    function failed() {
        if (phase !== "updating")
            return
        phase = "failed"
        open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            objectName: "update.message"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: {
                switch (notice.phase) {
                case "updating":
                    return qsTr("Update wird heruntergeladen... ") + Math.round(notice.service.progress) + " %"
                case "installed":
                    return qsTr("Das Update ist installiert. Veltrane startet neu, um es zu verwenden.")
                case "failed":
                    return qsTr("Das Update konnte nicht installiert werden. Du arbeitest mit der bisherigen Version weiter.")
                default:
                    return qsTr("Eine neue Version von Veltrane ist verfügbar. Möchtest du sie jetzt installieren?")
                }
            }
        }
        ProgressBar {
            objectName: "update.progress"
            Layout.fillWidth: true
            visible: notice.phase === "updating"
            from: 0
            to: 100
            value: notice.service.progress
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "update.later"
            visible: notice.phase === "ask" || notice.phase === "installed"
            text: qsTr("Später")
            Accessible.name: text
            flat: true
            onClicked: notice.reject()
        }
        Button {
            objectName: "update.accept"
            visible: notice.phase !== "updating"
            highlighted: true
            text: notice.phase === "ask" ? qsTr("Aktualisieren")
                                         : notice.phase === "installed" ? qsTr("Neu starten") : qsTr("Schließen")
            Accessible.name: text
            onClicked: notice.accept()
        }
    }
}
