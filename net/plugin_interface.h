// PluginInterface2: the base of every plug-in attached to a RakPeerInterface.
#pragma once

#include "rak_types.h"

namespace RakNet {

enum PluginReceiveResult {
  RR_STOP_PROCESSING_AND_DEALLOCATE,  // the plug-in consumed the packet; the peer frees it
  RR_CONTINUE_PROCESSING,             // hand it on to the next plug-in, then to the user
  RR_STOP_PROCESSING                  // the plug-in kept the packet and will deallocate it itself
};

enum PI2_LostConnectionReason { LCR_CLOSED_BY_USER, LCR_DISCONNECTION_NOTIFICATION, LCR_CONNECTION_LOST };

// Why a connection attempt that this system started did not succeed.
enum PI2_FailedConnectionAttemptReason {
  FCAR_CONNECTION_ATTEMPT_FAILED,
  FCAR_ALREADY_CONNECTED,
  FCAR_NO_FREE_INCOMING_CONNECTIONS,
  FCAR_SECURITY_PUBLIC_KEY_MISMATCH,
  FCAR_CONNECTION_BANNED,
  FCAR_INVALID_PASSWORD,
  FCAR_INCOMPATIBLE_PROTOCOL,
  FCAR_IP_RECENTLY_CONNECTED,
  FCAR_REMOTE_SYSTEM_REQUIRES_PUBLIC_KEY,
  FCAR_OUR_SYSTEM_REQUIRES_SECURITY,
  FCAR_PUBLIC_KEY_MISMATCH
};

class BitStream;

// Every callback runs on the thread that calls RakPeerInterface::Receive.
class PluginInterface2 {
 public:
  PluginInterface2() = default;
  virtual ~PluginInterface2();
  PluginInterface2(const PluginInterface2&) = delete;
  PluginInterface2& operator=(const PluginInterface2&) = delete;

  virtual void OnAttach() {}
  virtual void OnDetach() {}
  // Once per RakPeerInterface::Receive call, before any packet of that call.
  virtual void Update() {}
  // Every packet, in the order plug-ins were attached, before the user sees it.
  virtual PluginReceiveResult OnReceive(Packet* packet) { return RR_CONTINUE_PROCESSING; }
  virtual void OnRakPeerStartup() {}
  virtual void OnRakPeerShutdown() {}
  // A connection finished its greeting (before the 16 or 19 packet is handed out).
  virtual void OnNewConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID, bool isIncoming) {}
  virtual void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                                  PI2_LostConnectionReason lostConnectionReason) {}
  // reason: a PI2_FailedConnectionAttemptReason value.
  virtual void OnFailedConnectionAttempt(Packet* packet, int reason) {}

  RakPeerInterface* GetRakPeerInterface() const { return rakPeerInterface; }
  // Called by the peer on attach (with itself) and detach (with nullptr).
  void SetRakPeerInterface(RakPeerInterface* peer) { rakPeerInterface = peer; }

 protected:
  // Sends through the attached peer; does nothing when detached.
  void SendUnified(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                   char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast);
  void SendUnified(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                   char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast);
  // Hands a packet this plug-in made to the peer's queue (all plug-ins and the user see it).
  void PushBackPacketUnified(Packet* packet, bool pushAtHead);
  Packet* AllocatePacketUnified(unsigned int dataSize);
  void DeallocPacketUnified(Packet* packet);

  RakPeerInterface* rakPeerInterface = nullptr;
};

}  // namespace RakNet
