// UPnP port mapping through miniupnpc, on a worker thread of its own.
#include "online/upnp_port.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "online/message_window.h"
#include "online/net_plugins.h"
#include "online/net_state.h"
#include "online/session_control.h"

namespace {

// Guards which session still listens for a UPnP result. Never destroyed, so a worker that
// ends while the game exits finds it intact; it is taken before game_mutex, never after.
std::mutex& results_gate() {
  static std::mutex* gate = new std::mutex;
  return *gate;
}
// The session whose worker may still report, or 0 for none. Under results_gate.
std::uintptr_t listening_session = 0;

// Runs `deliver` holding game_mutex, only while the session that started the worker listens.
template <class Deliver>
void deliver_to_session(void* user_data, Deliver deliver) {
  std::lock_guard<std::mutex> gate(results_gate());
  const auto session = reinterpret_cast<std::uintptr_t>(user_data);
  if (session == 0 || session != listening_session) return;
  std::lock_guard<std::recursive_mutex> lock(game_mutex);
  deliver();
}

void run_upnp_worker(std::unique_ptr<UpnpRequest> request) {
  UpnpRequest& r = *request;
  bool success = false;
  int error = 0;
  UPNPDev* devices = upnpDiscover(r.timeout_ms, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
  if (devices) {
    r.on_progress("List of UPNP devices found on the network :\n", r.user_data);
    for (UPNPDev* device = devices; device; device = device->pNext) {
      std::snprintf(r.text, sizeof r.text, " desc: %s\n st: %s\n\n", device->descURL, device->st);
      r.on_progress(r.text, r.user_data);
    }
    UPNPUrls urls{};
    IGDdatas data{};
    char lan_address[64] = "";
    // Any answer but "none found" fills the URLs, which must then be freed.
    const int gateway = UPNP_GetValidIGD(devices, &urls, &data, lan_address, sizeof lan_address);
    if (gateway == 1) {
      char port_text[16];
      std::snprintf(port_text, sizeof port_text, "%d", r.port);
      int result = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port_text, port_text,
                                       lan_address, nullptr, "UDP", nullptr, "0");
      if (result != 0) {
        std::snprintf(r.text, sizeof r.text, "AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", port_text,
                      port_text, lan_address, result, strupnperror(result));
        // Only the session that asked may hear of it.
        deliver_to_session(r.user_data, [&] { print_status_text(r.text); });
      }
      char internal_client[40] = "", internal_port[6] = "", description[80] = "", enabled[4] = "",
           lease[16] = "";
      result = UPNP_GetSpecificPortMappingEntry(urls.controlURL, data.first.servicetype, port_text, "UDP",
                                                nullptr, internal_client, internal_port, description, enabled,
                                                lease);
      if (result != 0) {
        std::snprintf(r.text, sizeof r.text, "GetSpecificPortMappingEntry() failed with code %d (%s)\n", result,
                      strupnperror(result));
        r.on_progress(r.text, r.user_data);
      } else {
        r.on_progress("UPNP success.\n", r.user_data);
        success = true;
      }
    }
    if (gateway != 0) FreeUPNPUrls(&urls);
    freeUPNPDevlist(devices);
  }
  r.on_result(success, static_cast<std::uint16_t>(r.port), r.user_data);
}

}  // namespace

void start_upnp_thread(int port, int timeout_ms, void (*on_progress)(const char*, void*),
                       void (*on_result)(bool, std::uint16_t, void*), void* user_data) {
  auto request = std::make_unique<UpnpRequest>();
  request->port = port;
  request->timeout_ms = timeout_ms;
  request->on_progress = on_progress;
  request->on_result = on_result;
  request->user_data = user_data;
  // The worker owns its request and touches the session only through finish_upnp.
  std::thread(run_upnp_worker, std::move(request)).detach();
}

void report_upnp_progress(const char*, void*) {}

void finish_upnp(bool, std::uint16_t, void* user_data) {
  deliver_to_session(user_data, [] { net_link.upnp_finished = 1; });
}

void open_upnp_results(unsigned session) {
  std::lock_guard<std::mutex> gate(results_gate());
  listening_session = session;
}

void close_upnp_results() {
  std::lock_guard<std::mutex> gate(results_gate());
  listening_session = 0;
}

void open_upnp_port() {
  char line[] = "Discovering UPNP...\n";
  print_status_text(line);
  unsigned short port = net_plugins.rak_peer->GetMyBoundAddress().GetPort();
  void* session;
  {
    std::lock_guard<std::recursive_mutex> lock(game_mutex);
    session = reinterpret_cast<void*>(static_cast<std::uintptr_t>(network_session_number()));
  }
  start_upnp_thread(port, 2000, report_upnp_progress, finish_upnp, session);
}
