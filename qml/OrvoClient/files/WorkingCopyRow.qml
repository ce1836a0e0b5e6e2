import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One working copy: its name as the server has it, its size and whether it changed here or on
// the server; "Öffnen" and "Verwerfen", and its older versions to open.
ColumnLayout {
    id: row
    required property var modelData
    property LocalFileStorage storage

    signal discardRequested(string guid)

    readonly property string guid: modelData.guid
    readonly property string prefix: "files.copy." + guid
    readonly property var versions: modelData.legacyVersions || []
    property bool versionsShown: false

    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        OrvoIcon {
            name: nativeUtils.mimeIcon(row.modelData.name)
            color: Material.foreground
            size: 20
        }
        Label {
            objectName: row.prefix + ".name"
            // Names others chose show as written, never as markup.
            textFormat: Text.PlainText
            text: row.modelData.name
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
        Label {
            objectName: row.prefix + ".size"
            // Re-read whenever the index changes, as a download or an edit changes the size.
            text: row.storage.fileSizeAsString(row.modelData.path)
            opacity: 0.7
        }
        Label {
            objectName: row.prefix + ".state"
            visible: text.length > 0
            color: Material.accent
            text: {
                const local = row.modelData.local.changed
                const remote = row.modelData.remote.changed
                if (local && remote)
                    return qsTr("Hier und auf dem Server geändert")
                if (local)
                    return qsTr("Hier geändert")
                if (remote)
                    return qsTr("Auf dem Server geändert")
                return ""
            }
        }
        Button {
            objectName: row.prefix + ".open"
            text: qsTr("Öffnen")
            Accessible.name: qsTr("%1 öffnen").arg(row.modelData.name)
            flat: true
            onClicked: row.storage.open(row.guid)
        }
        Button {
            objectName: row.prefix + ".versions"
            visible: row.versions.length > 0
            text: qsTr("Ältere Versionen (%1)").arg(row.versions.length)
            Accessible.name: text
            flat: true
            checkable: true
            checked: row.versionsShown
            onClicked: row.versionsShown = !row.versionsShown
        }
        Button {
            objectName: row.prefix + ".discard"
            text: qsTr("Verwerfen")
            Accessible.name: qsTr("%1 verwerfen").arg(row.modelData.name)
            flat: true
            onClicked: row.discardRequested(row.guid)
        }
    }

    Repeater {
        model: row.versionsShown ? row.versions : []
        delegate: RowLayout {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            Layout.leftMargin: 28

            Label {
                objectName: row.prefix + ".version." + index
                text: qsTr("Stand vom %1").arg(nativeUtils.localizedDateTime(
                                                   nativeUtils.localTimeFromUtcString(modelData.lastModified)))
                Layout.fillWidth: true
            }
            Label {
                visible: modelData.localChanged
                text: qsTr("mit Änderungen von hier")
                opacity: 0.7
            }
            Button {
                objectName: row.prefix + ".version." + index + ".open"
                text: qsTr("Öffnen")
                Accessible.name: qsTr("Stand vom %1 öffnen").arg(
                                     nativeUtils.localizedDateTime(nativeUtils.localTimeFromUtcString(modelData.lastModified)))
                flat: true
                onClicked: row.storage.openLegacy(modelData.path)
            }
        }
    }
}
