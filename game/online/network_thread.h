// The network thread of an online session.
#pragma once

// The thread's body: set-up, one pass every 30 ms until the session leaves, teardown, and
// net_ended for the frame.
void run_network_thread();
