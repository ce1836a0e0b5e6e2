#pragma once

#include "actions/actionserver.h"
#include "schema/applicationids.h"

#include <QJsonArray>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace AppServer {

class Session;

// The action store: the checklist items of an object, read and replaced as a whole.
//
// An action is an entity of type "action" with a "name" and a whole-number "value" (0: not
// done). Its object (its source object) holds a "child" link to it; the object's list order is
// its manual order ("field_order_data") under the option of the "related" link type.
//
// List form of an action: {"guid", "name", "value"}. Save form: an array of {"guid" (empty or
// absent: a new action), "name", "value"}, whose order is the new list order.
//
// Holds only the session it works for (not owned; it must outlive the store and have its
// database): every statement runs on that session's database, on the session's thread, and the
// session's user is the creator of new actions. Made as a plain value per operation; keeps
// nothing between calls and opens no transaction (see saveActions). It checks no rights: the
// callers do.
class ActionServer::SharedFunctionality
{
public:
    // Raised by saveActions when a step fails; message() is the step's text, for example
    // "Failed to link actions" (what() gives the same text as UTF-8).
    class Error : public std::runtime_error
    {
    public:
        explicit Error(const QString& message);
        QString message() const;
    };

    static constexpr qint32 ActionEntityType = EntityTypeIds::Action;
    static constexpr qint32 ActionBundleId = BundleIds::Action;
    // Lists of more elements are refused by the functions that take them from a request.
    static constexpr int MaxActions = 10000;

    explicit SharedFunctionality(Session* session);

    // Whether value is a whole number of at most 2^53 in magnitude (an integer, or a
    // floating-point number without fraction); *number, when given, receives it (and is left
    // alone otherwise). Texts, booleans and invalid values are none.
    static bool toWholeNumber(const QVariant& value, qint64* number);

    // The guid of the live object holding the action's "child" link; empty when there is none.
    QString determineSourceObject(const QString& actionGuid) const;

    // The object's live actions in list form, in list order: stored positions ascending, an
    // action without a position ranking with the first; equal ranks by entity id. Empty when
    // the object has none or the read fails.
    QJsonArray loadActions(const QString& objectGuid) const;

    // Makes actions the object's actions, in their order: creates the elements without guid,
    // writes name and value of every element (a value that is not a whole number counts as 0),
    // soft-deletes the object's actions that are not listed, links the new ones to the object
    // and stores the order. True when done. A failing step raises Error and stops; what it
    // wrote up to then stays, so callers run it inside their transaction and roll back on
    // Error. Which guids an element may name is the caller's check.
    bool saveActions(const QString& objectGuid, const QJsonArray& actions) const;

private:
    Session* m_session;
};

} // namespace AppServer
