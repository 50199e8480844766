// What the rooms client adds to the session's commands: ending a session whose rooms host is
// gone. Network thread only.
#pragma once

#include "online/online_dialogs.h"

// The rooms host (its facilitator) is gone, or the network never started: nothing can be
// created or joined any more. Prints `why`, ends the session and has the frame show the
// connection-failure dialog for `reason`.
void end_session_for_rooms_host(ConnectFailure reason, const char* why);
