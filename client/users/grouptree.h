#pragma once

class GroupListBackend;
class LineTree;

// Builds and refreshes the group tree of a group list: below the root the employees'
// title node (implicit groups hang below it) and the roles' title node (roles stand beside it,
// each with its members below). A refresh keeps every node whose group or member stays, drops
// the others and appends new ones, in the order of the list and of each role's members.
//
// The tree must be one only a group list fills: a root whose first two horizontal nodes are
// not the two title nodes made here is left alone.
//
// GUI thread only.
class GroupTree
{
public:
    static void sync(GroupListBackend* list, LineTree* tree);
};
