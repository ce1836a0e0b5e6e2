import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import OrvoClientMaterial 1.0

// The tokenized text field finds the mentions and tags the server's pattern finds, no more and
// no fewer, and a user picked from the page's menu is one token holding the user's guid.
Item {
    id: window
    width: 500
    height: 400

    TestCase {
        name: "TokenizedTextField"
        when: windowShown

        Component {
            id: fieldComponent

            TokenizedTextField {
                objectName: "compose.recipients"
                label: "Empfänger"
                width: 480
            }
        }

        // The page's user menu, as a message page supplies it.
        Component {
            id: menuComponent

            Menu {
                property TokenizedTextField target
                MenuItem {
                    objectName: "compose.user.anna"
                    text: "Anna Berg"
                    Accessible.name: text
                    onTriggered: target.pickUser("{6f0c1a52-0d7e-4d1e-9a55-2b8f4c1e7a10}", text)
                }
            }
        }

        function makeField(properties) {
            const field = createTemporaryObject(fieldComponent, window, properties || {})
            verify(field)
            return field
        }

        function input(field) {
            const item = findChild(field, "compose.recipients.input")
            verify(item)
            return item
        }

        function test_typedTokens_data() {
            return [
                { tag: "mention and tag", text: "Hallo @anna #kunde", texts: ["@anna", "#kunde"],
                  kinds: ["mention", "tag"], names: ["anna", "kunde"] },
                { tag: "mail address", text: "mail@host.de", texts: [], kinds: [], names: [] },
                { tag: "comma ends the name", text: "@anna,", texts: ["@anna"], kinds: ["mention"], names: ["anna"] },
                // The pattern's name class holds the bar.
                { tag: "bar inside the name", text: "@anna|b", texts: ["@anna|b"], kinds: ["mention"],
                  names: ["anna|b"] },
                { tag: "after a line break", text: "Termin\n#kunde @bob", texts: ["#kunde", "@bob"],
                  kinds: ["tag", "mention"], names: ["kunde", "bob"] },
                // The bar in the sign's place belongs to the name, as the server reads it.
                { tag: "bar as the sign", text: "a |x", texts: ["|x"], kinds: ["mention"], names: ["|x"] },
                { tag: "sign alone", text: "@ # @, x", texts: [], kinds: [], names: [] }
            ]
        }

        function test_typedTokens(data) {
            const field = makeField()
            input(field).forceActiveFocus()
            for (let i = 0; i < data.text.length; ++i)
                input(field).insert(input(field).cursorPosition, data.text[i])
            compare(field.text, data.text)

            const found = field.typedTokens.map(function (token) { return token.text })
            compare(found, pattern.matches(data.text))
            compare(found, data.texts)
            compare(field.tokens.map(function (token) { return token.kind }), data.kinds)
            compare(field.tokens.map(function (token) { return token.name }), data.names)
            // Each token stands at its place in the text, and the pieces give the text back.
            field.typedTokens.forEach(function (token) {
                compare(data.text.substr(token.start, token.length), token.text)
            })
            const tokenizer = Qt.createQmlObject("import OrvoClientMaterial 1.0; MentionTokenizer {}", field)
            compare(tokenizer.split(data.text).map(function (piece) { return piece.text }).join(""), data.text)
        }

        // Lines keep their fixed height after the text is replaced, also on lines typed later.
        function test_linesHaveTheFieldsHeight() {
            const field = makeField({ text: "@anna\n#kunde" })
            tryCompare(input(field), "contentHeight", 60)
            field.text = "eins\nzwei\ndrei"
            tryCompare(input(field), "contentHeight", 90)
            input(field).cursorPosition = field.text.length
            input(field).insert(field.text.length, "\nvier")
            tryCompare(input(field), "contentHeight", 120)
        }

        function test_pickedUserIsOneTokenWithItsGuid() {
            const field = makeField({ text: "Hallo @an" })
            field.userMenu = createTemporaryObject(menuComponent, window, { target: field })
            input(field).cursorPosition = 9
            compare(field.filterText, "an")

            const open = findChild(field, "compose.recipients.users")
            verify(open && open.visible)
            compare(open.Accessible.name, "Benutzer hinzufügen")
            // The button's row takes its room at the next layout pass.
            waitForRendering(field)
            mouseClick(open)
            tryCompare(field.userMenu, "opened", true)
            const anna = field.userMenu.itemAt(0)
            compare(anna.objectName, "compose.user.anna")
            mouseClick(anna)
            // Twice the same user is still one token.
            field.pickUser("{6f0c1a52-0d7e-4d1e-9a55-2b8f4c1e7a10}", "Anna Berg")

            compare(field.tokens.length, 1)
            compare(field.tokens[0].kind, "user")
            compare(field.tokens[0].guid, "{6f0c1a52-0d7e-4d1e-9a55-2b8f4c1e7a10}")
            compare(field.tokens[0].name, "Anna Berg")
            compare(field.userGuids, ["{6f0c1a52-0d7e-4d1e-9a55-2b8f4c1e7a10}"])
            // The typed start of the name made way for the token.
            compare(field.text, "Hallo ")

            const remove = findChild(field, "compose.recipients.token.0.remove")
            verify(remove)
            compare(remove.Accessible.name, "Anna Berg entfernen")
            waitForRendering(field)
            mouseClick(remove)
            compare(field.tokens.length, 0)
        }
    }
}
