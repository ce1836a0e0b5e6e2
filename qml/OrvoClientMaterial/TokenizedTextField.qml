import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// A text input whose mentions (@name) and tags (#tag) are tokens, and which holds the boards,
// users and projects picked from the using page's menus as tokens of their own.
//
// Typed tokens stay in the text, marked where they stand: the server's mention pattern decides
// what one is (MentionTokenizer), so the field shows exactly the mentions the server notifies
// and the tags the message highlighter colours. A picked record is a chip above the text that
// holds its guid; picking replaces the typed token under the cursor ("@an" becomes the user).
//
// The using page gives the menus (userMenu, boardMenu, projectMenu); a button opens each one
// that is set. The menus filter by filterText and hand their choice to pickUser, pickBoard or
// pickProject. Controls are named after the field's objectName: "<name>.input",
// "<name>.users", "<name>.boards", "<name>.projects", "<name>.token.<index>.remove".
ColumnLayout {
    id: field

    // The German label; also the accessible name of the input.
    property string label
    property alias text: input.text
    property alias placeholder: input.placeholderText
    property Menu userMenu: null
    property Menu boardMenu: null
    property Menu projectMenu: null
    // Enter submits (submitted()) instead of starting a new line: for one-line inputs.
    property bool submitOnEnter: false

    signal submitted()

    // The picked records in the order they were picked, each { kind, guid, name } with kind
    // "user", "board" or "project".
    property var pickedTokens: []
    // The text's mentions and tags: MentionTokenizer pieces (kind, text, name, start, length).
    readonly property var typedTokens: tokenizer.tokens(input.text)
    // Every token: the picked ones, then the typed ones in text order, each { kind, guid, name }
    // with kind "user", "board", "project", "mention" or "tag" (typed tokens have no guid).
    readonly property var tokens: pickedTokens.concat(typedTokens.map(function (token) {
        return { kind: token.kind === MentionTokenizer.Tag ? "tag" : "mention", guid: "", name: token.name }
    }))
    // The guids of the picked users, in picking order (a message's recipients).
    readonly property var userGuids: pickedTokens.filter(function (token) { return token.kind === "user" })
                                                 .map(function (token) { return token.guid })
    // The name of the typed token under the cursor, without its sign; empty when there is none.
    readonly property string filterText: {
        const token = tokenAt(input.cursorPosition)
        return token ? token.name : ""
    }

    function pickUser(guid, name) { pick("user", guid, name) }
    function pickBoard(guid, name) { pick("board", guid, name) }
    function pickProject(guid, name) { pick("project", guid, name) }

    function removeToken(index) {
        const kept = pickedTokens.slice()
        kept.splice(index, 1)
        pickedTokens = kept
    }

    function clear() {
        pickedTokens = []
        input.clear()
    }

    // The typed token whose sign or name the cursor touches (its ends included), or null.
    function tokenAt(position) {
        for (let i = 0; i < typedTokens.length; ++i) {
            const token = typedTokens[i]
            if (token.start <= position && position <= token.start + token.length)
                return token
        }
        return null
    }

    // A record is picked once; the typed token it completes leaves the text.
    function pick(kind, guid, name) {
        if (!guid)
            return
        const typed = tokenAt(input.cursorPosition)
        if (typed)
            input.remove(typed.start, typed.start + typed.length)
        for (let i = 0; i < pickedTokens.length; ++i) {
            if (pickedTokens[i].kind === kind && pickedTokens[i].guid === guid)
                return
        }
        pickedTokens = pickedTokens.concat([{ kind: kind, guid: guid, name: name }])
    }

    spacing: 4

    MentionTokenizer { id: tokenizer }

    Flow {
        Layout.fillWidth: true
        spacing: 4
        visible: chips.count > 0 || field.userMenu || field.boardMenu || field.projectMenu

        Repeater {
            id: chips
            model: field.pickedTokens

            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: field.objectName + ".token." + index
                implicitWidth: chipRow.implicitWidth + 12
                implicitHeight: 28
                radius: height / 2
                color: Material.color(Material.Grey, Material.theme === Material.Dark ? Material.Shade700
                                                                                        : Material.Shade200)

                RowLayout {
                    id: chipRow
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    spacing: 0
                    Label { text: modelData.name }
                    ToolButton {
                        objectName: field.objectName + ".token." + index + ".remove"
                        text: "×"
                        Accessible.name: qsTr("%1 entfernen").arg(modelData.name)
                        implicitWidth: 28
                        implicitHeight: 28
                        padding: 0
                        onClicked: field.removeToken(index)
                    }
                }
            }
        }

        Repeater {
            model: [
                { name: "users", label: qsTr("Benutzer hinzufügen"), menu: field.userMenu },
                { name: "boards", label: qsTr("Board hinzufügen"), menu: field.boardMenu },
                { name: "projects", label: qsTr("Projekt hinzufügen"), menu: field.projectMenu }
            ]
            delegate: ToolButton {
                id: menuButton
                required property var modelData
                objectName: field.objectName + "." + modelData.name
                visible: !!modelData.menu
                text: modelData.label
                Accessible.name: text
                onClicked: modelData.menu.popup(menuButton, 0, menuButton.height)
            }
        }
    }

    TextArea {
        id: input
        objectName: field.objectName + ".input"
        Layout.fillWidth: true
        Accessible.name: field.label
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        Keys.onReturnPressed: function (event) {
            if (field.submitOnEnter)
                field.submitted()
            else
                event.accepted = false
        }
        Keys.onEnterPressed: function (event) {
            if (field.submitOnEnter)
                field.submitted()
            else
                event.accepted = false
        }

        // The text document loses its block formats when its text is replaced. They are set
        // again once the edit is over (not while the control still moves its cursor), and the
        // change of formats itself schedules nothing.
        property bool styling: false
        function restyle() {
            styling = true
            nativeUtils.setTokenizedFieldStyles(input.textDocument)
            styling = false
        }
        Component.onCompleted: restyle()
        onTextChanged: {
            if (!styling)
                Qt.callLater(restyle)
        }

        // The typed tokens, marked behind their characters (a token broken over two lines is
        // marked on neither).
        Repeater {
            model: input.width > 0 ? field.typedTokens : []
            delegate: Rectangle {
                required property var modelData
                // The tokens may run ahead of the document while the control takes a new text.
                readonly property bool placed: modelData.start + modelData.length <= input.length
                readonly property rect first: placed ? input.positionToRectangle(modelData.start) : Qt.rect(0, 0, 0, 0)
                readonly property rect last: placed ? input.positionToRectangle(modelData.start + modelData.length)
                                                    : Qt.rect(0, 0, 0, 0)
                objectName: field.objectName + ".typed." + modelData.start
                visible: placed && first.y === last.y
                x: first.x - 2
                y: first.y + 3
                z: -1
                width: last.x - first.x + 4
                height: Math.max(first.height - 6, 0)
                radius: 4
                color: Material.accent
                opacity: 0.2
            }
        }
    }
}
