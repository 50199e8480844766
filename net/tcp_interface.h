// TCPInterface: plain TCP connections serviced by one worker thread, read from the caller's thread.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {

// Failure reason handed to plug-ins whose connection attempt failed.
enum { TCP_CONNECTION_ATTEMPT_FAILED = 0 };

class TCPInterface;

// A plug-in that also opens connections and sends through the TCPInterface it is attached to.
class TCPPlugin {
 public:
  virtual ~TCPPlugin() = default;
  virtual void SetTCPInterface(TCPInterface* tcp) = 0;
};

// Sockets live on a worker thread, so no call here waits on the network: host names are
// resolved on short-lived threads of their own and connections complete in the background.
// Everything the worker saw is handed over, in order, when the owner calls Receive or one of
// the Has... notices; attached plug-ins see it then, on the owner's thread, before the owner.
class TCPInterface {
 public:
  TCPInterface();
  ~TCPInterface();
  TCPInterface(const TCPInterface&) = delete;
  TCPInterface& operator=(const TCPInterface&) = delete;

  static TCPInterface* GetInstance() { return new TCPInterface(); }
  static void DestroyInstance(TCPInterface* i) { delete i; }

  // Listens on `port` (0 = any free port) only when maxIncomingConnections > 0.
  // maxConnections 0 means the same as maxIncomingConnections; it bounds open and pending
  // connections together.
  bool Start(unsigned short port, unsigned short maxIncomingConnections, unsigned short maxConnections = 0,
             int threadPriority = -99999, unsigned short socketFamily = AF_INET, const char* bindAddress = nullptr);
  void Stop();
  bool IsStarted() const;
  // The listening port, 0 when not listening.
  unsigned short GetListenPort() const;

  // Opens a connection. With block false it returns at once: the address when `host` is an
  // IPv4 literal, UNASSIGNED_SYSTEM_ADDRESS for a name (then watch HasCompletedConnectionAttempt /
  // HasFailedConnectionAttempt). With block true it waits and returns the address, or
  // UNASSIGNED_SYSTEM_ADDRESS on failure.
  SystemAddress Connect(const char* host, unsigned short remotePort, bool block = true,
                        unsigned short socketFamily = AF_INET, const char* bindAddress = nullptr);
  void Send(const char* data, unsigned int length, const SystemAddress& systemAddress, bool broadcast);
  // Closes without a lost-connection notice; data still queued for it is dropped.
  void CloseConnection(SystemAddress systemAddress);

  Packet* Receive();
  void DeallocatePacket(Packet* packet);
  SystemAddress HasCompletedConnectionAttempt();
  SystemAddress HasFailedConnectionAttempt();
  SystemAddress HasNewIncomingConnection();
  SystemAddress HasLostConnection();

  void AttachPlugin(PluginInterface2* plugin);
  void DetachPlugin(PluginInterface2* plugin);

  // How long a connection attempt may take before it counts as failed.
  void SetConnectTimeoutMs(unsigned ms);

  struct Shared;  // state shared with the worker and resolver threads

 private:
  void Pump();
  static void PushNotice(std::deque<SystemAddress>& q, const SystemAddress& a);
  SystemAddress PopNotice(std::deque<SystemAddress>& q);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  std::vector<PluginInterface2*> plugins_;
  // Owner-side view, touched only by the owner's thread.
  std::deque<Packet*> packets_;
  std::deque<SystemAddress> completed_, failed_, incoming_, lost_;
  std::map<std::string, uint64_t> live_;  // open connections by address text
};

}  // namespace RakNet
