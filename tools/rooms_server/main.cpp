// ZembrookRooms: the rooms list over HTTP and the NAT punch-through facilitator, in one process.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "nat_punchthrough.h"
#include "rak_peer.h"
#include "rooms_options.h"
#include "rooms_service.h"

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  rooms::RoomsOptions options;
  std::string error;
  if (!rooms::ParseRoomsOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "ZembrookRooms: %s\n%s", error.c_str(), rooms::RoomsUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(rooms::RoomsUsage(), stdout);
    return 0;
  }

  // SIGINT and SIGTERM are taken by one thread, which stops the servers; every other thread,
  // started after this, keeps them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The facilitator.
  RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
  RakNet::NatPunchthroughServer* facilitator = RakNet::NatPunchthroughServer::GetInstance();
  peer->AttachPlugin(facilitator);
  RakNet::SocketDescriptor socket(options.udp_port, options.bind_address.c_str());
  if (peer->Startup(options.max_connections, &socket, 1) != RakNet::RAKNET_STARTED) {
    std::fprintf(stderr, "ZembrookRooms: cannot use UDP port %u on %s\n", options.udp_port, options.bind_address.c_str());
    RakNet::RakPeerInterface::DestroyInstance(peer);
    RakNet::NatPunchthroughServer::DestroyInstance(facilitator);
    return 1;
  }
  peer->SetMaximumIncomingConnections(static_cast<unsigned short>(options.max_connections));
  const unsigned short udp_port = peer->GetMyBoundAddress().GetPort();

  // The rooms list: a row lives while its host stays connected to the facilitator.
  rooms::RoomsService service(options.limits);
  service.SetLiveness([facilitator](uint64_t guid) { return facilitator->IsConnected(RakNet::RakNetGUID(guid)); });

  httplib::Server http;
  http.set_payload_max_length(options.limits.max_body_bytes);
  const auto handle = [&service](const httplib::Request& req, httplib::Response& res) {
    rooms::RoomsAnswer answer = service.Handle(req.method, req.target, req.body, req.remote_addr, now_seconds());
    res.status = answer.status;
    res.set_content(answer.body, "application/json; charset=UTF-8");
  };
  http.Get(".*", handle);
  http.Post(".*", handle);
  http.Delete(".*", handle);
  http.Put(".*", handle);
  http.Patch(".*", handle);
  int http_port = options.http_port == 0 ? http.bind_to_any_port(options.bind_address)
                                         : (http.bind_to_port(options.bind_address, options.http_port) ? options.http_port : -1);
  if (http_port <= 0) {
    std::fprintf(stderr, "ZembrookRooms: cannot listen on TCP port %u on %s%s\n", options.http_port,
                 options.bind_address.c_str(), options.http_port < 1024 ? " (a port below 1024 needs root or CAP_NET_BIND_SERVICE)" : "");
    peer->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(peer);
    RakNet::NatPunchthroughServer::DestroyInstance(facilitator);
    return 1;
  }

  std::atomic<bool> running{true};
  std::thread facilitator_loop([&] {
    while (running) {
      while (RakNet::Packet* p = peer->Receive()) {
        if (p->length > 0 && (p->data[0] == RakNet::ID_DISCONNECTION_NOTIFICATION || p->data[0] == RakNet::ID_CONNECTION_LOST))
          service.ForgetGuid(p->guid.g);
        peer->DeallocatePacket(p);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    running = false;
    http.stop();
  });

  std::printf("ZembrookRooms: rooms list on http://%s:%d, facilitator on UDP %s:%u\n", options.bind_address.c_str(),
              http_port, options.bind_address.c_str(), udp_port);
  std::fflush(stdout);
  http.listen_after_bind();

  running = false;
  // The stopper may still wait for a signal (the HTTP server ended on its own): send it one.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  facilitator_loop.join();
  peer->Shutdown(100);
  RakNet::RakPeerInterface::DestroyInstance(peer);
  RakNet::NatPunchthroughServer::DestroyInstance(facilitator);
  return 0;
}
