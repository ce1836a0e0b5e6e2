/*
 * Picks the user's sentence for a response code in a single switch, where related codes share a
 * case; forError() reduces an error value to a code and takes the same way.
 */
#include "responsetext.h"

#include "protocol/dispatchresult.h"

#include <QCoreApplication>
#include <QVariant>

using AppServer::DispatchResult;

QString ResponseText::forCode(int code)
{
    switch (code) {
    case DispatchResult::OK:
        return QString();
    case Timeout:
        return QCoreApplication::translate("ResponseText", "Der Server antwortet nicht.");
    case DispatchResult::ParameterError:
        return QCoreApplication::translate("ResponseText", "Die Eingabe wurde vom Server abgelehnt.");
    case DispatchResult::AccessDenied:
        return QCoreApplication::translate("ResponseText", "Dafür fehlen dir die Rechte.");
    case DispatchResult::ErrModuleNotFound:
    case DispatchResult::ProtocolNotHandled:
    case DispatchResult::UnknownFunction:
        return QCoreApplication::translate("ResponseText", "Der Server kennt diese Funktion nicht.");
    default:
        return QCoreApplication::translate("ResponseText", "Der Server konnte die Änderung nicht ausführen.");
    }
}

QString ResponseText::forError(const QVariant& error)
{
    // Validity is tested first because toInt() turns an invalid variant into 0, the code for OK,
    // which has no text.
    return forCode(error.isValid() ? error.toInt() : Timeout);
}
