// Systems of our own on the networking layer that the online network tests script by hand:
// a peer pumped on its own thread, a stranger that gets itself introduced to a game and sends
// raw messages there, and a room host that takes its steps one at a time. Strangers bind
// 127.0.0.2 and up; the real players are on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <functional>

#include "net/bit_stream.h"
#include "net/fully_connected_mesh2.h"
#include "net/nat_punchthrough.h"
#include "net/rak_peer.h"
#include "net/rak_string.h"
#include "session_fixture.h"

namespace {

using namespace RakNet;

// Runs a peer on its own thread; the test hands it work through `run`.
class PumpedPeer {
 public:
  explicit PumpedPeer(const char* bind_address, unsigned connections = 4, unsigned short port = 0) {
    SocketDescriptor socket(port, bind_address);
    started_ = peer_->Startup(connections, &socket, 1) == RAKNET_STARTED;
    peer_->SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
  }
  ~PumpedPeer() { stop(); }
  void start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        take_work();
        while (Packet* packet = peer_->Receive()) {
          if (on_packet_) on_packet_(packet);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            ++received_[packet->data[0]];
          }
          peer_->DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
      peer_->Shutdown(0);
    }
    if (peer_) RakPeerInterface::DestroyInstance(peer_);
    peer_ = nullptr;
  }
  // Runs `work` on the peer's thread and waits for it.
  void run(std::function<void()> work) {
    std::atomic<bool> done{false};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_.push_back([&] {
        work();
        done = true;
      });
    }
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int received(unsigned char id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_[id];
  }
  bool wait_received(unsigned char id, int count = 1) {
    const auto end = std::chrono::steady_clock::now() + WAIT;
    while (std::chrono::steady_clock::now() < end) {
      if (received(id) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool started() const { return started_; }
  RakNetGUID guid() const { return peer_->GetMyGUID(); }

 protected:
  // Set before start(); runs on the peer's thread. A derived class stops the thread first
  // thing in its destructor.
  std::function<void(Packet*)> on_packet_;
  void take_work() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work.swap(work_);
    }
    for (auto& w : work) w();
  }

  RakPeerInterface* peer_ = RakPeerInterface::GetInstance();
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::function<void()>> work_;
  int received_[256] = {};
};

