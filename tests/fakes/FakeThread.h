// Threads without concurrency: one that is started runs, to its end, when the test says so or when it is joined.
#pragma once

namespace fake {

/// When set, no thread can be started.
inline bool threadsFail = false;

/// When set, joining does not run a thread: a wait for one that has not run yet takes all its time, and fails.
inline bool threadsAreSlow = false;

/// Runs the threads that wait for their turn, and returns how many there were.
int runThreads();

} // namespace fake
