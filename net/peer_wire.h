// The peer's own messages on a connection: the greeting and the reasons a connection ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bit_stream.h"
#include "rak_types.h"

namespace RakNet {
namespace PeerWire {

// Sent with the ENet connect request and in the greeting; another value means another protocol.
const uint32_t PROTOCOL_VERSION = 0x5A424B01u;

// Carried by ENet's disconnect command, so the other side knows why (0: it timed out).
enum DisconnectCode : uint32_t {
  DISCONNECT_TIMED_OUT = 0,
  DISCONNECT_CLOSED = 0x5A420001u,
  DISCONNECT_FULL = 0x5A420002u,
  DISCONNECT_INCOMPATIBLE = 0x5A420003u,
  DISCONNECT_ALREADY_CONNECTED = 0x5A420004u,
  DISCONNECT_NO_GREETING = 0x5A420005u,
};

// Greeting: ID_CONNECTION_REQUEST, 32-bit protocol version, 64-bit GUID; nothing else.
void WriteGreeting(BitStream& out, RakNetGUID guid);
enum class GreetingResult { Ok, NotAGreeting, WrongVersion };
GreetingResult ReadGreeting(const unsigned char* data, size_t length, RakNetGUID* guid);

// What to do with a message that arrives on an established connection: ids the peer
// reports itself (connection events) are never taken from the wire.
bool IsDeliverableFromWire(const unsigned char* data, size_t length);

}  // namespace PeerWire
}  // namespace RakNet