// A stranger on a loopback address of its own. A game answers only connects that a punch
// introduced, so the stranger goes the way anyone can: it asks the rooms server's facilitator
// for a punch to the game's GUID (public in the room list for a game that lists a room) and
// connects from the same socket to where the punch reached the game. There it sends raw
// messages.
class Intruder : public PumpedPeer {
 public:
  explicit Intruder(int n) : PumpedPeer(("127.0.0." + std::to_string(2 + n % 250)).c_str()) {
    peer_->AttachPlugin(&punch_);
    on_packet_ = [this](Packet* packet) {
      const unsigned char id = packet->data[0];
      if (packet->wasGeneratedLocally && id >= ID_NAT_TARGET_NOT_CONNECTED && id <= ID_NAT_PUNCHTHROUGH_SUCCEEDED) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          punched_at_ = packet->systemAddress;
        }
        punch_result_ = id;
      } else if (packet->systemAddress == facilitator()) {
        if (id == ID_CONNECTION_REQUEST_ACCEPTED) at_facilitator_ = true;
        if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) at_facilitator_ = false;
      } else if (id == ID_CONNECTION_REQUEST_ACCEPTED) {
        game_ = packet->guid;
        outcome_ = id;
      } else if (id == ID_CONNECTION_ATTEMPT_FAILED || id == ID_NO_FREE_INCOMING_CONNECTIONS ||
                 id == ID_ALREADY_CONNECTED || id == ID_INCOMPATIBLE_PROTOCOL_VERSION) {
        outcome_ = id;
      }
    };
    start();
  }
  ~Intruder() { stop(); }

  static SystemAddress facilitator() { return SystemAddress("127.0.0.1", 61111); }

  // Asks the facilitator for a punch to `game`; returns how it ended (62 to 67), or 0 when it
  // could not be asked or nothing came. The facilitator's "not now" (65) is asked again a
  // little later unless `once`.
  unsigned char punch(RakNetGUID game, bool once = false) {
    if (!reach_facilitator()) return 0;
    const auto end = std::chrono::steady_clock::now() + WAIT;
    for (;;) {
      punch_result_ = 0;
      bool asked = false;
      run([&] { asked = punch_.OpenNAT(game, facilitator()); });
      if (!asked) return 0;
      while (punch_result_ == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (once || punch_result_ != ID_NAT_ALREADY_IN_PROGRESS || std::chrono::steady_clock::now() >= end)
        return punch_result_;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  // Where the last successful punch reached the game.
  SystemAddress punched_at() {
    std::lock_guard<std::mutex> lock(mutex_);
    return punched_at_;
  }
  // Connects to `at` and waits for the outcome: 16 when the game took us, else the failure
  // (17 when nobody answered any attempt).
  unsigned char try_connect(const SystemAddress& at) {
    outcome_ = 0;
    const std::string ip = at.ToString(false);
    run([&] { peer_->Connect(ip.c_str(), at.GetPort(), nullptr, 0); });
    const auto end = std::chrono::steady_clock::now() + WAIT;
    while (outcome_ == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return outcome_;
  }
  // Introduced by a punch to `game`, then connected where it reached it.
  bool connect(RakNetGUID game) {
    return punch(game) == ID_NAT_PUNCHTHROUGH_SUCCEEDED && try_connect(punched_at()) == ID_CONNECTION_REQUEST_ACCEPTED;
  }
  void send(const BitStream& message) {
    run([&] {
      peer_->Send(reinterpret_cast<const char*>(message.GetData()), static_cast<int>(message.GetNumberOfBytesUsed()),
                  HIGH_PRIORITY, RELIABLE_ORDERED, 0, game_, false);
    });
  }
  // `count` copies of one message, queued at once.
  void send_many(const BitStream& message, int count) {
    run([&] {
      for (int i = 0; i < count; ++i)
        peer_->Send(reinterpret_cast<const char*>(message.GetData()), static_cast<int>(message.GetNumberOfBytesUsed()),
                    HIGH_PRIORITY, RELIABLE_ORDERED, 0, game_, false);
    });
  }
  void hang_up() { run([&] { peer_->CloseConnection(game_, true); }); }
  std::string guid_text() { return guid().ToString(); }

 private:
  bool reach_facilitator() {
    if (at_facilitator_) return true;
    run([&] { peer_->Connect("127.0.0.1", facilitator().GetPort(), nullptr, 0); });
    const auto end = std::chrono::steady_clock::now() + WAIT;
    while (!at_facilitator_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return at_facilitator_;
  }

  NatPunchthroughClient punch_;
  RakNetGUID game_;  // the peer's thread only
  SystemAddress punched_at_;
  std::atomic<bool> at_facilitator_{false};
  std::atomic<unsigned char> punch_result_{0}, outcome_{0};
};

// Posts a room to the rooms server's HTTP side, as a game does, from `from_ip` (the server
// takes a post only from the address its GUID is connected to the facilitator from).
bool post_room(const std::string& name, const std::string& guid, const char* from_ip = "127.0.0.1") {
  std::string body = "{\"__gameId\": \"quorvane\", \"__clientReqId\": \"0\", \"__timeoutSec\": \"30\", \"roomName\": \"" +
                     name + "\", \"guid\": \"" + guid + "\", \"natTypes\": \"5\"}";
  std::string request = "POST /testServer/post.php HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from_ip, &source.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    std::string reply;
    if (write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(s, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    if (reply.find(" 200 ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A room host on our networking layer whose steps the test takes one at a time: it lists a
// room, answers the punch (unless told not to: then every punch to it fails when the
// facilitator stops waiting for it), and sends its 87, its 90 and its replicas' end only when told.
class ScriptedRoomHost : public PumpedPeer {
 public:
  explicit ScriptedRoomHost(bool answers_punch = true) : PumpedPeer("127.0.0.1", 8) {
    if (answers_punch) {
      peer_->AttachPlugin(&punch_);
      punching_ = true;
    }
    peer_->AttachPlugin(&mesh_);
    punch_.SetFacilitator(SystemAddress("127.0.0.1", 61111));  // answers only the facilitator's 59, as a game does
    on_packet_ = [this](Packet* packet) {
      if (packet->data[0] == ID_USER_PACKET_ENUM) joiner_ = packet->guid;
    };
    start();
  }
  ~ScriptedRoomHost() { stop(); }
  bool list_room(const std::string& name) { return connect_facilitator() && post_room(name, guid().ToString()); }
  bool connect_facilitator() {
    run([&] { peer_->Connect("127.0.0.1", 61111, nullptr, 0); });
    return wait_received(ID_CONNECTION_REQUEST_ACCEPTED);
  }
  // From now on the punches to this host are answered.
  void answer_punches() {
    run([&] {
      if (!punching_) peer_->AttachPlugin(&punch_);
      punching_ = true;
    });
  }
  // The verified join, as the game's host starts it.
  void start_join() { run([&] { mesh_.StartVerifiedJoin(joiner_); }); }
  // An 87 naming a member that nobody can punch to. Written by hand, so the mesh, which
  // would take only the 89 of a join it started, is set aside.
  void start_join_with_unreachable_member() {
    run([&] {
      peer_->DetachPlugin(&mesh_);
      BitStream start;
      RakNetGUID nobody(0x5eedf00dULL);
      SystemAddress nowhere("127.0.0.1", 9);
      FCM2Wire::WriteJoinStart(start, {nobody}, {nowhere});
      peer_->Send(reinterpret_cast<const char*>(start.GetData()), static_cast<int>(start.GetNumberOfBytesUsed()),
                  HIGH_PRIORITY, RELIABLE_ORDERED, 0, joiner_, false);
    });
  }
  void accept() {
    run([&] {
      Packet capable;
      capable.guid = joiner_;
      mesh_.RespondOnVerifiedJoinCapable(&capable, true, nullptr);
    });
  }
  // The end of our replicas' download (we have none): the joiner enters the lobby on it, and
  // waits there for our ready event, which never comes.
  void send_download_complete() {
    run([&] {
      const unsigned char complete[] = {ID_REPLICA_MANAGER_DOWNLOAD_COMPLETE, 0};  // the game's only world
      peer_->Send(reinterpret_cast<const char*>(complete), sizeof complete, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                  joiner_, false);
    });
  }
  bool joiner_connected() {
    bool connected = false;
    run([&] { connected = peer_->GetConnectionState(joiner_) == IS_CONNECTED; });
    return connected;
  }

 private:
  NatPunchthroughClient punch_;
  FullyConnectedMesh2 mesh_;
  RakNetGUID joiner_;
  bool punching_ = false;
};

}  // namespace
