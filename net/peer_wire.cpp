// The peer's greeting and the wire filter for messages on an established connection.
#include "peer_wire.h"

namespace RakNet {
namespace PeerWire {

void WriteGreeting(BitStream& out, RakNetGUID guid) {
  out.Write((MessageID)ID_CONNECTION_REQUEST);
  out.Write(PROTOCOL_VERSION);
  out.Write(guid);
}

GreetingResult ReadGreeting(const unsigned char* data, size_t length, RakNetGUID* guid) {
  if (!data || length != 1 + 4 + 8 || data[0] != ID_CONNECTION_REQUEST) return GreetingResult::NotAGreeting;
  BitStream in(const_cast<unsigned char*>(data), (unsigned)length, false);
  in.IgnoreBytes(1);
  uint32_t version = 0;
  RakNetGUID received;
  if (!in.Read(version) || !in.Read(received)) return GreetingResult::NotAGreeting;
  if (version != PROTOCOL_VERSION) return GreetingResult::WrongVersion;
  if (received == UNASSIGNED_RAKNET_GUID) return GreetingResult::NotAGreeting;
  *guid = received;
  return GreetingResult::Ok;
}

bool IsDeliverableFromWire(const unsigned char* data, size_t length) {
  if (!data || length == 0) return false;
  // Ids up to ID_IP_RECENTLY_CONNECTED are the peer's own connection reports: a stranger
  // sending them could fake a lost connection or a new one.
  return data[0] > ID_IP_RECENTLY_CONNECTED;
}

}  // namespace PeerWire
}  // namespace RakNet
