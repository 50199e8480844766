// PluginInterface2: the sending and packet helpers every plug-in shares.
#include "plugin_interface.h"

#include "rak_peer.h"

namespace RakNet {

// A plug-in destroyed while attached takes itself off its peer, so the peer never calls a
// dead plug-in whichever of the two goes first.
PluginInterface2::~PluginInterface2() {
  if (rakPeerInterface) rakPeerInterface->DetachPlugin(this);
}

void PluginInterface2::SendUnified(const BitStream* bitStream, PacketPriority priority,
                                   PacketReliability reliability, char orderingChannel,
                                   const AddressOrGUID systemIdentifier, bool broadcast) {
  if (rakPeerInterface)
    rakPeerInterface->Send(bitStream, priority, reliability, orderingChannel, systemIdentifier, broadcast);
}

void PluginInterface2::SendUnified(const char* data, int length, PacketPriority priority,
                                   PacketReliability reliability, char orderingChannel,
                                   const AddressOrGUID systemIdentifier, bool broadcast) {
  if (rakPeerInterface)
    rakPeerInterface->Send(data, length, priority, reliability, orderingChannel, systemIdentifier, broadcast);
}

void PluginInterface2::PushBackPacketUnified(Packet* packet, bool pushAtHead) {
  if (rakPeerInterface)
    rakPeerInterface->PushBackPacket(packet, pushAtHead);
  else
    DeallocPacketUnified(packet);
}

Packet* PluginInterface2::AllocatePacketUnified(unsigned int dataSize) {
  return RakPeerInterface::MakePacket(dataSize);
}

void PluginInterface2::DeallocPacketUnified(Packet* packet) { RakPeerInterface::FreePacket(packet); }

}  // namespace RakNet
