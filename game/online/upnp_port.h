// Asking the internet gateway, through UPnP, to forward our UDP port, once per session.
#pragma once

#include <cstdint>

struct UpnpRequest {
  char text[256] = "";
  int port = 0;
  int timeout_ms = 2000;
  void* user_data = nullptr;
  void (*on_result)(bool success, std::uint16_t port, void* user_data) = nullptr;
  void (*on_progress)(const char* text, void* user_data) = nullptr;
};

// Called when the rooms host accepted us: maps the port of the peer's socket 0.
void open_upnp_port();

// Starts the worker with its own request block and returns at once.
void start_upnp_thread(int port, int timeout_ms, void (*on_progress)(const char*, void*),
                       void (*on_result)(bool, std::uint16_t, void*), void* user_data);

void report_upnp_progress(const char* text, void* user_data);
// Tells the session that the worker has finished; user_data carries the number of the session
// that started it, and a result for a session that has ended, or for an earlier one, is dropped
// without touching game_mutex.
void finish_upnp(bool success, std::uint16_t port, void* user_data);

// The network thread opens the results for its session at its start and closes them before it
// ends; leaving the game closes them too. A worker reports only while its session's are open.
void open_upnp_results(unsigned session);
void close_upnp_results();
