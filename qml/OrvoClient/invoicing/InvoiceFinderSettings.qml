import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The search options of the invoice or offer finder: the sorting and the statuses to find. It
// edits a copy of its config, read when it is made and whenever the config has loaded, and
// written back by write(), which also stores the config on the server. Only the sorting and the
// statuses are touched; the business and customer values of the config stay as they are.
//
// Controls: "<namePrefix>.sortRole", "<namePrefix>.direction", "<namePrefix>.status.<value>".
ColumnLayout {
    id: settings

    property InvoiceFinderConfig config: null
    property bool offerStyle: false
    property string namePrefix: "invoiceFinder.options"

    property string sortRole: "status"
    property bool sortAscending: false
    // Status value to ticked; statuses hidden for this style keep their tick.
    property var ticked: ({})

    // The boxes in the order shown; each style shows its own statuses.
    readonly property var shownStatuses: offerStyle
        ? [InvoiceSemantics.Unsent, InvoiceSemantics.Sent, InvoiceSemantics.InRevision, InvoiceSemantics.Deprecated,
           InvoiceSemantics.Rejected, InvoiceSemantics.Commissioned]
        : [InvoiceSemantics.Unsent, InvoiceSemantics.Sent, InvoiceSemantics.InRevision, InvoiceSemantics.Overdue,
           InvoiceSemantics.Paid, InvoiceSemantics.Uncollectable, InvoiceSemantics.Deprecated]
    // The order in which the filter is stored.
    readonly property var storedOrder: [InvoiceSemantics.Unsent, InvoiceSemantics.Sent, InvoiceSemantics.InRevision,
                                        InvoiceSemantics.Overdue, InvoiceSemantics.Uncollectable, InvoiceSemantics.Paid,
                                        InvoiceSemantics.Deprecated, InvoiceSemantics.Rejected,
                                        InvoiceSemantics.Commissioned]
    readonly property var sortRoles: [
        { role: "status", text: qsTr("Status") },
        { role: "lastModifiedTime", text: qsTr("Änderungsdatum") }
    ]

    function read() {
        if (!config)
            return
        sortRole = config.sortRole
        sortAscending = config.sortAscending
        const marks = {}
        const filter = config.statusFilter
        for (let i = 0; i < filter.length; ++i)
            marks[filter[i]] = true
        ticked = marks
    }

    function write() {
        if (!config)
            return
        config.sortRole = sortRole
        config.sortAscending = sortAscending
        const filter = []
        for (let i = 0; i < storedOrder.length; ++i) {
            const value = orvoInvoiceSemantics.valueFromStatus(storedOrder[i])
            if (ticked[value] === true)
                filter.push(value)
        }
        config.statusFilter = filter
        config.save()
    }

    function setTicked(value, on) {
        const marks = Object.assign({}, ticked)
        marks[value] = on
        ticked = marks
    }

    function sortIndex(role) {
        for (let i = 0; i < sortRoles.length; ++i) {
            if (sortRoles[i].role === role)
                return i
        }
        return 0
    }

    onConfigChanged: read()
    Component.onCompleted: read()

    Connections {
        target: settings.config
        function onLoaded() { settings.read() }
    }

    Label {
        text: settings.sortAscending ? qsTr("Sortieren nach (aufsteigend)") : qsTr("Sortieren nach (absteigend)")
        font.bold: true
    }

    RowLayout {
        Layout.fillWidth: true

        ComboBox {
            objectName: settings.namePrefix + ".sortRole"
            Accessible.name: qsTr("Sortieren nach")
            Layout.fillWidth: true
            model: settings.sortRoles
            textRole: "text"
            currentIndex: settings.sortIndex(settings.sortRole)
            onActivated: settings.sortRole = settings.sortRoles[index].role
        }

        ToolButton {
            objectName: settings.namePrefix + ".direction"
            Accessible.name: settings.sortAscending ? qsTr("Absteigend sortieren") : qsTr("Aufsteigend sortieren")
            onClicked: settings.sortAscending = !settings.sortAscending

            OrvoIcon {
                anchors.centerIn: parent
                name: "content/sort"
                color: parent.palette.buttonText
                rotation: settings.sortAscending ? 180 : 0
            }
        }
    }

    Label {
        text: settings.offerStyle ? qsTr("Angebote in folgenden Zuständen finden")
                                  : qsTr("Rechnungen in folgenden Zuständen finden")
        font.bold: true
        Layout.topMargin: 8
    }

    Repeater {
        model: settings.shownStatuses

        RowLayout {
            required property int modelData
            readonly property string value: orvoInvoiceSemantics.valueFromStatus(modelData)

            OrvoIcon {
                name: orvoInvoiceSemantics.iconSourceFromStatus(parent.modelData)
                color: orvoInvoiceSemantics.colorFromStatus(parent.modelData)
                Layout.leftMargin: 8
            }

            CheckBox {
                id: box
                readonly property string value: parent.value

                objectName: settings.namePrefix + ".status." + value
                text: orvoInvoiceSemantics.statusText(parent.modelData)
                Accessible.name: text
                checked: settings.ticked[value] === true
                onToggled: {
                    settings.setTicked(value, checked)
                    // The click replaced the binding; the box keeps showing the copy.
                    checked = Qt.binding(function () { return settings.ticked[box.value] === true })
                }
            }
        }
    }
}
