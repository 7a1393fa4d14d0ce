#pragma once

#include "platform/Locks.h"
#include "platform/Thread.h"
#include "vnet/CRouteCommand.h"

#include <map>
#include <string>

/// A client's route commands, by destination. Any thread may call, except where a function says otherwise.
///
/// The client drives its manager but enters no command, so the library changes no route.
class CRouteManager {
public:
    ~CRouteManager();

    /// Takes a command for the next ModifyAllRoutes, after undoing an earlier one for its destination.
    void addCommand(CRouteCommand command);

    /// Applies every command that is not in force, which also retries what failed the last time.
    void ModifyAllRoutes();

    /// Undoes and forgets the command for the destination, if there is one.
    void RemoveRoute(const std::string& destination);

    /// A peer or server has changed its address, and its host route follows. Either text may be empty.
    void MoveHostRoute(const std::string& newHost, const std::string& oldHost);

    /// Restores and forgets every command; unlike RemoveRoute, it leaves their own routes in the table. Only for
    /// when no other thread uses the manager.
    void Clear();

    /// Waits for the manager's thread when one is set, and forgets it. Only the owner calls this.
    void waitForThread();

private:
    std::map<std::string, CRouteCommand> m_commands;
    platform::RecursiveLock m_lock;
    platform::Thread m_thread;
};
