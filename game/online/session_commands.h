// What moves an online session: phase entries, the command letters, the rooms server's
// requests, admitting a system to the room and leaving it. All on the network thread.
#pragma once

#include "net/rak_types.h"
#include "online/session_phases.h"

// Moves the local Game by the transition table; an event that changes nothing there is ignored.
void move_session(SessionEvent event);

// The command step of the network thread's pass.
void run_command_step();

// Admits a system to the replication, the team world and the ready event (takes the lock,
// also when the caller holds it).
void add_mesh_participant(RakNet::RakNetGUID guid);

// Whether a system was admitted to our room (and the room not left since). Only the loss of
// one of them ends the room: a stranger's connection, such as a refused third system's, may
// come and go.
bool is_room_member(RakNet::RakNetGUID guid);
void forget_room_members();

// who 1: the opponent was lost (or this system took over as host); who 0: the player left.
void leave_room(int who);

// Rooms server.
void post_room();
void delete_room();
void create_room();
void handle_http_answer();

