// Systems of our own on the networking layer that the online network tests script by hand:
// a peer pumped on its own thread, a stranger that connects to a game and sends raw messages,
// and a room host that takes its steps one at a time. Strangers bind 127.0.0.2 and up; the
// real players are on 127.0.0.1.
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

// A stranger: connects to a game from its own loopback address and sends raw messages.
class Intruder : public PumpedPeer {
 public:
  explicit Intruder(int n) : PumpedPeer(("127.0.0." + std::to_string(2 + n % 250)).c_str()) {
    on_packet_ = [this](Packet* packet) {
      if (packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED) game_ = packet->guid;
    };
    start();
  }
  ~Intruder() { stop(); }
  bool connect(unsigned short port) {
    run([&] { peer_->Connect("127.0.0.1", port, nullptr, 0); });
    return wait_received(ID_CONNECTION_REQUEST_ACCEPTED);
  }
  void start_connect(unsigned short port) {
    run([&] { peer_->Connect("127.0.0.1", port, nullptr, 0); });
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
  RakNetGUID game_;
};

// Posts a room to the rooms server's HTTP side, as a game does.
bool post_room(const std::string& name, const std::string& guid) {
  std::string body = "{\"__gameId\": \"quorvane\", \"__clientReqId\": \"0\", \"__timeoutSec\": \"30\", \"roomName\": \"" +
                     name + "\", \"guid\": \"" + guid + "\", \"natTypes\": \"5\"}";
  std::string request = "POST /testServer/post.php HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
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
