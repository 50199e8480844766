// ReadyEvent: numbered events that complete when this system and every system it waits on are ready.
//
// Each system keeps, per event, its own state and the last state it heard from each system on the
// event's wait list. Setting or unsetting is told to the wait list; a waited-on system that sets or
// unsets reaches the user as 68 or 69. When this system and all of its wait list have set, the
// event completes once and the user gets 70. ForceCompletion completes the event without a 70 here.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {

// The bookkeeping of the events, without any network: what changed and whether an event completed.
class ReadyEventBook {
 public:
  enum RemoteStatus : uint8_t { kUnknown, kUnset, kSet, kAllSet };
  enum LocalStatus : uint8_t { kLocalUnset, kLocalSet, kLocalComplete };
  struct Event {
    LocalStatus local = kLocalUnset;
    std::map<RakNetGUID, RemoteStatus> waitList;
  };

  // False when refused (a completed event cannot be unset). *completedNow: this call completed it.
  bool SetEvent(int eventId, bool isReady, bool* statusChanged, bool* completedNow);
  void ForceCompletion(int eventId);
  bool DeleteEvent(int eventId) { return events_.erase(eventId) != 0; }
  // Creates the event when missing. False when the system was already waited on.
  bool AddToWaitList(int eventId, RakNetGUID guid);
  bool RemoveFromWaitList(int eventId, RakNetGUID guid);
  // A waited-on system told its status. False when it is not on the event's wait list.
  // *userVisible: a change from set to unset or from not set to set (68 / 69).
  bool OnRemoteStatus(int eventId, RakNetGUID guid, RemoteStatus status, bool* userVisible, bool* completedNow);
  void ForgetSystem(RakNetGUID guid);

  const Event* Find(int eventId) const;
  bool IsEventSet(int eventId) const;
  bool IsEventCompleted(int eventId) const;
  const std::map<int, Event>& Events() const { return events_; }

 private:
  bool CompleteIfReady(Event& e);
  std::map<int, Event> events_;
};

class ReadyEvent : public PluginInterface2 {
 public:
  static ReadyEvent* GetInstance() { return new ReadyEvent; }
  static void DestroyInstance(ReadyEvent* r) { delete r; }

  bool SetEvent(int eventId, bool isReady);
  bool ForceCompletion(int eventId);
  bool DeleteEvent(int eventId) { return book_.DeleteEvent(eventId); }
  // guid UNASSIGNED_RAKNET_GUID: every connected system.
  bool AddToWaitList(int eventId, RakNetGUID guid);
  bool RemoveFromWaitList(int eventId, RakNetGUID guid);
  bool IsEventSet(int eventId) const { return book_.IsEventSet(eventId); }
  bool IsEventCompleted(int eventId) const { return book_.IsEventCompleted(eventId); }
  bool HasEvent(int eventId) const { return book_.Find(eventId) != nullptr; }
  void SetSendChannel(unsigned char channel) { channel_ = channel; }

  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;

  // Wire body of every ready-event message: the id byte and the event number.
  static bool ReadEventId(const Packet* packet, int* eventId);

 private:
  void SendStatus(int eventId, MessageID id, RakNetGUID target);
  void TellWaitList(int eventId, MessageID id);
  void PushAllSet(int eventId, RakNetGUID from);

  ReadyEventBook book_;
  unsigned char channel_ = 0;
};

}  // namespace RakNet
