import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0

// Before a cloud login the program asks the update server for a newer version: being up to
// date logs in; a required update is installed with its progress shown here and restarts the
// program; an unreachable server or a failed answer lets the user in with this version, and so
// does the next try after a failed installation. While it asks or installs, the line says so.
Label {
    id: status

    // The login waiting for the answer: {account, secret}.
    property var pendingLogin: null
    // "", "checking", "updating" or "failed".
    property string phase: ""
    readonly property bool busy: phase === "checking" || phase === "updating"

    // The login goes on with this version.
    signal proceed(var account, var secret)
    // The update could not be installed; the next try logs in without one.
    signal failed()

    function check(account, secret) {
        if (phase === "failed") {
            phase = ""
            proceed(account, secret)
            return
        }
        pendingLogin = { account: account, secret: secret }
        phase = "checking"
        orvoUpdateService.checkForUpdates(account.account || "")
    }

    function continueLogin() {
        var pending = pendingLogin
        pendingLogin = null
        phase = ""
        if (pending)
            proceed(pending.account, pending.secret)
    }

    function updateFailed() {
        pendingLogin = null
        phase = "failed"
        failed()
    }

    objectName: "login.updateStatus"
    visible: busy
    text: phase === "updating"
          ? qsTr("Update wird heruntergeladen... ") + Math.round(orvoUpdateService.progress) + " %"
          : qsTr("Suche nach einer neuen Version ...")
    wrapMode: Text.WordWrap

    Connections {
        target: orvoUpdateService
        enabled: status.busy
        function onUpToDate() {
            if (status.phase === "checking")
                status.continueLogin()
        }
        function onUpdateServerNotReachable() {
            if (status.phase === "checking")
                status.continueLogin()
        }
        function onNetworkError() {
            if (status.phase === "checking")
                status.continueLogin()
            else
                status.updateFailed()
        }
        function onUpdateRequired(fromPeriodic) {
            if (fromPeriodic || status.phase !== "checking")
                return
            status.phase = "updating"
            orvoUpdateService.update()
        }
        function onUpdateFailed() {
            if (status.phase === "updating")
                status.updateFailed()
        }
        // The window's update notice quits once the restart is on its way.
        function onUpdateSucceeded() {
            if (status.phase === "updating")
                orvoUpdateService.restartApplication()
        }
    }
}
