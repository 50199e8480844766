// NAT punch-through client and facilitator.
//
// Messages on the facilitator connection (all reliable, channel 0):
//   opener -> facilitator  ID_NAT_PUNCHTHROUGH_REQUEST, target GUID
//   facilitator -> target  ID_NAT_CONNECT_AT_TIME, 64-bit session, opener GUID, opener address, bool false
//   target -> facilitator  ID_NAT_CLIENT_READY, 64-bit session
//   facilitator -> opener  ID_NAT_CONNECT_AT_TIME, session, target GUID, target address, bool true
//   facilitator -> opener  ID_NAT_PUNCHTHROUGH_RESULT, 8-bit reason (62, 63 or 65), target GUID
// A system takes 59 and 61 only from its facilitator: anyone else could make it punch anywhere.
// Punch datagrams between the two peer sockets: "ZbPunch!", 8-bit kind (0 ping, 1 pong),
// 64-bit session, 64-bit sender GUID.
#include "nat_punchthrough.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "bit_stream.h"
#include "rak_peer.h"

namespace RakNet {

namespace {

const char PUNCH_PREFIX[8] = {'Z', 'b', 'P', 'u', 'n', 'c', 'h', '!'};
const unsigned PUNCH_DATAGRAM_BYTES = 8 + 1 + 8 + 8;
enum : uint8_t { PUNCH_PING = 0, PUNCH_PONG = 1 };

uint64_t RandomSession() {
  static thread_local std::mt19937_64 generator(std::random_device{}() ^ GetTimeUS());
  return generator();
}

bool Expired(TimeMS now, TimeMS deadline) { return (int32_t)(now - deadline) >= 0; }

// Where we reach the other side of a punch. A loopback address the facilitator reports is its
// own machine (a game there that kept "localhost"): unless we reach the facilitator on
// loopback too, we reach that machine where we reach the facilitator, at the reported port.
SystemAddress Reachable(const SystemAddress& reported, const SystemAddress& facilitator) {
  if (!reported.IsLoopback() || facilitator.IsLoopback()) return reported;
  SystemAddress there;
  there.address = facilitator.address;
  there.port = reported.port;
  return there;
}

void SendReliable(RakPeerInterface* peer, const BitStream& out, const AddressOrGUID& to) {
  if (peer) peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

void PunchDatagramArrived(void* context, const SystemAddress& from, const unsigned char* data, unsigned int length) {
  static_cast<NatPunchthroughClient*>(context)->OnPunchDatagram(from, data, length);
}

}  // namespace

struct NatPunchthroughClient::Punch {
  enum State { WAITING_FACILITATOR, PUNCHING };
  RakNetGUID target;  // the other side of the punch
  SystemAddress facilitator;
  bool opener = true;
  State state = WAITING_FACILITATOR;
  uint64_t session = 0;
  SystemAddress reported;       // the other side as the facilitator saw it
  SystemAddress targetAddress;  // where we punch it (Reachable)
  unsigned sent = 0;
  TimeMS next = 0, deadline = 0;
  bool heard = false;
};

NatPunchthroughClient* NatPunchthroughClient::GetInstance() { return new NatPunchthroughClient(); }
void NatPunchthroughClient::DestroyInstance(NatPunchthroughClient* instance) { delete instance; }
NatPunchthroughClient::NatPunchthroughClient() = default;

NatPunchthroughClient::~NatPunchthroughClient() {
  if (rakPeerInterface) rakPeerInterface->RegisterRawHandler(PUNCH_PREFIX, nullptr, nullptr);
  for (Punch* p : punches_) delete p;
}

void NatPunchthroughClient::OnAttach() {
  rakPeerInterface->RegisterRawHandler(PUNCH_PREFIX, PunchDatagramArrived, this);
}

void NatPunchthroughClient::OnDetach() {
  rakPeerInterface->RegisterRawHandler(PUNCH_PREFIX, nullptr, nullptr);
  OnRakPeerShutdown();
}

void NatPunchthroughClient::OnRakPeerShutdown() {
  for (Punch* p : punches_) delete p;
  punches_.clear();
}

bool NatPunchthroughClient::OpenNAT(RakNetGUID destination, const SystemAddress& facilitator) {
  if (!rakPeerInterface || destination == UNASSIGNED_RAKNET_GUID ||
      rakPeerInterface->GetConnectionState(facilitator) != IS_CONNECTED)
    return false;
  for (Punch* p : punches_) {
    if (p->opener && p->target == destination) {
      Report(ID_NAT_ALREADY_IN_PROGRESS, destination, p->targetAddress);
      return true;
    }
  }
  Punch* p = new Punch;
  p->target = destination;
  p->facilitator = facilitator;
  p->deadline = GetTimeMS() + config_.facilitatorAnswerTimeoutMS;
  punches_.push_back(p);
  BitStream out;
  out.Write((MessageID)ID_NAT_PUNCHTHROUGH_REQUEST);
  out.Write(destination);
  SendReliable(rakPeerInterface, out, facilitator);
  return true;
}

void NatPunchthroughClient::Report(unsigned char id, RakNetGUID target, const SystemAddress& address) {
  if (!rakPeerInterface) return;
  Packet* packet = AllocatePacketUnified(1 + 8);
  BitStream body;
  body.Write((MessageID)id);
  body.Write(target);
  std::memcpy(packet->data, body.GetData(), 1 + 8);
  packet->guid = target;
  packet->systemAddress = address;
  packet->wasGeneratedLocally = true;
  PushBackPacketUnified(packet, false);
}

void NatPunchthroughClient::SendPunch(Punch& punch, unsigned char kind) {
  unsigned char datagram[PUNCH_DATAGRAM_BYTES];
  BitStream out;
  out.Write(PUNCH_PREFIX, 8);
  out.Write((uint8_t)kind);
  out.Write(punch.session);
  out.Write(rakPeerInterface->GetMyGUID());
  std::memcpy(datagram, out.GetData(), PUNCH_DATAGRAM_BYTES);
  rakPeerInterface->SendRawDatagram(punch.targetAddress, datagram, PUNCH_DATAGRAM_BYTES);
}

void NatPunchthroughClient::Update() {
  if (!rakPeerInterface) return;
  TimeMS now = GetTimeMS();
  for (size_t i = 0; i < punches_.size();) {
    Punch* p = punches_[i];
    bool finished = false;
    if (p->state == Punch::WAITING_FACILITATOR) {
      if (Expired(now, p->deadline)) {
        Report(ID_NAT_PUNCHTHROUGH_FAILED, p->target, UNASSIGNED_SYSTEM_ADDRESS);
        finished = true;
      }
    } else if (Expired(now, p->next)) {
      if (p->sent < config_.punchAttempts && !p->heard) {
        SendPunch(*p, PUNCH_PING);
        ++p->sent;
        p->next = now + config_.punchIntervalMS;
      } else if (Expired(now, p->deadline)) {
        // The last datagram had its interval to be answered; nothing came.
        if (p->opener) Report(ID_NAT_PUNCHTHROUGH_FAILED, p->target, p->targetAddress);
        finished = true;
      }
    }
    if (finished) {
      delete p;
      punches_.erase(punches_.begin() + i);
    } else {
      ++i;
    }
  }
}

void NatPunchthroughClient::OnPunchDatagram(const SystemAddress& from, const unsigned char* data,
                                            unsigned int length) {
  if (!rakPeerInterface || length != PUNCH_DATAGRAM_BYTES) return;
  BitStream in(const_cast<unsigned char*>(data), length, false);
  in.IgnoreBytes(8);
  uint8_t kind = 0;
  uint64_t session = 0;
  RakNetGUID sender;
  if (!in.Read(kind) || !in.Read(session) || !in.Read(sender) || kind > PUNCH_PONG) return;
  for (size_t i = 0; i < punches_.size(); ++i) {
    Punch* p = punches_[i];
    // Only the system the facilitator named, in this session, from the address the
    // facilitator saw it at (or, for its own machine, where we reach the facilitator), is
    // listened to: its session and GUID are known to whoever opened the punch, and any other
    // address would be introduced without asking the facilitator.
    if (p->state != Punch::PUNCHING || p->session != session || p->target != sender ||
        (from.address != p->targetAddress.address && from.address != p->reported.address))
      continue;
    // Where its datagrams come from is where its connect will come from (a NAT may show the
    // facilitator another port).
    rakPeerInterface->IntroduceEndpoint(from, config_.IntroductionTimeMS());
    if (kind == PUNCH_PING) {
      Punch reply = *p;
      reply.targetAddress = from;
      SendPunch(reply, PUNCH_PONG);
    }
    if (p->opener) {
      Report(ID_NAT_PUNCHTHROUGH_SUCCEEDED, p->target, from);
      delete p;
      punches_.erase(punches_.begin() + i);
    } else {
      p->heard = true;  // stays a while to answer the opener's pings
    }
    return;
  }
}

bool NatPunchthroughClient::FromFacilitator(const SystemAddress& sender) const {
  if (sender == facilitator_) return true;
  for (Punch* p : punches_)
    if (p->opener && p->facilitator == sender) return true;
  return false;
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet) {
  if (!rakPeerInterface || packet->length == 0) return RR_CONTINUE_PROCESSING;
  unsigned char id = packet->data[0];
  if (id >= ID_NAT_TARGET_NOT_CONNECTED && id <= ID_NAT_PUNCHTHROUGH_SUCCEEDED)
    // Results are made here; the same ids from the wire are forgeries.
    return packet->wasGeneratedLocally ? RR_CONTINUE_PROCESSING : RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  if (id != ID_NAT_CONNECT_AT_TIME && id != ID_NAT_PUNCHTHROUGH_RESULT) return RR_CONTINUE_PROCESSING;
  // Anyone connected can send these bytes; only a facilitator's are the punch protocol.
  if (!FromFacilitator(packet->systemAddress)) return RR_CONTINUE_PROCESSING;
  return id == ID_NAT_PUNCHTHROUGH_RESULT ? OnRefusal(packet) : OnConnectAtTime(packet);
}

PluginReceiveResult NatPunchthroughClient::OnRefusal(Packet* packet) {
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  uint8_t reason = 0;
  RakNetGUID target;
  if (!in.Read(reason) || !in.Read(target)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
  if (reason != ID_NAT_TARGET_NOT_CONNECTED && reason != ID_NAT_TARGET_UNRESPONSIVE &&
      reason != ID_NAT_ALREADY_IN_PROGRESS)
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  for (size_t i = 0; i < punches_.size(); ++i) {
    Punch* p = punches_[i];
    if (p->opener && p->state == Punch::WAITING_FACILITATOR && p->target == target &&
        p->facilitator == packet->systemAddress) {
      Report(reason, target, UNASSIGNED_SYSTEM_ADDRESS);
      delete p;
      punches_.erase(punches_.begin() + i);
      break;
    }
  }
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

PluginReceiveResult NatPunchthroughClient::OnConnectAtTime(Packet* packet) {
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  uint64_t session = 0;
  RakNetGUID other;
  SystemAddress otherAddress;
  bool opener = false;
  if (!in.Read(session) || !in.Read(other) || !in.Read(otherAddress) || !in.Read(opener) ||
      other == rakPeerInterface->GetMyGUID())
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  TimeMS now = GetTimeMS();
  if (opener) {
    for (Punch* p : punches_) {
      if (p->opener && p->state == Punch::WAITING_FACILITATOR && p->target == other &&
          p->facilitator == packet->systemAddress) {
        StartPunching(*p, session, otherAddress, now);
        break;
      }
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }
  // Only the facilitator this system uses may make it punch for someone.
  if (facilitator_ == UNASSIGNED_SYSTEM_ADDRESS || packet->systemAddress != facilitator_)
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  // One answering punch per opener address: a newer request from there replaces the older.
  // When every answering punch is taken, the oldest gives way (they are kept in the order
  // they came): to keep a joiner's request out, strangers would have to send more requests
  // than there are places within its punch's round trip, which the facilitator's limit per
  // address stops, instead of keeping every place with one request every few seconds.
  auto answering = [](Punch* p) { return !p->opener; };
  auto same = std::find_if(punches_.begin(), punches_.end(), [&](Punch* p) {
    return !p->opener && p->reported.address == otherAddress.address;
  });
  if (same == punches_.end() && (size_t)std::count_if(punches_.begin(), punches_.end(), answering) >= MAX_ANSWERING_PUNCHES)
    same = std::find_if(punches_.begin(), punches_.end(), answering);
  if (same != punches_.end()) {
    delete *same;
    punches_.erase(same);
  }
  Punch* p = new Punch;
  p->target = other;
  p->facilitator = packet->systemAddress;
  p->opener = false;
  StartPunching(*p, session, otherAddress, now);
  punches_.push_back(p);
  BitStream ready;
  ready.Write((MessageID)ID_NAT_CLIENT_READY);
  ready.Write(session);
  SendReliable(rakPeerInterface, ready, packet->systemAddress);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void NatPunchthroughClient::StartPunching(Punch& punch, uint64_t session, const SystemAddress& reported, TimeMS now) {
  punch.state = Punch::PUNCHING;
  punch.session = session;
  punch.reported = reported;
  punch.targetAddress = Reachable(reported, punch.facilitator);
  punch.next = now;
  punch.deadline = now + config_.PunchTimeMS();
  rakPeerInterface->IntroduceEndpoint(punch.targetAddress, config_.IntroductionTimeMS());
  // On the facilitator's machine ourselves, the other side may also come from its loopback address.
  if (punch.reported != punch.targetAddress)
    rakPeerInterface->IntroduceEndpoint(punch.reported, config_.IntroductionTimeMS());
}

void NatPunchthroughClient::OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                                               PI2_LostConnectionReason lostConnectionReason) {
  for (size_t i = 0; i < punches_.size();) {
    Punch* p = punches_[i];
    if (p->state == Punch::WAITING_FACILITATOR && p->facilitator == systemAddress) {
      Report(ID_NAT_CONNECTION_TO_TARGET_LOST, p->target, UNASSIGNED_SYSTEM_ADDRESS);
      delete p;
      punches_.erase(punches_.begin() + i);
    } else {
      ++i;
    }
  }
}

// --- facilitator ------------------------------------------------------------------------

NatPunchthroughServer* NatPunchthroughServer::GetInstance() { return new NatPunchthroughServer(); }
void NatPunchthroughServer::DestroyInstance(NatPunchthroughServer* instance) { delete instance; }
NatPunchthroughServer::NatPunchthroughServer() = default;
NatPunchthroughServer::~NatPunchthroughServer() = default;

std::vector<RakNetGUID> NatPunchthroughServer::GetConnectedGuids() const {
  std::lock_guard<std::mutex> lock(connectedMutex_);
  std::vector<RakNetGUID> guids;
  for (auto& entry : connected_) guids.push_back(entry.first);
  return guids;
}

bool NatPunchthroughServer::IsConnected(RakNetGUID guid) const {
  std::lock_guard<std::mutex> lock(connectedMutex_);
  return connected_.count(guid) > 0;
}

void NatPunchthroughServer::OnNewConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID, bool) {
  std::lock_guard<std::mutex> lock(connectedMutex_);
  connected_[rakNetGUID] = systemAddress;
}

void NatPunchthroughServer::OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                                               PI2_LostConnectionReason) {
  {
    std::lock_guard<std::mutex> lock(connectedMutex_);
    connected_.erase(rakNetGUID);
  }
  for (size_t i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    if (p.target == rakNetGUID) {
      Refuse(p.openerAddress, p.target, ID_NAT_TARGET_UNRESPONSIVE);
      pending_.erase(pending_.begin() + i);
    } else if (p.opener == rakNetGUID) {
      pending_.erase(pending_.begin() + i);
    } else {
      ++i;
    }
  }
}

void NatPunchthroughServer::OnRakPeerShutdown() {
  std::lock_guard<std::mutex> lock(connectedMutex_);
  connected_.clear();
  pending_.clear();
  goAheads_.clear();
}

void NatPunchthroughServer::Refuse(const SystemAddress& opener, RakNetGUID target, unsigned char reason) {
  BitStream out;
  out.Write((MessageID)ID_NAT_PUNCHTHROUGH_RESULT);
  out.Write((uint8_t)reason);
  out.Write(target);
  SendReliable(rakPeerInterface, out, opener);
}

void NatPunchthroughServer::Update() {
  TimeMS now = GetTimeMS();
  for (auto it = goAheads_.begin(); it != goAheads_.end();)
    it = Expired(now, it->second + repeatIntervalMS_) ? goAheads_.erase(it) : std::next(it);
  for (size_t i = 0; i < pending_.size();) {
    if (Expired(now, pending_[i].deadline)) {
      Refuse(pending_[i].openerAddress, pending_[i].target, ID_NAT_TARGET_UNRESPONSIVE);
      pending_.erase(pending_.begin() + i);
    } else {
      ++i;
    }
  }
}

PluginReceiveResult NatPunchthroughServer::OnReceive(Packet* packet) {
  if (!rakPeerInterface || packet->length == 0 || packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  unsigned char id = packet->data[0];
  if (id != ID_NAT_PUNCHTHROUGH_REQUEST && id != ID_NAT_CLIENT_READY) return RR_CONTINUE_PROCESSING;
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);

  if (id == ID_NAT_CLIENT_READY) {
    uint64_t session = 0;
    if (!in.Read(session)) return RR_STOP_PROCESSING_AND_DEALLOCATE;
    for (size_t i = 0; i < pending_.size(); ++i) {
      Pending& p = pending_[i];
      // Only the named target may release the opener's go-ahead.
      if (p.session != session || p.target != packet->guid) continue;
      BitStream go;
      go.Write((MessageID)ID_NAT_CONNECT_AT_TIME);
      go.Write(p.session);
      go.Write(p.target);
      go.Write(p.targetAddress);
      go.Write(true);
      SendReliable(rakPeerInterface, go, p.openerAddress);
      goAheads_[{p.opener, p.target}] = GetTimeMS();
      pending_.erase(pending_.begin() + i);
      break;
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  }

  RakNetGUID target;
  if (in.Read(target)) OnPunchRequest(packet, target);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

void NatPunchthroughServer::OnPunchRequest(Packet* packet, RakNetGUID target) {
  // Asked first: every request let past counts against its address, whatever becomes of it.
  if (allowRequest_ && !allowRequest_(packet->systemAddress)) {
    Refuse(packet->systemAddress, target, ID_NAT_ALREADY_IN_PROGRESS);
    return;
  }
  SystemAddress targetAddress;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(connectedMutex_);
    auto it = connected_.find(target);
    if (it != connected_.end()) {
      known = true;
      targetAddress = it->second;
    }
  }
  if (!known || target == packet->guid || (allowTarget_ && !allowTarget_(target))) {
    Refuse(packet->systemAddress, target, ID_NAT_TARGET_NOT_CONNECTED);
    return;
  }
  // The last punch between these two may still be running: another would only make the
  // target answer again.
  auto last = goAheads_.find({packet->guid, target});
  if (last != goAheads_.end() && !Expired(GetTimeMS(), last->second + repeatIntervalMS_)) {
    Refuse(packet->systemAddress, target, ID_NAT_ALREADY_IN_PROGRESS);
    return;
  }
  size_t waiting = 0;
  for (const Pending& p : pending_) {
    if (p.opener != packet->guid) continue;
    ++waiting;
    if (p.target == target) {
      Refuse(packet->systemAddress, target, ID_NAT_ALREADY_IN_PROGRESS);
      return;
    }
  }
  if (waiting >= MAX_PENDING_PER_SYSTEM) {
    Refuse(packet->systemAddress, target, ID_NAT_ALREADY_IN_PROGRESS);
    return;
  }
  Pending p;
  p.session = RandomSession();
  p.opener = packet->guid;
  p.target = target;
  p.openerAddress = packet->systemAddress;
  p.targetAddress = targetAddress;
  p.deadline = GetTimeMS() + answerTimeoutMS_;
  pending_.push_back(p);
  BitStream ask;
  ask.Write((MessageID)ID_NAT_CONNECT_AT_TIME);
  ask.Write(p.session);
  ask.Write(p.opener);
  ask.Write(p.openerAddress);
  ask.Write(false);
  SendReliable(rakPeerInterface, ask, targetAddress);
}

}  // namespace RakNet
