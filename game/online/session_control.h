// Starting and stopping the network thread, and the frame's housekeeping around it.
#pragma once

// The body the next session's thread runs: run_network_thread unless a test sets another.
using NetworkThreadBody = void (*)();
void set_network_thread_body(NetworkThreadBody body);

// True while a network thread has been started and not yet joined.
bool network_thread_exists();

// Every session gets a new number; work left over from an older session (a late UPnP
// result) compares it and drops itself. Read under game_mutex.
unsigned network_session_number();

// The frame's network housekeeping. A start request waits while the previous thread is
// still tearing down; when that thread reports net_ended it is joined (it has nothing left
// to do then, so this never waits on the network) and, unless a new session is already
// waiting to start, end_of_session_ui removes the online widgets.
void run_network_housekeeping(void (*end_of_session_ui)());

// Sets every per-session record to its start value; the caller holds game_mutex. Called when
// a session starts, so that nothing of an earlier one (a command letter, a late UPnP result,
// a pending request) carries into it.
void reset_session_state();

// Every way out of the game calls this first: an online session leaves its room (the opponent
// hears of it) and its thread ends and is joined, waiting about 3 s at most; late UPnP results
// are dropped without taking the lock. A thread that does not end in time is left behind: the
// game then saves what save_at_exit saves and ends here with status 0.
void end_network_session_at_exit();
