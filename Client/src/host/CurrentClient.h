// The library's one current client, its worker thread, and the rule that nobody deletes it under a user.
#pragma once

#include "client/CStunClient.h"

/// Keeps a client from being deleted. Hold it briefly: a logout waits for it.
using ClientUse = std::shared_ptr<CStunClient>;

/// Tells one login from another, also when a new client is made at an old one's address. Never 0.
using LoginId = uint32_t;

/// Null when there is no current client. These two take no lock that is held for long.
ClientUse useCurrentClient();

/// Null when that login's client is no longer the current one.
ClientUse useClientOf(LoginId login);

/// The level last given by the host, which every new client gets too.
void setDebugLevel(int level);

/// Lets logins and logouts run one at a time. All that follows is called with it held.
platform::RecursiveLock& libraryLock();

/// Makes a client the current one and starts its worker. None when the worker cannot be started; the client then stays
/// current all the same.
std::optional<LoginId> startCurrentClient(const std::string& keyPath);

/// Stops the current client, if any, and deletes it. A worker that outlasts the time deletes its client itself.
void removeCurrentClient(std::optional<Millis> timeout = std::nullopt);

/// The library's own share of the status log. Each client has one too.
void holdStatusLog();
void releaseStatusLog();
