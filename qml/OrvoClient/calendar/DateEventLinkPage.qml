import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The page of a planning-date popup that links the date to a date event that exists already
// (another task's or project's start or due date): the events of a day, or those whose name
// matches a search text; choosing one copies it into the editor's date, which the editor's save
// then links. It opens on the day of the date it edits (today while it has none) and marks the
// event the date is linked to already.
ColumnLayout {
    id: page

    // The editor's date that a chosen event replaces.
    property DateTimeEvent event
    // A chosen event was copied into event.
    signal linked()

    objectName: "dateEvents"

    function rowOf(guid) {
        for (let row = 0; guid !== "" && row < backend.model.count; ++row) {
            if (backend.model.get(row).guid === guid)
                return row
        }
        return -1
    }
    function choose(row) {
        const chosen = backend.model.get(row)
        if (!chosen || !page.event)
            return
        page.event.copy(chosen)
        page.linked()
    }
    // The day as C++ takes a date: noon of it, which no time zone moves to another day.
    function loadDay() {
        if (!filterDay.valid)
            return
        errorLabel.text = ""
        backend.loadByDateFilter(nativeUtils.dateTimeFromISOString(filterDay.ISOString.slice(0, 10) + "T12:00:00"))
    }

    DateEventListBackend {
        id: backend
        session: orvoSession
        onLoaded: list.currentIndex = page.rowOf(page.event ? page.event.guid : "")
        onLoadFailed: errorLabel.text = reason
    }

    Orvo.DateTimeEvent {
        id: filterDay
        onDateTimeChanged: page.loadDay()
    }

    // The popup hands the date over once the page is made.
    onEventChanged: {
        const day = page.event && page.event.valid ? page.event.ISOString.slice(0, 10)
                                                   : nativeUtils.dateToISOString(nativeUtils.currentDateTime())
        filterDay.ISOString = day + "T00:00:00"
    }

    Orvo.DateTimeField {
        objectName: page.objectName + ".day"
        label: qsTr("Termine am")
        event: filterDay
        Layout.fillWidth: true
    }

    Orvo.OrvoTextField {
        id: search
        objectName: page.objectName + ".search"
        label: qsTr("Termin suchen")
        placeholder: qsTr("Name des Termins")
        Layout.fillWidth: true
        onEditingFinished: {
            errorLabel.text = ""
            backend.loadByNameFilter(text)
        }
    }

    Label {
        id: errorLabel
        objectName: page.objectName + ".error"
        visible: text !== ""
        color: Orvo.TextColors.error(Material.theme)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Label {
        objectName: page.objectName + ".empty"
        visible: !backend.busyObject.isBusy && backend.model.count === 0 && errorLabel.text === ""
        text: qsTr("Keine Termine gefunden")
        opacity: 0.7
    }

    ListView {
        id: list
        objectName: page.objectName + ".list"
        model: backend.model
        clip: true
        currentIndex: -1
        implicitWidth: 320
        Layout.fillWidth: true
        Layout.preferredHeight: 220

        delegate: ItemDelegate {
            objectName: page.objectName + ".row." + index
            width: ListView.view.width
            highlighted: ListView.isCurrentItem
            text: model.name + "\n" + model.dateTimeText
            Accessible.name: qsTr("Termin %1 übernehmen").arg(model.name)
            onClicked: page.choose(index)
        }
    }
}
