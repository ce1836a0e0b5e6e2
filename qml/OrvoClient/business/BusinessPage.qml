import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The area "Kunden und Unternehmen": the customers, the businesses and the statistics of a
// business as tabs. The statistics need the right to write invoices; without it the tab is
// hidden. The business editors live in the window (openBusinesses), so their unsaved changes
// outlast this page.
//
// Controls: "business.tab.customers", "business.tab.businesses", "business.tab.statistics".
Page {
    id: page

    property OpenBusinessesBackend openBusinesses: shell.openBusinesses

    // An invoice of the statistics is to open in the invoice area; the shell takes it there.
    signal openInvoiceRequested(string guid, bool offer)

    objectName: "business.page"

    header: TabBar {
        id: tabs
        objectName: "business.tabs"
        Accessible.name: qsTr("Kunden und Unternehmen")

        TabButton {
            objectName: "business.tab.customers"
            text: qsTr("Kunden")
            Accessible.name: text
            width: implicitWidth
        }
        TabButton {
            objectName: "business.tab.businesses"
            text: qsTr("Unternehmen")
            Accessible.name: text
            width: implicitWidth
        }
        TabButton {
            objectName: "business.tab.statistics"
            text: qsTr("Statistik")
            Accessible.name: text
            visible: orvoSession.accessWriteInvoice
            width: visible ? implicitWidth : 0
        }
    }

    Orvo.PageStack {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        CustomersView {}

        Orvo.PagePart {
            BusinessesView {
                openBusinesses: page.openBusinesses
            }
        }

        // Only for users who may see invoice figures.
        Orvo.PagePart {
            allowed: orvoSession.accessWriteInvoice
            BusinessStatsView {
                onOpenInvoiceRequested: page.openInvoiceRequested(guid, offer)
            }
        }
    }
}
