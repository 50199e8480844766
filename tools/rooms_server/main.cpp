// ZembrookRooms: the rooms list over HTTP and the NAT punch-through facilitator, in one process.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "facilitator_gate.h"
#include "nat_punchthrough.h"
#include "rak_peer.h"
#include "rooms_http.h"
#include "rooms_options.h"
#include "rooms_service.h"

namespace {

// The game's own silence time-out: a game is kept as long as the game keeps the server.
constexpr RakNet::TimeMS GAME_SILENCE_TIMEOUT_MS = 30000;

// Every open connection is a file descriptor: take as many as the system allows this process,
// and keep the HTTP side within them (the facilitator and the program need some too).
unsigned http_connection_limit(unsigned wanted) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  const rlim_t reserve = 128;
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur > wanted + reserve) return wanted;
  return files.rlim_cur > 2 * reserve ? static_cast<unsigned>(files.rlim_cur - reserve) : 64;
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
  peer->SetTimeoutTime(GAME_SILENCE_TIMEOUT_MS, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
  peer->SetMaximumIncomingConnections(static_cast<unsigned short>(options.max_connections));
  // Rooms live only while their host is connected, so a game must always get a slot: one
  // address may not take every slot, and connects that never finish, from however many
  // addresses, give way to the next connect that needs their slot. Unlike a game's peer, the
  // facilitator answers anyone: every game must reach it before anyone can introduce it.
  peer->SetMaximumIncomingConnectionsPerAddress(options.max_connections_per_address);
  const unsigned short udp_port = peer->GetMyBoundAddress().GetPort();

  // The rooms list: a row lives while its host stays connected to the facilitator, and is
  // posted only from the address that connection comes from.
  rooms::FacilitatorGate gate;
  rooms::RoomsService service(options.limits);
  service.SetFacilitator([&gate](uint64_t guid) { return gate.AddressOf(guid); });

  // Punches: a few requests a second per address, and only to a system that lists a room. A
  // joiner punches to the room it picked from the list; in a room of two the host's member
  // list names no one else, so no honest punch goes to a system without a room.
  facilitator->SetRequestLimit([&gate](const RakNet::SystemAddress& opener) {
    char ip[64];
    opener.ToString(false, ip);
    return gate.AllowPunchRequest(ip, std::chrono::steady_clock::now());
  });
  facilitator->SetTargetFilter([&service](RakNet::RakNetGUID target) {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return service.HasRoom(target.g, now);
  });

  rooms::RoomsHttp http(service);
  rooms::RoomsHttpSettings settings;
  settings.bind_address = options.bind_address;
  settings.port = options.http_port;
  settings.max_connections = http_connection_limit(options.max_http_connections);
  settings.max_connections_per_address = options.max_http_connections_per_address;
  settings.request_timeout_seconds = options.request_timeout_seconds;
  settings.max_body_bytes = options.limits.max_body_bytes;
  std::string http_error;
  if (!http.Start(settings, &http_error)) {
    std::fprintf(stderr, "ZembrookRooms: cannot listen on TCP port %u on %s: %s%s\n", options.http_port,
                 options.bind_address.c_str(), http_error.c_str(),
                 options.http_port < 1024 ? " (a port below 1024 needs root or CAP_NET_BIND_SERVICE)" : "");
    peer->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(peer);
    RakNet::NatPunchthroughServer::DestroyInstance(facilitator);
    return 1;
  }
  const unsigned http_port = http.port();

  std::atomic<bool> running{true};
  std::thread facilitator_loop([&] {
    while (running) {
      while (RakNet::Packet* p = peer->Receive()) {
        const unsigned char id = p->length > 0 ? p->data[0] : 0;
        if (id == RakNet::ID_NEW_INCOMING_CONNECTION) {
          char ip[64];
          p->systemAddress.ToString(false, ip);
          if (!gate.Admit(p->guid.g, ip)) peer->CloseConnection(p->guid, true);
        } else if (id == RakNet::ID_DISCONNECTION_NOTIFICATION || id == RakNet::ID_CONNECTION_LOST) {
          gate.Release(p->guid.g);
          service.ForgetGuid(p->guid.g);
        }
        peer->DeallocatePacket(p);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    running = false;
  });

  std::printf("ZembrookRooms: rooms list on http://%s:%u, facilitator on UDP %s:%u\n", options.bind_address.c_str(),
              http_port, options.bind_address.c_str(), udp_port);
  std::fflush(stdout);
  http.Run(running);

  // Run returns only once the stopper has taken a signal.
  stopper.join();
  facilitator_loop.join();
  peer->Shutdown(100);
  RakNet::RakPeerInterface::DestroyInstance(peer);
  RakNet::NatPunchthroughServer::DestroyInstance(facilitator);
  return 0;
}
