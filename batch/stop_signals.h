#pragma once

// The signals that stop avi2orv-batch. Ctrl-C (SIGINT), SIGTERM and SIGHUP ask
// the run to stop: after the first no frame is begun and those being encoded
// are finished; after a second those are given up too. Either way the
// temporary files go and what was written is flushed to disk; a third signal
// ends the program at once. A SIGINT or SIGHUP that was ignored when the
// program started (nohup, a background job of a script) stays ignored, as
// shells expect. SIGPIPE is ignored: a message that cannot be written to a
// closed pipe is no reason to fail a conversion.
//
// The signals are held back from the moment the program runs (by the launcher,
// batch/launcher.cpp, while the libraries load; then by this program, before
// the libraries' own initialisation), and taken one at a time by a thread of
// their own once the run starts: a signal that comes at once still stops the
// run with its message, and each one is counted in the order it came, on no
// thread that is busy with a frame. Every other thread keeps them held back.

#include <atomic>

namespace batch {

// Starts the thread that takes the signals. Before any other thread.
void TakeStopSignals();

// For what is no conversion (--info, --help, a usage error): the signals are
// given back what they were at the start, and one that came by now does what
// it would have done without this program's care.
void GiveBackSignals();

// The stops asked for so far: 0, 1, or 2 and more. May be watched from any thread.
const std::atomic<int>& StopRequests();

// The first signal that asked for a stop; 0 when none has.
int StopSignal();

}  // namespace batch
