import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import ModelUtil 1.0

// The small models and the object set as pages use them.
TestCase {
    id: testCase
    name: "Models"

    CountModel {
        id: counted
    }

    Repeater {
        id: countRepeater
        model: counted
        delegate: Item {}
    }

    StringListModel {
        id: strings
    }

    Repeater {
        id: stringRepeater
        model: strings
        delegate: Item {
            required property string text
            property string shown: text
        }
    }

    ObjectSet {
        id: ticked
    }

    SignalSpy {
        id: tickedCount
        target: ticked
        signalName: "countChanged"
    }

    Component {
        id: row
        QtObject {}
    }

    function test_countModelGivesThatManyRows() {
        counted.count = 3
        compare(countRepeater.count, 3)
        compare(counted.get(2).objectName, "")
        compare(counted.get(3), null)
        compare(counted.get(-1), null)
        counted.count = 1
        compare(countRepeater.count, 1)
        counted.count = -2
        compare(counted.count, 1)
    }

    function test_stringListModelShowsItsTexts() {
        strings.setStrings(["Montag", "Dienstag"])
        compare(stringRepeater.count, 2)
        compare(stringRepeater.itemAt(1).shown, "Dienstag")
        compare(strings.get(0).text, "Montag")
        strings.setStrings(["Mittwoch"])
        compare(stringRepeater.count, 1)
        compare(stringRepeater.itemAt(0).shown, "Mittwoch")
        strings.setStrings([])
        compare(strings.count, 0)
        compare(stringRepeater.count, 0)
    }

    function test_objectSetCountsEntriesAndListsTheLiving() {
        var first = row.createObject(testCase)
        var second = row.createObject(testCase)
        ticked.add(first)
        ticked.add(first)
        ticked.add(second)
        compare(tickedCount.count, 2)
        compare(ticked.count, 2)

        first.destroy()
        wait(0)
        compare(ticked.count, 2)
        compare(ticked.toList().length, 1)
        verify(ticked.toList()[0] === second)

        ticked.remove(testCase)
        compare(tickedCount.count, 2)
        ticked.remove(second)
        compare(tickedCount.count, 3)
        compare(ticked.count, 1)
    }
}
