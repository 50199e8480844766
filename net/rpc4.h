// RPC4: calls named functions and signals named slots on another system.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "plugin_interface.h"

namespace RakNet {

typedef void (*RPC4Function)(BitStream* userData, Packet* packet);

// Binds a name to a handler before main runs, for every RPC4 created later. Keep the
// object alive (a static) for as long as the binding is wanted.
class RPC4GlobalRegistration {
 public:
  // A function: one handler per name, reached by RPC4::Call.
  RPC4GlobalRegistration(const char* uniqueID, RPC4Function functionPointer);
  // A slot: any number per name, reached by RPC4::Signal, higher callPriority first.
  RPC4GlobalRegistration(const char* uniqueID, RPC4Function functionPointer, int callPriority);
};

class RPC4 : public PluginInterface2 {
 public:
  static RPC4* GetInstance();
  static void DestroyInstance(RPC4* instance);
  RPC4();
  ~RPC4() override;

  // false when the name is taken.
  bool RegisterFunction(const char* uniqueID, RPC4Function functionPointer);
  bool UnregisterFunction(const char* uniqueID);
  void RegisterSlot(const char* sharedIdentifier, RPC4Function functionPointer, int callPriority);
  bool UnregisterSlot(const char* sharedIdentifier);

  // Runs the named function on the target (or, with broadcast, on every other system).
  void Call(const char* uniqueID, BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
            char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast);
  // Runs every slot of the name on the target (or, with broadcast, on every other system),
  // and here too when invokeLocal.
  void Signal(const char* sharedIdentifier, BitStream* bitStream, PacketPriority priority,
              PacketReliability reliability, char orderingChannel, const AddressOrGUID systemIdentifier,
              bool broadcast, bool invokeLocal);

  PluginReceiveResult OnReceive(Packet* packet) override;

  // Names longer than this are refused on sending and dropped on arrival.
  static const unsigned int MAX_NAME_LENGTH = 256;

 private:
  struct Slot {
    RPC4Function function;
    int priority;
    unsigned int order;
  };
  void Invoke(bool isSignal, const std::string& name, BitStream* payload, Packet* packet);
  void SendNamed(bool isSignal, const char* name, BitStream* bitStream, PacketPriority priority,
                 PacketReliability reliability, char orderingChannel, const AddressOrGUID systemIdentifier,
                 bool broadcast);
  std::map<std::string, RPC4Function> functions_;
  std::map<std::string, std::vector<Slot>> slots_;
  unsigned int nextOrder_ = 0;
};

}  // namespace RakNet
