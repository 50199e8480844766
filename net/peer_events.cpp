// The peer's ENet events: greetings, connection reports, refusals and deadlines.
#include <enet/time.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "peer_internal.h"
#include "peer_wire.h"

namespace RakNet {

namespace {
// The peer being served on this thread, for the raw-datagram hook (ENet gives it no context).
thread_local RakPeerInterface::Impl* servicingImpl = nullptr;
}  // namespace

// Datagrams with a registered prefix never reach ENet's protocol; a connect goes on only when
// AdmitConnect finds it a slot, else it is dropped unanswered, as ENet drops one when every
// slot is taken.
int ENET_CALLBACK InterceptRaw(ENetHost* host, ENetEvent* event) {
  RakPeerInterface::Impl* impl = servicingImpl;
  if (!impl || impl->host != host) return 0;
  if (host->receivedDataLength >= 8) {
    for (auto& raw : impl->rawHandlers) {
      if (std::memcmp(host->receivedData, raw.prefix, 8) == 0) {
        raw.handler(raw.context, FromEnet(host->receivedAddress), host->receivedData,
                    (unsigned)host->receivedDataLength);
        return 1;
      }
    }
  }
  NoteHeard(impl);
  return AdmitConnect(impl) ? 0 : 1;
}

namespace {

// A report of this peer's own; a loss carries why (LostBy) in a second byte.
Packet* Report(unsigned char id, const SystemAddress& address, RakNetGUID guid, unsigned char why = 0) {
  Packet* packet = RakPeerInterface::MakePacket(why ? 2 : 1);
  packet->data[0] = id;
  if (why) packet->data[1] = why;
  packet->systemAddress = address;
  packet->guid = guid;
  packet->wasGeneratedLocally = true;
  return packet;
}

}  // namespace

namespace {

// The peer's internal steps, kept out of the public class.
struct PeerSteps {
  RakPeerInterface::Impl* impl;
  RakNetGUID myGuid;
  unsigned maxConnections, maxIncoming;

  void Queue(Packet* p) { impl->queue.push_back(p); }

  void Forget(Conn* c) {
    if (c->peer) c->peer->data = nullptr;
    for (ENetPacket* p : c->early) enet_packet_destroy(p);
    impl->connected.erase(std::remove(impl->connected.begin(), impl->connected.end(), c), impl->connected.end());
    impl->conns.erase(std::remove(impl->conns.begin(), impl->conns.end(), c), impl->conns.end());
    delete c;
  }

  void FailAttempt(Conn* c, unsigned char id, int reason) {
    Packet* p = Report(id, c->address, c->guid);
    for (PluginInterface2* plugin : impl->plugins) plugin->OnFailedConnectionAttempt(p, reason);
    Queue(p);
  }

