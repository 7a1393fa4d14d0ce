// Threads without concurrency: one that is started runs, to its end, when the test says so or when it is joined.
#pragma once

namespace fake {

/// When set, no thread can be started.
inline bool threadsFail = false;

/// Runs the threads that wait for their turn, and returns how many there were.
int runThreads();

} // namespace fake
