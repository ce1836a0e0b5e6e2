import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The links of one object, one section per LinksBackend (one link type each): the linked
// objects with their pending changes, and, while the editor may write, a search to add more.
// The host passes the backends it loads and saves, and a search: it reads `searchText` and
// gives `searchModel` (rows with the roles "guid" and "name") of the objects that match; the
// server tests every addition before it becomes a row.
ColumnLayout {
    id: panel

    // objectName prefix of every control ("<page>.<type key>.search", ...).
    property string page: "links"
    // LinksBackend objects, one section each, in this order.
    property var backends: []
    // The editor may write the object: without it nothing can be added or removed.
    property bool writeAccess: false
    // The sections offer their search; a host that adds links its own way turns it off.
    property bool searchable: true
    // What the user searches for in the section of `searchBackend`; empty while nothing.
    readonly property string searchText: d.searchText
    // The backend of the section whose search field the user types into.
    readonly property var searchBackend: d.searchBackend
    // Matches of searchText; the host's.
    property var searchModel: null

    // The German title of a link type's section.
    function sectionTitle(linkType) {
        const titles = {}
        titles[LinkSemantics.TypeBlocking] = qsTr("Blockiert")
        titles[LinkSemantics.TypeBlocked] = qsTr("Blockiert durch")
        titles[LinkSemantics.TypeChild] = qsTr("Untergeordnet")
        titles[LinkSemantics.TypeParent] = qsTr("Übergeordnet")
        titles[LinkSemantics.TypeRelated] = qsTr("Verwandt")
        titles[LinkSemantics.TypeRelatedBy] = qsTr("Verwandt mit")
        titles[LinkSemantics.TypeSubscription] = qsTr("Abonnenten")
        titles[LinkSemantics.TypeSubscribedTo] = qsTr("Abonniert")
        return titles[linkType] !== undefined ? titles[linkType] : qsTr("Verknüpfungen")
    }

    // The objectName part of a link type.
    function typeKey(linkType) {
        const keys = {}
        keys[LinkSemantics.TypeBlocking] = "blocking"
        keys[LinkSemantics.TypeBlocked] = "blocked"
        keys[LinkSemantics.TypeChild] = "child"
        keys[LinkSemantics.TypeParent] = "parent"
        keys[LinkSemantics.TypeRelated] = "related"
        keys[LinkSemantics.TypeRelatedBy] = "relatedBy"
        keys[LinkSemantics.TypeSubscription] = "subscription"
        keys[LinkSemantics.TypeSubscribedTo] = "subscribedTo"
        return keys[linkType] !== undefined ? keys[linkType] : "type" + linkType
    }

    QtObject {
        id: d
        property string searchText
        property var searchBackend: null
    }

    spacing: 12

    Repeater {
        model: panel.backends

        LinksSection {
            // The section's notice has required properties, so the delegate is handed its
            // backend only this way.
            required property var modelData

            Layout.fillWidth: true
            backend: modelData
            page: panel.page + "." + panel.typeKey(modelData.linkType)
            title: panel.sectionTitle(modelData.linkType)
            writeAccess: panel.writeAccess
            searchable: panel.searchable
            searching: d.searchBackend === modelData && d.searchText.length > 0
            searchModel: panel.searchModel
            onSearchEdited: function(text) {
                d.searchBackend = modelData
                d.searchText = text
            }
        }
    }
}
