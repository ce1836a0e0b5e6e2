import QtQuick 2.15
import QtTest 1.15
import "qrc:/OrvoClient/locale"

// Typing narrows the list and a click on a country emits its code; the finder's height follows
// the rows it shows, up to 320 pixels of them.
Item {
    id: window
    width: 400
    height: 600

    Component {
        id: finderComponent

        CountryFinder {
            width: 300
        }
    }

    TestCase {
        name: "CountryFinder"
        when: windowShown

        function makeFinder() {
            const finder = createTemporaryObject(finderComponent, window)
            verify(finder)
            const list = findChild(finder, "countryFinder.countryList.list")
            verify(list)
            return { finder: finder, list: list, field: findChild(finder, "countryFinder.field") }
        }

        function typeText(field, text) {
            mouseClick(field)
            verify(field.activeFocus)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_typingAndClickingPicksTheCountry() {
            const f = makeFinder()
            const accepted = createTemporaryObject(signalSpy, window, { target: f.finder })
            typeText(f.field, "deu")
            compare(f.field.text, "deu")
            tryCompare(f.list, "count", 1)

            let row = null
            tryVerify(function() {
                row = findChild(f.finder, "countryFinder.countryList.DE")
                return row !== null
            })
            compare(row.Accessible.name, "Deutschland")
            compare(f.list.currentIndex, 0)
            mouseClick(row)
            compare(accepted.count, 1)
            compare(accepted.signalArguments[0][0], "DE")
        }

        function test_heightFollowsTheRows() {
            const f = makeFinder()
            compare(f.list.count, 258)
            compare(f.list.currentIndex, 0)
            compare(f.finder.height, 320 + 56)
            verify(!f.finder.raised)

            f.list.contentY = 100
            verify(f.finder.raised)
            f.list.contentY = 0

            typeText(f.field, "kongo")
            tryCompare(f.list, "count", 2)
            verify(f.list.contentHeight > 0 && f.list.contentHeight < 320)
            tryCompare(f.finder, "height", f.list.contentHeight + 56)

            typeText(f.field, "x")
            tryCompare(f.list, "count", 0)
            tryCompare(f.finder, "height", 56)
        }

        Component {
            id: signalSpy

            SignalSpy {
                signalName: "countryAccepted"
            }
        }
    }
}
