// Network ids: one 64-bit number per shared object, the same on every system that holds a copy.
#pragma once

#include <cstdint>
#include <random>
#include <unordered_map>

namespace RakNet {

typedef uint64_t NetworkID;
const NetworkID UNASSIGNED_NETWORK_ID = ~(NetworkID)0;
// Replication and teams keep separate worlds of objects; sessions use world 0.
typedef unsigned char WorldId;

class NetworkIDManager;

// An object that can be found by its NetworkID. Without an explicit id the object draws a random
// one from its manager the first time GetNetworkID is asked, so ids made on different systems
// practically never meet.
class NetworkIDObject {
 public:
  NetworkIDObject() = default;
  NetworkIDObject(const NetworkIDObject&) = delete;
  NetworkIDObject& operator=(const NetworkIDObject&) = delete;
  virtual ~NetworkIDObject();

  virtual void SetNetworkIDManager(NetworkIDManager* manager);
  virtual NetworkIDManager* GetNetworkIDManager() const { return networkIDManager; }
  virtual NetworkID GetNetworkID();
  // Takes the id; a different object registered under it loses its registration.
  virtual void SetNetworkID(NetworkID id);

 protected:
  friend class NetworkIDManager;
  void ForgetManager() { networkIDManager = nullptr; }
  NetworkID networkID = UNASSIGNED_NETWORK_ID;
  NetworkIDManager* networkIDManager = nullptr;
};

class NetworkIDManager {
 public:
  NetworkIDManager();
  ~NetworkIDManager();
  static NetworkIDManager* GetInstance() { return new NetworkIDManager; }
  static void DestroyInstance(NetworkIDManager* m) { delete m; }

  NetworkIDObject* GET_BASE_OBJECT_FROM_ID(NetworkID id) const;
  template <class T>
  T GET_OBJECT_FROM_ID(NetworkID id) const {
    return static_cast<T>(GET_BASE_OBJECT_FROM_ID(id));
  }
  // Forgets every registration; the objects keep their ids.
  void Clear();

 private:
  friend class NetworkIDObject;
  NetworkID NewID();
  void Track(NetworkIDObject* object, NetworkID id);
  void Untrack(NetworkIDObject* object, NetworkID id);

  std::unordered_map<NetworkID, NetworkIDObject*> objects_;
  std::mt19937_64 random_;
};

}  // namespace RakNet
