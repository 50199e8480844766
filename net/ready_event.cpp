// ReadyEvent: the events' bookkeeping and the status messages between systems.
#include "ready_event.h"

#include <cstring>

#include "bit_stream.h"
#include "rak_peer.h"

namespace RakNet {

bool ReadyEventBook::CompleteIfReady(Event& e) {
  if (e.local != kLocalSet) return false;
  for (auto& [guid, status] : e.waitList)
    if (status != kSet && status != kAllSet) return false;
  e.local = kLocalComplete;
  return true;
}

// Both out flags are cleared first so that callers can read them on every return path. operator[]
// creates the event when it is missing, so setting an unknown id starts tracking it with an empty
// wait list.
bool ReadyEventBook::SetEvent(int eventId, bool isReady, bool* statusChanged, bool* completedNow) {
  *statusChanged = *completedNow = false;
  Event& e = events_[eventId];
  // Setting an already completed event returns true with nothing changed. Unsetting one returns
  // false and leaves it complete.
  if (e.local == kLocalComplete) return isReady;  // done; cannot be taken back, only deleted
  LocalStatus wanted = isReady ? kLocalSet : kLocalUnset;
  if (e.local != wanted) {
    e.local = wanted;
    *statusChanged = true;
  }
  *completedNow = CompleteIfReady(e);
  return true;
}

// This creates the event if it is missing. It marks the event complete whatever the wait list
// holds, and it leaves the recorded remote statuses as they are.
void ReadyEventBook::ForceCompletion(int eventId) { events_[eventId].local = kLocalComplete; }

bool ReadyEventBook::AddToWaitList(int eventId, RakNetGUID guid) {
  // emplace keeps an existing entry, so adding a system twice returns false and does not reset the
  // status heard from it. New entries start at kUnknown, which blocks completion until that system
  // reports.
  return events_[eventId].waitList.emplace(guid, kUnknown).second;
}

bool ReadyEventBook::RemoveFromWaitList(int eventId, RakNetGUID guid) {
  auto it = events_.find(eventId);
  // find is used instead of operator[], so removing from an unknown event does not create it.
  // Completion is not re-checked here; the next SetEvent or remote status does that.
  return it != events_.end() && it->second.waitList.erase(guid) != 0;
}

bool ReadyEventBook::OnRemoteStatus(int eventId, RakNetGUID guid, RemoteStatus status, bool* userVisible,
                                    bool* completedNow) {
  *userVisible = *completedNow = false;
  auto it = events_.find(eventId);
  if (it == events_.end()) return false;
  auto w = it->second.waitList.find(guid);
  if (w == it->second.waitList.end()) return false;
  bool wasSet = w->second == kSet || w->second == kAllSet;
  bool isSet = status == kSet || status == kAllSet;
  // A system that completed stays set for us; only a plain set or unset is news to the user.
  *userVisible = (status == kSet && !wasSet) || (status == kUnset && wasSet);
  if (w->second == kAllSet && status != kAllSet) *userVisible = false;
  // A stored kAllSet is overwritten only by kSet or kAllSet. An unset or unknown report from a
  // system that completed is ignored.
  if (!(w->second == kAllSet && !isSet)) w->second = status;
  *completedNow = CompleteIfReady(it->second);
  return true;
}

void ReadyEventBook::ForgetSystem(RakNetGUID guid) {
  // Each event's wait list drops the system. As with RemoveFromWaitList, completion is not
  // re-evaluated.
  for (auto& [id, e] : events_) e.waitList.erase(guid);
}

const ReadyEventBook::Event* ReadyEventBook::Find(int eventId) const {
  auto it = events_.find(eventId);
  return it == events_.end() ? nullptr : &it->second;
}

bool ReadyEventBook::IsEventSet(int eventId) const {
  const Event* e = Find(eventId);
  // True for both the set and complete states. False for an event that does not exist.
  return e && e->local != kLocalUnset;
}

bool ReadyEventBook::IsEventCompleted(int eventId) const {
  const Event* e = Find(eventId);
  return e && e->local == kLocalComplete;
}

// Skips the message id byte and reads a 32-bit event number. It returns false for a null, empty or
// truncated packet and leaves *eventId untouched in that case.
bool ReadyEvent::ReadEventId(const Packet* packet, int* eventId) {
  if (!packet || packet->length < 1) return false;
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  int32_t id = 0;
  if (!in.Read(id)) return false;
  *eventId = id;
  return true;
}

// The layout matches ReadEventId: the id byte, then an int32. Reliable ordered delivery on
// channel_ makes a set followed by an unset reach a system in that order.
void ReadyEvent::SendStatus(int eventId, MessageID id, RakNetGUID target) {
  BitStream bs;
  bs.Write(id);
  bs.Write((int32_t)eventId);
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, (char)channel_, target, false);
}

void ReadyEvent::TellWaitList(int eventId, MessageID id) {
  const ReadyEventBook::Event* e = book_.Find(eventId);
  if (!e) return;
  // One message goes to each wait-list entry, whatever its recorded status. A missing event sends
  // nothing.
  for (auto& [guid, status] : e->waitList) SendStatus(eventId, id, guid);
}

