// The ten named peer messages of a running online game: their payloads, the in-game send pass
// of the network thread, and the handlers that store what the opponent sent.
#pragma once

#include <cstdint>

namespace RakNet {
class BitStream;
struct Packet;
}  // namespace RakNet

// The network thread's in-game pass: sends what the game raised flags for, in a fixed order, to
// every mesh participant; does nothing while there is none.
void send_in_game_messages();
// "Ready_To_Receive" with the receiver's set id, to every participant.
void send_ready_to_receive(std::uint16_t set_id);

// Whether a peer message may act: it comes from the opponent (the mesh's participant) while a
// game runs (phase 8). Any system can connect to a game and name these messages, so every
// handler asks this first. Tests of the handlers without a session may replace it.
bool from_opponent_in_game(const RakNet::Packet* packet);
extern bool (*peer_message_allowed)(const RakNet::Packet* packet);

// The handlers, registered by name before main; each takes the session lock while it stores.
// A message from anyone but the opponent of a running game changes nothing; a payload that is
// short or holds a value no game sends is dropped whole.
void handle_in_game_chat(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_mouse_putt_pressed(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_ready_to_receive(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_transfer_course(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_ready_with_course(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_ready_to_go(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_starting(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_pick_up_ball(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_stopped_putting(RakNet::BitStream* payload, RakNet::Packet* packet);
void handle_putt_pressed(RakNet::BitStream* payload, RakNet::Packet* packet);
