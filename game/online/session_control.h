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
