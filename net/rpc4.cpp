// RPC4: named functions and slots called on another system through one message id.
//
// Message: ID_RPC_PLUGIN, 8-bit kind (0 function, 1 slot), the name as a text,
// 32-bit payload length in bits, the payload bits.
#include "rpc4.h"

#include <algorithm>

#include "rak_peer.h"
#include "rak_string.h"

namespace RakNet {

namespace {

// OnReceive drops any kind byte above KIND_SLOT, so only these two values are ever acted on.
enum : uint8_t { KIND_FUNCTION = 0, KIND_SLOT = 1 };

// One static registration, replayed into each RPC4 built afterwards; isSlot picks RegisterSlot or
// RegisterFunction, and priority matters only for slots.
struct GlobalEntry {
  std::string name;
  RPC4Function function;
  bool isSlot;
  int priority;
};

// Filled by static registrations before main; built on first use so their order does not matter.
std::vector<GlobalEntry>& GlobalRegistry() {
  static std::vector<GlobalEntry> registry;
  return registry;
}

}  // namespace

RPC4GlobalRegistration::RPC4GlobalRegistration(const char* uniqueID, RPC4Function functionPointer) {
  // A null name or handler is skipped silently. Duplicate function names are all stored here, but
  // RegisterFunction keeps only the first one when they are replayed.
  if (uniqueID && functionPointer) GlobalRegistry().push_back({uniqueID, functionPointer, false, 0});
}

RPC4GlobalRegistration::RPC4GlobalRegistration(const char* uniqueID, RPC4Function functionPointer, int callPriority) {
  if (uniqueID && functionPointer) GlobalRegistry().push_back({uniqueID, functionPointer, true, callPriority});
}

// Heap-allocated; release it with DestroyInstance.
RPC4* RPC4::GetInstance() { return new RPC4(); }
void RPC4::DestroyInstance(RPC4* instance) { delete instance; }

// The global registry is copied only here, so registrations made after an instance is built never
// reach that instance.
RPC4::RPC4() {
  for (const GlobalEntry& e : GlobalRegistry()) {
    if (e.isSlot)
      RegisterSlot(e.name.c_str(), e.function, e.priority);
    else
      RegisterFunction(e.name.c_str(), e.function);
  }
}

RPC4::~RPC4() = default;

bool RPC4::RegisterFunction(const char* uniqueID, RPC4Function functionPointer) {
  if (!uniqueID || !functionPointer) return false;
  // emplace leaves an existing entry untouched and reports false, so a second handler for a name
  // is refused rather than replacing the first.
  return functions_.emplace(uniqueID, functionPointer).second;
}

bool RPC4::UnregisterFunction(const char* uniqueID) { return uniqueID && functions_.erase(uniqueID) > 0; }

void RPC4::RegisterSlot(const char* sharedIdentifier, RPC4Function functionPointer, int callPriority) {
  if (!sharedIdentifier || !functionPointer) return;
  // operator[] creates an empty list the first time a name is seen.
  auto& list = slots_[sharedIdentifier];
  // Example: slots with priorities 5 and 1, then a new one with 3, sort to 5, 3, 1.
  list.push_back({functionPointer, callPriority, nextOrder_++});
  // Higher priority first; equal priorities in registration order.
  std::stable_sort(list.begin(), list.end(), [](const Slot& a, const Slot& b) { return a.priority > b.priority; });
}

bool RPC4::UnregisterSlot(const char* sharedIdentifier) { return sharedIdentifier && slots_.erase(sharedIdentifier) > 0; }

void RPC4::SendNamed(bool isSignal, const char* name, BitStream* bitStream, PacketPriority priority,
                     PacketReliability reliability, char orderingChannel, const AddressOrGUID systemIdentifier,
                     bool broadcast) {
  // A missing peer or an overlong name (counted with strlen) means nothing is sent, and the caller
  // gets no error.
  if (!rakPeerInterface || !name || std::strlen(name) > MAX_NAME_LENGTH) return;
  BitStream out;
  out.Write((MessageID)ID_RPC_PLUGIN);
  out.Write((uint8_t)(isSignal ? KIND_SLOT : KIND_FUNCTION));
  out.Write(RakString(name));
  if (bitStream) {
    // Works on a copy so the caller's read pointer is not moved. The payload is always sent from
    // bit 0, whatever the caller has already read.
    BitStream payload(*bitStream);
    payload.ResetReadPointer();
    // The bit count goes before the payload so the receiver can bound it. A 12-bit payload writes
    // 12, then those 12 bits.
    out.Write((uint32_t)payload.GetNumberOfBitsUsed());
    out.Write(&payload);
  } else {
    out.Write((uint32_t)0);
  }
  rakPeerInterface->Send(&out, priority, reliability, orderingChannel, systemIdentifier, broadcast);
}

void RPC4::Call(const char* uniqueID, BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast) {
  SendNamed(false, uniqueID, bitStream, priority, reliability, orderingChannel, systemIdentifier, broadcast);
}

void RPC4::Signal(const char* sharedIdentifier, BitStream* bitStream, PacketPriority priority,
                  PacketReliability reliability, char orderingChannel, const AddressOrGUID systemIdentifier,
                  bool broadcast, bool invokeLocal) {
  SendNamed(true, sharedIdentifier, bitStream, priority, reliability, orderingChannel, systemIdentifier, broadcast);
  if (invokeLocal && sharedIdentifier) {
    // Stands in for a received packet for local slots. Its data points at a stack byte, so it is
    // valid only during this call.
    Packet local;
    unsigned char id = ID_RPC_PLUGIN;
    local.data = &id;
    local.length = 1;
    local.bitSize = 8;
    local.wasGeneratedLocally = true;
    if (rakPeerInterface) {
      local.guid = rakPeerInterface->GetMyGUID();
      local.systemAddress = rakPeerInterface->GetMyBoundAddress();
    }
    BitStream payload;
    if (bitStream) {
      payload = *bitStream;
      payload.ResetReadPointer();
    }
    Invoke(true, sharedIdentifier, &payload, &local);
  }
}

void RPC4::Invoke(bool isSignal, const std::string& name, BitStream* payload, Packet* packet) {
  if (isSignal) {
    auto it = slots_.find(name);
    if (it == slots_.end()) return;
    // Copying lets a slot unregister slots while the list is walked; every slot in the copy still
    // runs.
    std::vector<Slot> list = it->second;  // a slot may unregister slots
    for (const Slot& slot : list) {
      // Each slot reads the payload from its start, unaffected by what earlier slots read.
      payload->ResetReadPointer();
      slot.function(payload, packet);
    }
  } else {
    auto it = functions_.find(name);
    // An unknown function name is ignored.
    if (it != functions_.end()) it->second(payload, packet);
  }
}

PluginReceiveResult RPC4::OnReceive(Packet* packet) {
  if (packet->length == 0 || packet->data[0] != ID_RPC_PLUGIN) return RR_CONTINUE_PROCESSING;
  // Signal's local path calls Invoke directly, so a locally generated copy of this message is
  // passed on unprocessed here.
  if (packet->wasGeneratedLocally) return RR_CONTINUE_PROCESSING;
  BitStream in(packet->data, packet->length, false);
  in.IgnoreBytes(1);
  uint8_t kind = 0;
  RakString name;
  uint32_t bits = 0;
  // Anything malformed, too long or unknown is dropped here, never handed on.
  if (!in.Read(kind) || kind > KIND_SLOT || !in.Read(name) || name.GetLength() > MAX_NAME_LENGTH ||
      !in.Read(bits) || bits > in.GetNumberOfUnreadBits())
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
  BitStream payload;
  // Copying exactly the declared bits into a fresh stream stops a handler from reading past its
  // payload.
  payload.Write(&in, bits);
  Invoke(kind == KIND_SLOT, name.C_String(), &payload, packet);
  return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

}  // namespace RakNet