// Builds an all-set message and queues it as incoming for this peer, marked wasGeneratedLocally so
// that OnReceive lets it pass through to the program. from is the system whose action completed
// the event: our internal address for a local SetEvent, otherwise looked up by guid.
void ReadyEvent::PushAllSet(int eventId, RakNetGUID from) {
  if (!rakPeerInterface) return;
  BitStream bs;
  bs.Write((MessageID)ID_READY_EVENT_ALL_SET);
  bs.Write((int32_t)eventId);
  Packet* p = AllocatePacketUnified(bs.GetNumberOfBytesUsed());
  if (!p) return;
  memcpy(p->data, bs.GetData(), bs.GetNumberOfBytesUsed());
  p->guid = from;
  p->systemAddress = from == rakPeerInterface->GetMyGUID() ? rakPeerInterface->GetInternalID()
                                                           : rakPeerInterface->GetSystemAddressFromGuid(from);
  p->wasGeneratedLocally = true;
  PushBackPacketUnified(p, false);
}

// Returns false only when a completed event is unset. The set or unset notice goes out before the
// force-all-set notice, so on the ordered channel receivers see the change first.
bool ReadyEvent::SetEvent(int eventId, bool isReady) {
  bool changed = false, completed = false;
  if (!book_.SetEvent(eventId, isReady, &changed, &completed)) return false;
  if (changed) TellWaitList(eventId, isReady ? ID_READY_EVENT_SET : ID_READY_EVENT_UNSET);
  if (completed) {
    TellWaitList(eventId, ID_READY_EVENT_FORCE_ALL_SET);
    if (rakPeerInterface) PushAllSet(eventId, rakPeerInterface->GetMyGUID());
  }
  return true;
}

// Returns true in every case. An event that is already complete is not announced again. No local
// all-set packet is pushed here, unlike completion through SetEvent.
bool ReadyEvent::ForceCompletion(int eventId) {
  if (book_.IsEventCompleted(eventId)) return true;
  book_.ForceCompletion(eventId);
  TellWaitList(eventId, ID_READY_EVENT_FORCE_ALL_SET);
  return true;
}

bool ReadyEvent::AddToWaitList(int eventId, RakNetGUID guid) {
  if (guid == UNASSIGNED_RAKNET_GUID) {
    if (!rakPeerInterface) return false;
    DataStructures::List<SystemAddress> addresses;
    DataStructures::List<RakNetGUID> guids;
    rakPeerInterface->GetSystemList(addresses, guids);
    bool any = false;
    // The call comes before || any, so short-circuiting cannot skip adding the remaining systems.
    // The result is true when at least one system was newly added.
    for (RakNetGUID g : guids) any = AddToWaitList(eventId, g) || any;
    return any;
  }
  // The query is sent only for a newly added system; a duplicate returns false before it.
  if (!book_.AddToWaitList(eventId, guid)) return false;
  // Ask for its current state: it may have set the event before we started waiting on it.
  BitStream bs;
  bs.Write((MessageID)ID_READY_EVENT_QUERY);
  bs.Write((int32_t)eventId);
  SendUnified(&bs, HIGH_PRIORITY, RELIABLE_ORDERED, (char)channel_, guid, false);
  return true;
}

bool ReadyEvent::RemoveFromWaitList(int eventId, RakNetGUID guid) { return book_.RemoveFromWaitList(eventId, guid); }

PluginReceiveResult ReadyEvent::OnReceive(Packet* packet) {
  // Packets we pushed ourselves, such as the all-set from PushAllSet, pass to the program
  // untouched.
  if (packet->length < 1 || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  ReadyEventBook::RemoteStatus status;
  switch (packet->data[0]) {
    case ID_READY_EVENT_SET: status = ReadyEventBook::kSet; break;
    case ID_READY_EVENT_UNSET: status = ReadyEventBook::kUnset; break;
    case ID_READY_EVENT_FORCE_ALL_SET: status = ReadyEventBook::kAllSet; break;
    case ID_READY_EVENT_ALL_SET: return RR_STOP_PROCESSING_AND_DEALLOCATE;  // only ever raised locally
    case ID_READY_EVENT_QUERY: {
      int eventId = 0;
      if (!ReadEventId(packet, &eventId)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
      const ReadyEventBook::Event* e = book_.Find(eventId);
      // Only systems we wait on learn our state; strangers learn nothing.
      if (e && e->waitList.count(packet->guid) && e->local != ReadyEventBook::kLocalUnset)
        SendStatus(eventId, e->local == ReadyEventBook::kLocalComplete ? ID_READY_EVENT_FORCE_ALL_SET : ID_READY_EVENT_SET,
                   packet->guid);
      return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    default: return RR_CONTINUE_PROCESSING;
  }
  int eventId = 0;
  bool visible = false, completed = false;
  // A message for an unknown event, or from a system not on that event's wait list, is consumed
  // and dropped.
  if (!ReadEventId(packet, &eventId) || !book_.OnRemoteStatus(eventId, packet->guid, status, &visible, &completed))
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (completed) {
    TellWaitList(eventId, ID_READY_EVENT_FORCE_ALL_SET);
    // The local all-set packet names the remote system whose report completed the event.
    PushAllSet(eventId, packet->guid);
  }
  // Only a plain set or unset change reaches the program. Other status messages are consumed here.
  return visible ? RR_CONTINUE_PROCESSING : RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void ReadyEvent::OnClosedConnection(const SystemAddress&, RakNetGUID guid, PI2_LostConnectionReason) {
  // A system that disconnects stops blocking every event it was waited on.
  book_.ForgetSystem(guid);
}

}  // namespace RakNet
