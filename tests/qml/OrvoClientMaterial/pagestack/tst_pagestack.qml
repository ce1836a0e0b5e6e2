import QtQuick 2.15
import QtTest 1.15
import OrvoClientMaterial 1.0

// A part of a page stack is made the first time it is shown and kept from then on; a part never
// shown, or not allowed, is never made. Parts declared plainly are made with the stack.
Item {
    id: window
    width: 400
    height: 300

    // The parts made so far, by name, in the order they were made.
    property var made: []
    // Whether the user may see the part "forbidden".
    property bool allowed: false

    Component {
        id: stackComponent

        PageStack {
            anchors.fill: parent
            Rectangle {
                objectName: "plain"
                Component.onCompleted: window.made = window.made.concat(["plain"])
            }
            PagePart {
                objectName: "second"
                Rectangle {
                    objectName: "second.content"
                    Component.onCompleted: window.made = window.made.concat(["second"])
                }
            }
            PagePart {
                objectName: "forbidden"
                allowed: window.allowed
                Rectangle {
                    objectName: "forbidden.content"
                    Component.onCompleted: window.made = window.made.concat(["forbidden"])
                }
            }
            PagePart {
                objectName: "third"
                Rectangle {
                    objectName: "third.content"
                    Component.onCompleted: window.made = window.made.concat(["third"])
                }
            }
        }
    }

    TestCase {
        name: "PageStack"
        when: windowShown

        function init() {
            window.made = []
            window.allowed = false
        }

        function test_partMadeWhenFirstShownAndKept() {
            const stack = createTemporaryObject(stackComponent, window)
            verify(stack)
            compare(window.made, ["plain"])
            verify(!findChild(stack, "second.content"))

            stack.currentIndex = 1
            compare(window.made, ["plain", "second"])
            const content = findChild(stack, "second.content")
            verify(content)
            // The part fills the stack as a plain one does.
            compare(content.width, stack.width)

            stack.currentIndex = 0
            compare(findChild(stack, "second.content"), content)
            stack.currentIndex = 1
            compare(window.made, ["plain", "second"])
            verify(!findChild(stack, "third.content"))
        }

        function test_partNotAllowedIsNotMade() {
            const stack = createTemporaryObject(stackComponent, window, {currentIndex: 2})
            verify(stack)
            verify(!findChild(stack, "forbidden.content"))
            // The right comes with the login's answer while the part shows.
            window.allowed = true
            verify(findChild(stack, "forbidden.content"))
            compare(window.made.slice().sort(), ["forbidden", "plain"])
        }

        function test_partShownFirstIsMadeWithTheStack() {
            const stack = createTemporaryObject(stackComponent, window, {currentIndex: 3})
            verify(stack)
            compare(window.made.slice().sort(), ["plain", "third"])
        }
    }
}
