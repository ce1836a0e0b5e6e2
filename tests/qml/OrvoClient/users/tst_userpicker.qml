import QtQuick 2.15
import QtTest 1.15
import "qrc:/OrvoClient/users"

Item {
    id: window
    width: 480
    height: 480

    Component {
        id: pickerComponent

        UserPicker {
            width: 400
        }
    }

    TestCase {
        name: "UserPicker"
        when: windowShown

        function test_typePickAndClear() {
            const picker = createTemporaryObject(pickerComponent, window)
            verify(picker)
            const field = findChild(picker, "userPicker.field")
            const clear = findChild(picker, "userPicker.clear")
            const picked = findChild(picker, "userPicker.picked")
            compare(field.Accessible.name, "Benutzer")
            compare(clear.Accessible.name, "Auswahl entfernen")
            verify(!clear.enabled)
            verify(!picked.visible)

            mouseClick(field)
            for (const key of "Rauch")
                keyClick(key)
            // The popup's rows live in the window's overlay, outside the picker's item tree.
            const list = findChild(picker, "userPicker.list")
            let row = null
            tryVerify(function() {
                row = findChild(list, "userPicker.user.gina")
                return row !== null && row.text === "Gina Rauch (@gina)"
            }, 10000)
            compare(row.Accessible.name, "Gina Rauch (@gina)")
            tryCompare(list, "count", 1, 10000)
            mouseClick(row)

            compare(picker.userGuid, users.guid("gina"))
            compare(field.text, "")
            tryCompare(picked, "text", "Gina Rauch")
            verify(picked.visible)
            verify(clear.enabled)

            mouseClick(clear)
            compare(picker.userGuid, "")
            verify(!picked.visible)
        }
    }
}
