import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
// After QtQuick: its Binding, with restoreMode.
import QtQml 2.15
import OrvoClient 1.0
import "../tasks"

// The period of the activity and statistics pages: a day, week, month or year with its offset
// from the present one, or an own range, and a text and tag filter (efforts of tasks carrying
// every chosen tag). The choice lives in the user's
// settings document "UserEffortStats", so both pages and every machine open with the last one;
// `changed` tells the page to load again.
RowLayout {
    id: selector

    property string namePrefix: "period"
    // The document's current values ("scale", the offset under the scale's name, "rangeBegin",
    // "rangeEnd", "filterText", "filterTags").
    readonly property var values: settings.propertyValues
    // The stored choice has arrived: changes before it would be replaced by it (and are not
    // saved), so the controls wait for it.
    property bool ready: false
    readonly property string scale: values.scale !== undefined ? values.scale : "week"
    readonly property int offset: values[scale] !== undefined ? parseInt(values[scale]) : 0

    signal changed()

    function announceLoaded() {
        changed()
    }

    objectName: namePrefix
    enabled: ready
    spacing: 8

    AbstractSettings {
        id: settings
        session: orvoSession
        filename: "UserEffortStats"
        defaultProperties: ({ scale: "week", day: "0", week: "0", month: "0", year: "0",
                              rangeBegin: "", rangeEnd: "", filterText: "", filterTags: [] })
        // A document another page read already is there while this page is still being made,
        // before the page listens to `changed`: the news waits until the page is complete.
        onLoaded: {
            selector.ready = true
            Qt.callLater(selector.announceLoaded)
        }
    }

    // The chosen tags as chips; the document's "filterTags" holds their names.
    ActiveTagsBackend {
        id: filterTags
        session: orvoSession
        onModified: {
            if (!selector.followingStoredTags)
                selector.store("filterTags", filterTags.tagNames.slice())
        }
    }
    property bool followingStoredTags: false
    // The chips show the stored tags, but never while the user is typing one: the document may
    // answer an earlier change meanwhile.
    function followStoredTags() {
        const stored = values.filterTags !== undefined ? values.filterTags : []
        if (tagFilter.typing || JSON.stringify(stored) === JSON.stringify(filterTags.tagNames.slice()))
            return
        followingStoredTags = true
        filterTags.clear()
        for (let i = 0; i < stored.length; ++i)
            filterTags.addTag(String(stored[i]))
        followingStoredTags = false
    }
    onValuesChanged: followStoredTags()

    // The offset is kept as text per scale, so each scale remembers its own.
    function store(key, value) {
        if (settings.setValue(key, value)) {
            settings.save()
            changed()
        }
    }

    readonly property var scales: [
        { key: "day", label: qsTr("Tag") },
        { key: "week", label: qsTr("Woche") },
        { key: "month", label: qsTr("Monat") },
        { key: "year", label: qsTr("Jahr") },
        { key: "user", label: qsTr("Zeitraum") }
    ]

    ComboBox {
        id: scaleBox
        objectName: selector.namePrefix + ".scale"
        Accessible.name: qsTr("Zeitraster")
        model: selector.scales.map(function (entry) { return entry.label })
        currentIndex: selector.scales.findIndex(function (entry) { return entry.key === selector.scale })
        onActivated: selector.store("scale", selector.scales[index].key)
    }
    Button {
        objectName: selector.namePrefix + ".previous"
        Accessible.name: qsTr("Vorheriger Zeitraum")
        text: "‹"
        visible: selector.scale !== "user"
        onClicked: selector.store(selector.scale, String(selector.offset - 1))
    }
    Button {
        objectName: selector.namePrefix + ".current"
        Accessible.name: qsTr("Aktueller Zeitraum")
        text: qsTr("Heute")
        visible: selector.scale !== "user"
        onClicked: selector.store(selector.scale, "0")
    }
    Button {
        objectName: selector.namePrefix + ".next"
        Accessible.name: qsTr("Nächster Zeitraum")
        text: "›"
        visible: selector.scale !== "user"
        onClicked: selector.store(selector.scale, String(selector.offset + 1))
    }
    // An own range as ISO dates; a date that does not parse counts as today.
    TextField {
        id: rangeBeginField
        objectName: selector.namePrefix + ".rangeBegin"
        Accessible.name: qsTr("Von")
        placeholderText: qsTr("Von (JJJJ-MM-TT)")
        visible: selector.scale === "user"
        onEditingFinished: selector.store("rangeBegin", text)
        // The stored value, but never over what the user is typing: the document may answer
        // an earlier change while the field has the keys.
        Binding on text {
            value: selector.values.rangeBegin !== undefined ? selector.values.rangeBegin : ""
            when: !rangeBeginField.activeFocus
            restoreMode: Binding.RestoreNone
        }
    }
    TextField {
        id: rangeEndField
        objectName: selector.namePrefix + ".rangeEnd"
        Accessible.name: qsTr("Bis")
        placeholderText: qsTr("Bis (JJJJ-MM-TT)")
        visible: selector.scale === "user"
        onEditingFinished: selector.store("rangeEnd", text)
        // The stored value, but never over what the user is typing: the document may answer
        // an earlier change while the field has the keys.
        Binding on text {
            value: selector.values.rangeEnd !== undefined ? selector.values.rangeEnd : ""
            when: !rangeEndField.activeFocus
            restoreMode: Binding.RestoreNone
        }
    }
    TextField {
        id: filterTextField
        objectName: selector.namePrefix + ".filterText"
        Accessible.name: qsTr("Textfilter")
        placeholderText: qsTr("Filtern")
        onEditingFinished: selector.store("filterText", text)
        // The stored value, but never over what the user is typing: the document may answer
        // an earlier change while the field has the keys.
        Binding on text {
            value: selector.values.filterText !== undefined ? selector.values.filterText : ""
            when: !filterTextField.activeFocus
            restoreMode: Binding.RestoreNone
        }
        Layout.fillWidth: true
    }
    TagEditor {
        id: tagFilter
        objectName: selector.namePrefix + ".tags"
        tagsBackend: filterTags
        hint: qsTr("Schlagwörter")
        onTypingChanged: selector.followStoredTags()
        Layout.preferredWidth: 220
    }
}
