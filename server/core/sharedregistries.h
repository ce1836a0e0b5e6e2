#pragma once

namespace AppServer {

class Application;

// The process-wide registries that every server of the process reads without locks: entity,
// access, link, status, priority, action and class types, properties and bundles, link
// restrictions, relation changes and the file handlers.
//
// A process may hold several servers, each on a database file of its own (a test's network
// server beside a desktop's embedded one), and they share one declaration: the first server
// that takes an application fills the registries from it, a server that takes one while
// others hold them uses them as they are, and the last one to let go empties them. Filling
// them anew under a running server would delete the types its sessions and bundles point to;
// emptying them when one of two servers goes would leave the other unable to tell a user from
// any other entity. So every server of one process must be given the same declaration (the
// program's own application; tests add server modules, which are not registered here).
//
// Threads: any; holds and releases are serialised. Filling happens in the holding thread,
// before that server's sessions exist.
class SharedRegistries
{
public:
    // Counts a holder; fills the registries from application (not null) when there was none.
    static void hold(Application* application);
    // Counts a holder less; the last one empties the registries (the status, priority, action
    // and class registries keep theirs until filled again).
    static void release();

private:
    static void fill(Application* application);
    static void clear();
};

} // namespace AppServer
