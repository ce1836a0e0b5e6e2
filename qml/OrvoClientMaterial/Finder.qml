import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// The client's search box with its result area below it: what the user types is `text`, which
// the content filters by. The children of a Finder fill the result area. The bar casts a
// shadow while `raised`, which a finder sets while its results are scrolled away from their
// top, so that the user sees rows lie under the bar.
//
// A finder over server lists adds what it needs, each shown only when asked for:
// - tagFilter: a field of tag names below the search ("#kunde intern"), read as tagNames;
// - userChoices: a list of { text, guid } to pick a user from, read as userGuids (empty while
//   the first choice, which names no user, is picked); new choices (a user list that reloads)
//   keep the picked user while they offer it;
// - settingsContent: a settings button beside the search that opens a dialog with this content
//   and "Standard wiederherstellen". Enter applies (settingsAccepted), Escape or "Abbrechen"
//   discards (settingsRejected); settingsOpened comes first so the page can fill its content,
//   settingsReset when the user asks for the defaults; settingsResetText renames that button,
//   and settingsModified marks the settings button ("<name>.settingsModified") while the
//   settings differ from their defaults;
// - list: the result list; reaching its end asks for the next page (moreRequested).
// Controls are named after the finder's objectName: "<name>.field", "<name>.tags",
// "<name>.users" (its entries "<name>.users.<row>"), "<name>.settings", "<name>.settingsDialog",
// "<name>.settingsReset", "<name>.settingsApply", "<name>.settingsCancel".
FocusScope {
    id: finder

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property bool raised: false
    default property alias content: resultArea.data

    property bool tagFilter: false
    property alias tagText: tags.text
    // The tag names of tagText, without their signs, in typed order.
    readonly property var tagNames: tagText.split(/[\s,]+/).map(function (name) {
        return name.replace(/^#+/, "")
    }).filter(function (name) { return name.length > 0 })

    property var userChoices: []
    // Follows the picked choice, not the box's row: new choices put the box on its first row
    // for a moment before the picked one is found again.
    readonly property var userGuids: users.picked && users.picked.guid ? [users.picked.guid] : []

    property Component settingsContent: null
    property string settingsResetText: qsTr("Standard wiederherstellen")
    property bool settingsModified: false
    // The item made from settingsContent while the dialog exists; null before.
    readonly property alias settingsItem: settingsLoader.item
    property alias settingsTitle: settingsDialog.title

    property ListView list: null

    signal settingsOpened()
    signal settingsAccepted()
    signal settingsRejected()
    signal settingsReset()
    signal moreRequested()

    // The search field takes the keyboard focus (the finder's bar is a focus scope of its own, so
    // focusing the finder alone does not reach it).
    function focusField() {
        field.forceActiveFocus()
    }

    function openSettings() {
        settingsOpened()
        settingsDialog.open()
    }

    objectName: "finder"
    implicitWidth: 280

    Connections {
        target: finder.list
        function onAtYEndChanged() {
            if (finder.list.atYEnd && finder.list.count > 0 && finder.list.contentHeight > finder.list.height)
                finder.moreRequested()
        }
    }

    Item {
        id: resultArea
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }

    // After the result area, so that its shadow falls on the rows.
    Pane {
        id: bar
        height: filterRow.visible ? 104 : 56
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        padding: 4
        Material.elevation: finder.raised ? 4 : 0

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 48

                TextField {
                    id: field
                    objectName: finder.objectName + ".field"
                    Accessible.name: placeholderText
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    focus: true
                    selectByMouse: true
                }

                ToolButton {
                    objectName: finder.objectName + ".settings"
                    visible: finder.settingsContent !== null
                    text: qsTr("Einstellungen")
                    Accessible.name: qsTr("Sucheinstellungen")
                    onClicked: finder.openSettings()

                    Rectangle {
                        objectName: finder.objectName + ".settingsModified"
                        Accessible.name: qsTr("Sucheinstellungen geändert")
                        visible: finder.settingsModified
                        width: 8
                        height: 8
                        radius: 4
                        color: Material.accent
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 6
                    }
                }
            }

            RowLayout {
                id: filterRow
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                visible: finder.tagFilter || finder.userChoices.length > 0

                TextField {
                    id: tags
                    objectName: finder.objectName + ".tags"
                    visible: finder.tagFilter
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    placeholderText: qsTr("Schlagwörter")
                    Accessible.name: qsTr("Schlagwörter")
                    selectByMouse: true
                }

                ComboBox {
                    id: users

                    // What the user picked last; null while nothing was picked.
                    property var picked: null

                    // The row of the picked choice: the same entry, else the same user.
                    function pickedIndex() {
                        if (!picked)
                            return 0
                        const choices = finder.userChoices
                        for (let row = 0; row < choices.length; ++row) {
                            if (choices[row].guid === picked.guid && choices[row].text === picked.text)
                                return row
                        }
                        for (let row = 0; row < choices.length; ++row) {
                            if (choices[row].guid === picked.guid)
                                return row
                        }
                        return 0
                    }

                    objectName: finder.objectName + ".users"
                    visible: finder.userChoices.length > 0
                    Layout.fillWidth: true
                    model: finder.userChoices
                    textRole: "text"
                    Accessible.name: qsTr("Benutzer")
                    delegate: MenuItem {
                        required property var modelData
                        required property int index
                        objectName: finder.objectName + ".users." + index
                        Accessible.name: text
                        text: modelData.text
                        highlighted: users.highlightedIndex === index
                        width: parent ? parent.width : implicitWidth
                    }
                    onActivated: picked = finder.userChoices[index]
                    // A new model starts at its first row; a renamed user stays picked.
                    onModelChanged: {
                        if (count === 0)
                            return
                        currentIndex = pickedIndex()
                        if (picked)
                            picked = finder.userChoices[currentIndex]
                    }
                }
            }
        }
    }

    OrvoDialog {
        id: settingsDialog
        objectName: finder.objectName + ".settingsDialog"
        title: qsTr("Sucheinstellungen")
        width: 420
        // Escape closes without rejected(): every close that is no accept discards.
        property bool accepting: false

        onAccepted: {
            accepting = true
            finder.settingsAccepted()
        }
        onAboutToShow: accepting = false
        onClosed: if (!accepting) finder.settingsRejected()

        contentItem: Loader {
            id: settingsLoader
            sourceComponent: finder.settingsContent
        }

        footer: DialogButtons {
            // The defaults are shown in the dialog; it stays open until the user applies them.
            leading: Button {
                objectName: finder.objectName + ".settingsReset"
                text: finder.settingsResetText
                Accessible.name: text
                flat: true
                onClicked: finder.settingsReset()
            }
            Button {
                objectName: finder.objectName + ".settingsCancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                flat: true
                onClicked: settingsDialog.reject()
            }
            Button {
                objectName: finder.objectName + ".settingsApply"
                text: qsTr("Übernehmen")
                Accessible.name: text
                highlighted: true
                onClicked: settingsDialog.accept()
            }
        }
    }
}
