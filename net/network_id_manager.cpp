// Network ids: registration of objects under their ids and random fresh ids.
#include "network_id_manager.h"

namespace RakNet {

NetworkIDObject::~NetworkIDObject() {
  if (networkIDManager && networkID != UNASSIGNED_NETWORK_ID) networkIDManager->Untrack(this, networkID);
}

void NetworkIDObject::SetNetworkIDManager(NetworkIDManager* manager) {
  if (manager == networkIDManager) return;
  if (networkIDManager && networkID != UNASSIGNED_NETWORK_ID) networkIDManager->Untrack(this, networkID);
  networkIDManager = manager;
  if (networkIDManager && networkID != UNASSIGNED_NETWORK_ID) networkIDManager->Track(this, networkID);
}

NetworkID NetworkIDObject::GetNetworkID() {
  if (networkID == UNASSIGNED_NETWORK_ID && networkIDManager) {
    networkID = networkIDManager->NewID();
    networkIDManager->Track(this, networkID);
  }
  return networkID;
}

void NetworkIDObject::SetNetworkID(NetworkID id) {
  if (id == networkID) return;
  if (networkIDManager && networkID != UNASSIGNED_NETWORK_ID) networkIDManager->Untrack(this, networkID);
  networkID = id;
  if (networkIDManager && networkID != UNASSIGNED_NETWORK_ID) networkIDManager->Track(this, networkID);
}

NetworkIDManager::NetworkIDManager() : random_(std::random_device{}()) {}

NetworkIDManager::~NetworkIDManager() {
  // Objects that outlive the manager must not reach back into it.
  for (auto& [id, object] : objects_) object->ForgetManager();
}

NetworkIDObject* NetworkIDManager::GET_BASE_OBJECT_FROM_ID(NetworkID id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}

void NetworkIDManager::Clear() { objects_.clear(); }

NetworkID NetworkIDManager::NewID() {
  // 0 is the id every system gives its static session object, so fresh ids avoid it.
  for (;;) {
    NetworkID id = random_();
    if (id != 0 && id != UNASSIGNED_NETWORK_ID && !objects_.count(id)) return id;
  }
}

void NetworkIDManager::Track(NetworkIDObject* object, NetworkID id) {
  auto [it, inserted] = objects_.emplace(id, object);
  if (!inserted) it->second = object;  // the older holder of the id is simply no longer found by it
}

void NetworkIDManager::Untrack(NetworkIDObject* object, NetworkID id) {
  auto it = objects_.find(id);
  if (it != objects_.end() && it->second == object) objects_.erase(it);
}

}  // namespace RakNet
