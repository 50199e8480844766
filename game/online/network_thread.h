// The network thread of an online session.
#pragma once

namespace RakNet {
class RakPeerInterface;
struct Packet;
}  // namespace RakNet

// The thread's body: set-up, one pass every 30 ms until the session leaves, teardown, and
// net_ended for the frame.
void run_network_thread();

// A system that stays silent this long is dropped (a program without a window may shorten it).
extern unsigned network_peer_timeout_ms;
// Sees every phase the session enters, on the network thread; for programs without a window.
extern void (*phase_observer)(int phase);

// One pass handles at most this many packets; the rest wait for the next pass.
constexpr int MAX_PACKETS_PER_PASS = 256;
// Takes up to MAX_PACKETS_PER_PASS packets from the peer, hands each to `handle` and frees it;
// returns how many it took.
int receive_packet_batch(RakNet::RakPeerInterface* peer, void (*handle)(RakNet::Packet*));
