import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// Tells the user why the session's transfer line stopped an upload: the file does not fit into
// the account's storage ("totalSize") or is larger than the server takes ("fileSize"). The
// uploads queued behind it were dropped as well, so the user knows to save again.
Orvo.OrvoDialog {
    id: dialog

    property string reason: ""

    objectName: "cannotUpload.dialog"
    title: qsTr("Hochladen nicht möglich")
    width: 420

    function reasonText() {
        if (reason === "fileSize") {
            const limit = orvoSession.serverStorageInfo.maxFileSize
            return limit > 0
                    ? qsTr("Die Datei ist größer als erlaubt. Dateien dürfen höchstens %1 groß sein.")
                      .arg(nativeUtils.fileSizeAsString(limit))
                    : qsTr("Die Datei ist größer als erlaubt.")
        }
        return qsTr("Der Speicherplatz deines Kontos reicht für diese Datei nicht mehr aus. Lösche Dateien, die du nicht mehr brauchst, und versuche es dann noch einmal.")
    }

    Connections {
        target: orvoSession
        function onCannotUpload(reason) {
            dialog.reason = reason
            dialog.open()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "cannotUpload.text"
            text: dialog.reasonText()
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.preferredWidth: 380
        }
        Label {
            text: qsTr("Die Übertragungen, die danach warteten, wurden abgebrochen.")
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    footer: Orvo.DialogButtons {
        Orvo.Button {
            objectName: "cannotUpload.ok"
            text: qsTr("OK")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
