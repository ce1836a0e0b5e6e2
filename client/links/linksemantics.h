#pragma once

#include <QObject>

// The vocabulary of typed links between objects: the server's link type numbers and the editing
// state of one link in a link list, for the link lists and the pages (LinkSemantics.TypeBlocked).
//
// Every relation has a forward type with an odd number and its reverse with the next even
// number: a link of type n from A to B reads as type n + 1 from B to A.
class LinkSemantics : public QObject
{
    Q_OBJECT

public:
    enum Status
    {
        // A list item not filled yet.
        StatusUndefined = 0,
        // The link exists on the server.
        StatusAttached = 1,
        // Made by the next save.
        StatusAdd = 2,
        // Exists on the server and is removed by the next save.
        StatusRemove = 3
    };
    Q_ENUM(Status)

    enum LinkType
    {
        TypeInvalid = 0,
        TypeBlocking = 11,
        TypeBlocked = 12,
        TypeChild = 1,
        TypeParent = 2,
        TypeRelated = 3,
        TypeRelatedBy = 4,
        TypeSubscription = 7,
        TypeSubscribedTo = 8,
        TypeInitiation = 13,
        TypeInitiationFor = 14,
        TypePlanning = 15,
        TypePlanningFor = 16,
        TypeImplementation = 17,
        TypeImplementationFor = 18,
        TypeControlling = 19,
        TypeControllingFor = 20,
        TypeClosing = 21,
        TypeClosingFor = 22,
        TypeEffort = 23,
        TypeRefByEffort = 24,
        TypeMeeting = 25,
        TypeRefByMeeting = 26,
        TypeEvent = 27,
        TypeRefByEvent = 28,
        TypeNotification = 29,
        TypeRefByNotification = 30,
        TypeFavorite = 9,
        TypeFavoritedBy = 10,
        TypeGroup = 5,
        TypeRefByGroup = 6,
        TypeBegin = 31,
        TypeRefByBegin = 32,
        TypeEnd = 33,
        TypeRefByEnd = 34,
        TypeBranch = 35,
        TypeRefByBranch = 36
    };
    Q_ENUM(LinkType)

    static LinkSemantics* instance();

private:
    LinkSemantics() = default;
};