  void StartConnect(const ResolveBox::Result& r) {
    SystemAddress target;
    target.address = r.address;
    target.port = r.port;
    if (!r.ok) {
      Packet* p = Report(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
      for (PluginInterface2* plugin : impl->plugins) plugin->OnFailedConnectionAttempt(p, FCAR_CONNECTION_ATTEMPT_FAILED);
      Queue(p);
      return;
    }
    size_t live = 0;
    for (Conn* c : impl->conns) {
      if (c->state == Conn::CLOSING) continue;
      ++live;
      if (c->address == target && (c->state == Conn::CONNECTED || !c->incoming)) {
        // Already connected or connecting there (a name resolved to a known address).
        Packet* p = Report(c->state == Conn::CONNECTED ? ID_ALREADY_CONNECTED : ID_CONNECTION_ATTEMPT_FAILED,
                           target, c->guid);
        Queue(p);
        return;
      }
    }
    ENetAddress address = ToEnet(target);
    ENetPeer* peer = nullptr;
    if (live < maxConnections && MakeRoomForOwnConnect(impl))
      peer = enet_host_connect(impl->host, &address, CHANNEL_COUNT, PeerWire::PROTOCOL_VERSION);
    if (!peer) {
      Packet* p = Report(ID_CONNECTION_ATTEMPT_FAILED, target, UNASSIGNED_RAKNET_GUID);
      for (PluginInterface2* plugin : impl->plugins) plugin->OnFailedConnectionAttempt(p, FCAR_CONNECTION_ATTEMPT_FAILED);
      Queue(p);
      return;
    }
    Conn* c = new Conn;
    c->peer = peer;
    c->address = target;
    c->incoming = false;
    c->deadline = GetTimeMS() + r.attempts * r.intervalMS;
    c->timeout = r.timeout ? r.timeout : impl->defaultTimeout;
    peer->data = c;
    impl->conns.push_back(c);
  }

  void SendGreeting(Conn* c) {
    BitStream greeting;
    PeerWire::WriteGreeting(greeting, myGuid);
    ENetPacket* packet = enet_packet_create(greeting.GetData(), greeting.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(c->peer, 0, packet) != 0) enet_packet_destroy(packet);
  }

  // Refuses a connection: the code tells the other side why; the slot is freed soon.
  void Refuse(Conn* c, uint32_t code) {
    enet_peer_disconnect(c->peer, code);
    c->state = Conn::CLOSING;
    c->deadline = GetTimeMS() + CLOSING_TIMEOUT_MS;
  }

  void OnConnect(ENetEvent& ev) {
    Conn* c = static_cast<Conn*>(ev.peer->data);
    if (c) {  // our own attempt was answered; now the greetings
      c->acknowledgedAt = impl->host->serviceTime;
      c->deadline = GetTimeMS() + GREETING_TIMEOUT_MS;
      SendGreeting(c);
      return;
    }
    c = new Conn;
    c->peer = ev.peer;
    c->address = FromEnet(ev.peer->address);
    c->incoming = true;
    c->timeout = impl->defaultTimeout;
    c->acknowledgedAt = impl->host->serviceTime;
    ev.peer->data = c;
    impl->conns.push_back(c);
    if (ev.data != PeerWire::PROTOCOL_VERSION) {
      Refuse(c, PeerWire::DISCONNECT_INCOMPATIBLE);
      return;
    }
    // The share of one address was checked on its first datagram (InterceptRaw).
    size_t incoming = 0, live = 0;
    for (Conn* o : impl->conns) {
      if (o == c || o->state == Conn::CLOSING) continue;
      ++live;
      if (o->incoming) ++incoming;
    }
    if (incoming >= maxIncoming || live >= maxConnections) {
      Refuse(c, PeerWire::DISCONNECT_FULL);
      return;
    }
    c->deadline = GetTimeMS() + GREETING_TIMEOUT_MS;
    SendGreeting(c);
  }

  void Deliver(Conn* c, ENetPacket* packet) {
    if (PeerWire::IsDeliverableFromWire(packet->data, packet->dataLength)) {
      Packet* p = RakPeerInterface::MakePacket((unsigned)packet->dataLength);
      std::memcpy(p->data, packet->data, packet->dataLength);
      p->systemAddress = c->address;
      p->systemAddress.systemIndex = (uint16_t)(c->peer - impl->host->peers);
      p->guid = c->guid;
      Queue(p);
    }
    enet_packet_destroy(packet);
  }

  void OnGreeting(Conn* c, ENetPacket* packet) {
    RakNetGUID guid;
    PeerWire::GreetingResult result = PeerWire::ReadGreeting(packet->data, packet->dataLength, &guid);
    enet_packet_destroy(packet);
    if (result == PeerWire::GreetingResult::WrongVersion) {
      if (!c->incoming) FailAttempt(c, ID_INCOMPATIBLE_PROTOCOL_VERSION, FCAR_INCOMPATIBLE_PROTOCOL);
      Refuse(c, PeerWire::DISCONNECT_INCOMPATIBLE);
      return;
    }
    bool duplicate = guid == myGuid;
    for (Conn* o : impl->connected) duplicate = duplicate || o->guid == guid;
    // A reserved GUID is taken only from the address it was reserved for.
    duplicate = duplicate || (impl->reservedGuid != UNASSIGNED_RAKNET_GUID && guid == impl->reservedGuid &&
                              c->address != impl->reservedAt);
    if (duplicate) {
      c->guid = guid;
      if (!c->incoming) FailAttempt(c, ID_ALREADY_CONNECTED, FCAR_ALREADY_CONNECTED);
      Refuse(c, PeerWire::DISCONNECT_ALREADY_CONNECTED);
      return;
    }
    c->guid = guid;
    c->state = Conn::CONNECTED;
    c->heardAt = impl->host->serviceTime;  // its time-out counts from here at the latest
    ApplyTimeout(c);
    impl->connected.push_back(c);
    SystemAddress address = c->address;
    address.systemIndex = (uint16_t)(c->peer - impl->host->peers);
    for (PluginInterface2* plugin : impl->plugins) plugin->OnNewConnection(address, guid, c->incoming);
    Packet* p = Report(c->incoming ? ID_NEW_INCOMING_CONNECTION : ID_CONNECTION_REQUEST_ACCEPTED, address, guid);
    Queue(p);
    std::vector<ENetPacket*> early;
    early.swap(c->early);
    for (ENetPacket* e : early) Deliver(c, e);
  }

  void OnReceive(ENetEvent& ev) {
    Conn* c = static_cast<Conn*>(ev.peer->data);
    if (!c || c->state == Conn::CLOSING) {
      enet_packet_destroy(ev.packet);
      return;
    }
    if (c->state == Conn::GREETING) {
      RakNetGUID ignored;
      if (PeerWire::ReadGreeting(ev.packet->data, ev.packet->dataLength, &ignored) !=
          PeerWire::GreetingResult::NotAGreeting) {
        OnGreeting(c, ev.packet);
      } else if (c->early.size() < EARLY_MESSAGE_LIMIT) {
        // Another channel overtook the greeting; hand it on once the greeting is in.
        c->early.push_back(ev.packet);
      } else {
        enet_packet_destroy(ev.packet);
      }
      return;
    }
    Deliver(c, ev.packet);
  }

  void OnDisconnect(ENetEvent& ev) {
    Conn* c = static_cast<Conn*>(ev.peer->data);
    if (!c) return;
    c->peer->data = nullptr;
    c->peer = nullptr;  // ENet has already reset it
    Ended(c, ev.data);
  }

  // Reports the end of a connection whose ENet peer is gone, by the code the other side
  // gave (0: none, a time-out), and forgets it.
  void Ended(Conn* c, enet_uint32 code) {
    if (c->state == Conn::CONNECTED) {
      bool notified = code == PeerWire::DISCONNECT_CLOSED;
      impl->connected.erase(std::remove(impl->connected.begin(), impl->connected.end(), c), impl->connected.end());
      for (PluginInterface2* plugin : impl->plugins)
        plugin->OnClosedConnection(c->address, c->guid, notified ? LCR_DISCONNECTION_NOTIFICATION : LCR_CONNECTION_LOST);
      Queue(Report(notified ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, c->address, c->guid,
                   notified ? 0 : LOST_AS_THE_OTHER_SIDE_SAID));
    } else if (c->state == Conn::GREETING && !c->incoming) {
      switch (code) {
        case PeerWire::DISCONNECT_FULL:
          FailAttempt(c, ID_NO_FREE_INCOMING_CONNECTIONS, FCAR_NO_FREE_INCOMING_CONNECTIONS);
          break;
        case PeerWire::DISCONNECT_INCOMPATIBLE:
          FailAttempt(c, ID_INCOMPATIBLE_PROTOCOL_VERSION, FCAR_INCOMPATIBLE_PROTOCOL);
          break;
        case PeerWire::DISCONNECT_ALREADY_CONNECTED:
          FailAttempt(c, ID_ALREADY_CONNECTED, FCAR_ALREADY_CONNECTED);
          break;
        default:
          FailAttempt(c, ID_CONNECTION_ATTEMPT_FAILED, FCAR_CONNECTION_ATTEMPT_FAILED);
      }
    }
    Forget(c);
  }

  void CheckDeadlines() {
    TimeMS now = GetTimeMS();
    std::vector<Conn*> expired;
    for (Conn* c : impl->conns)
      if (c->state != Conn::CONNECTED && (int32_t)(now - c->deadline) >= 0) expired.push_back(c);
    for (Conn* c : expired) {
      if (c->state == Conn::GREETING && !c->incoming) {
        FailAttempt(c, ID_CONNECTION_ATTEMPT_FAILED, FCAR_CONNECTION_ATTEMPT_FAILED);
        AbandonAttempt(c, true);
        continue;
      }
      if (c->state == Conn::GREETING && c->incoming && c->peer->state == ENET_PEER_STATE_CONNECTED) {
        // Connected but never greeted: tell it why, then free the slot.
        Refuse(c, PeerWire::DISCONNECT_NO_GREETING);
        continue;
      }
      enet_peer_reset(c->peer);
      Forget(c);
    }
  }

  void AbandonAttempt(Conn* c, bool goodbye) {
    if (goodbye && c->peer->state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect(c->peer, PeerWire::DISCONNECT_CLOSED);
      c->state = Conn::CLOSING;
      c->deadline = GetTimeMS() + CLOSING_TIMEOUT_MS;
      enet_host_flush(impl->host);
      return;
    }
    enet_peer_reset(c->peer);
    Forget(c);
  }

  // Takes a connection for lost: off the connected list at once (its system may come back
  // under the same GUID), its loss kept for TellLost. With `goodbye` it is told with ENet's
  // disconnect, resent until acknowledged, so a player whose line still carries our datagrams
  // hears it within a round trip instead of waiting for its own time-out; its slot waits for
  // that acknowledgement like any connection we close, and gives way to a new connect that
  // needs it. Without, its slot is freed at once.
  void TakeForLost(Conn* c, bool goodbye, LostBy why) {
    if (c->state == Conn::CONNECTED) {
      impl->connected.erase(std::remove(impl->connected.begin(), impl->connected.end(), c), impl->connected.end());
      impl->lost.push_back({c->address, c->guid, why});
    }
    if (goodbye) {
      Refuse(c, PeerWire::DISCONNECT_TIMED_OUT);
      c->lost = true;
      return;
    }
    enet_peer_reset(c->peer);
    Forget(c);
  }

  // Every connection that has been silent for its time-out, has left a reliable send
  // unacknowledged for its bound, or has let a probe's whole window pass unanswered, is taken
  // for lost. None of them is told to anyone yet, so nothing frees a connection under this walk.
  void GiveUpSilent() {
    const enet_uint32 now = enet_time_get();
    std::vector<std::pair<Conn*, LostBy>> gone;
    for (Conn* c : impl->conns) {
      if (!c->peer || c->state == Conn::CLOSING) continue;
      PaceResends(c->peer, c, now);
      if (c->state != Conn::CONNECTED || c->peer->state != ENET_PEER_STATE_CONNECTED) continue;
      if (SilentForItsTimeout(*c->peer, *c, now))
        gone.emplace_back(c, LOST_SILENT_FOR_ITS_TIMEOUT);
      else if (UnacknowledgedForItsBound(*c, now))
        gone.emplace_back(c, LOST_UNACKNOWLEDGED);
      else if (ProbeUnanswered(c, now))
        gone.emplace_back(c, LOST_PROBE_UNANSWERED);
    }
    for (auto& [c, why] : gone) TakeForLost(c, !EndpointConnecting(impl, *c), why);
  }

  // Tells the plug-ins and the user of every connection taken for lost since the last pump, as
  // its time-out would be reported (22). A plug-in may close other connections meanwhile: each
  // loss here is a copy, and its connection is long off the lists.
  void TellLost() {
    std::vector<RakPeerInterface::Impl::Lost> lost;
    lost.swap(impl->lost);
    for (const auto& l : lost) {
      std::vector<PluginInterface2*> plugins = impl->plugins;  // a plug-in may detach itself
      for (PluginInterface2* plugin : plugins) plugin->OnClosedConnection(l.address, l.guid, LCR_CONNECTION_LOST);
      Queue(Report(ID_CONNECTION_LOST, l.address, l.guid, l.why));
    }
  }

  void TakeResolved() {
    std::vector<ResolveBox::Result> done;
    {
      std::lock_guard<std::mutex> lock(impl->resolves->mutex);
      done.swap(impl->resolves->done);
    }
    for (auto& r : done) {
      if (impl->pendingResolves) --impl->pendingResolves;
      StartConnect(r);
    }
  }

  void Pump() {
    TakeResolved();
    servicingImpl = impl;
    ENetEvent ev;
    for (int n = 0; n < EVENTS_PER_RECEIVE; ++n) {
      if (enet_host_service(impl->host, &ev, 0) <= 0) break;
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(ev); break;
        case ENET_EVENT_TYPE_RECEIVE: OnReceive(ev); break;
        case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(ev); break;
        default: break;
      }
    }
    servicingImpl = nullptr;
    GiveUpSilent();
    CheckDeadlines();
    TellLost();
    if (impl->host) enet_host_flush(impl->host);  // a plug-in told of a loss may shut the peer down
  }
};

}  // namespace

void PeerStartConnect(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections,
                      const ResolveBox::Result& request) {
  PeerSteps{impl, myGuid, maxConnections, 0}.StartConnect(request);
}

void PeerPump(RakPeerInterface::Impl* impl, RakNetGUID myGuid, unsigned maxConnections, unsigned maxIncoming) {
  PeerSteps{impl, myGuid, maxConnections, maxIncoming}.Pump();
}

void PeerForget(RakPeerInterface::Impl* impl, Conn* conn) { PeerSteps{impl, UNASSIGNED_RAKNET_GUID, 0, 0}.Forget(conn); }

void PeerAbandonAttempt(RakPeerInterface::Impl* impl, Conn* conn, bool goodbye) {
  PeerSteps{impl, UNASSIGNED_RAKNET_GUID, 0, 0}.AbandonAttempt(conn, goodbye);
}

void PeerTakeForLost(RakPeerInterface::Impl* impl, Conn* conn, bool goodbye, LostBy why) {
  PeerSteps{impl, UNASSIGNED_RAKNET_GUID, 0, 0}.TakeForLost(conn, goodbye, why);
}

}  // namespace RakNet
