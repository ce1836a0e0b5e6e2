import QtQuick 2.15
import QtQuick.Controls 2.15

// The country finder as a page opens it below its country button: each time with an empty
// filter that has the focus, so that a person types the name at once. A picked country is handed
// on with countryAccepted(code), and the popup closes. It stays inside the window.
Popup {
    id: popup

    signal countryAccepted(string code)

    width: 320
    padding: 0
    margins: 8
    focus: true
    onAboutToShow: finder.text = ""
    onOpened: finder.focusField()

    CountryFinder {
        id: finder
        width: popup.availableWidth
        onCountryAccepted: {
            popup.countryAccepted(code)
            popup.close()
        }
    }
}
