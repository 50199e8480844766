// NAT punch-through: a client that opens a path to another system through a facilitator,
// and the facilitator that the rooms server runs.
//
// The opener asks the facilitator (a system both sides are connected to) for the target;
// the facilitator checks that the target answers, then tells each side the other's
// address as it sees it. Both sides send punch datagrams from their own peer socket to
// that address until one arrives from the other's (only that IPv4 address counts; a NAT may
// change the port), and the opener reports 67 (ID_NAT_PUNCHTHROUGH_SUCCEEDED)
// naming the target's GUID, address and port, after which it may Connect there. A reported
// loopback address stands for the facilitator's own machine (a game there that kept
// "localhost"): a side that does not reach the facilitator on loopback punches that machine
// where it reaches the facilitator, at the reported port, and takes its datagrams from there
// as well as from the loopback address. Each side
// introduces the other's address to its peer, so that the connect that follows gets a slot
// even while strangers keep the peer's slots busy. Failures
// reach only the opener: 62 target not connected to the facilitator, 63 target does not
// answer, 64 facilitator connection lost, 65 a punch to that target is already running or
// the facilitator refuses to start another now, 66 no punch datagram arrived after every
// attempt. Each OpenNAT that returns true ends in exactly one of 62-67, its GUID the target's.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "plugin_interface.h"
#include "rak_types.h"

namespace RakNet {

struct PunchthroughConfiguration {
  unsigned int punchAttempts = 20;          // punch datagrams sent by each side
  TimeMS punchIntervalMS = 150;             // between two of them
  TimeMS facilitatorAnswerTimeoutMS = 5000; // wait for the facilitator's go-ahead
  // How long one side punches after the go-ahead: every attempt, and one interval for the
  // last to be answered.
  TimeMS PunchTimeMS() const { return punchAttempts * punchIntervalMS + punchIntervalMS; }
  // How long the opener's connect after a punch may take: a game tries 12 times, 500 ms apart.
  TimeMS connectTimeMS = 6000;
  // How long the other side counts as introduced to our peer (RakPeerInterface::IntroduceEndpoint),
  // from the facilitator's go-ahead and again from each punch datagram it sends: the rest of
  // the punch, then the connect.
  TimeMS IntroductionTimeMS() const { return PunchTimeMS() + connectTimeMS; }
};

class NatPunchthroughClient : public PluginInterface2 {
 public:
  static NatPunchthroughClient* GetInstance();
  static void DestroyInstance(NatPunchthroughClient* instance);
  NatPunchthroughClient();
  ~NatPunchthroughClient() override;

  // Starts a punch to the target through a facilitator this system is connected to.
  // false when the facilitator is not connected (nothing is reported then).
  bool OpenNAT(RakNetGUID destination, const SystemAddress& facilitator);
  // The facilitator this system uses: only its "connect at time" (59) makes this system
  // answer a punch. Until it is set no punch is answered. Punch messages (59, 61) from any
  // other system are not taken: they go on to the program like any message it did not expect.
  void SetFacilitator(const SystemAddress& facilitator) { facilitator_ = facilitator; }
  PunchthroughConfiguration* GetPunchthroughConfiguration() { return &config_; }

  // Punches this system answers at once (each sends datagrams); one per opener IPv4 address,
  // the newest, so one address cannot take the places of others. When all are taken, a
  // request from another address replaces the oldest.
  static const size_t MAX_ANSWERING_PUNCHES = 8;

  void OnAttach() override;
  void OnDetach() override;
  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;
  void OnRakPeerShutdown() override;

  // A punch datagram that arrived on the peer's socket (called by the peer).
  void OnPunchDatagram(const SystemAddress& from, const unsigned char* data, unsigned int length);

 private:
  struct Punch;
  void Report(unsigned char id, RakNetGUID target, const SystemAddress& address);
  void SendPunch(Punch& punch, unsigned char kind);
  PluginReceiveResult OnConnectAtTime(Packet* packet);
  void StartPunching(Punch& punch, uint64_t session, const SystemAddress& reported, TimeMS now);
  PluginReceiveResult OnRefusal(Packet* packet);
  bool FromFacilitator(const SystemAddress& sender) const;
  PunchthroughConfiguration config_;
  SystemAddress facilitator_ = UNASSIGNED_SYSTEM_ADDRESS;
  std::vector<Punch*> punches_;
};

// The facilitator: introduces two of its connected systems to each other.
class NatPunchthroughServer : public PluginInterface2 {
 public:
  static NatPunchthroughServer* GetInstance();
  static void DestroyInstance(NatPunchthroughServer* instance);
  NatPunchthroughServer();
  ~NatPunchthroughServer() override;

  // The systems connected now (thread-safe: the rooms server asks from its HTTP threads).
  std::vector<RakNetGUID> GetConnectedGuids() const;
  bool IsConnected(RakNetGUID guid) const;
  // How long a target has to answer the facilitator before the opener gets 63.
  void SetTargetAnswerTimeout(TimeMS ms) { answerTimeoutMS_ = ms; }
  // After a go-ahead, the same opener's next request for the same target is refused with 65
  // for this long: the punch time, within which that punch is still running.
  void SetRepeatInterval(TimeMS ms) { repeatIntervalMS_ = ms; }

  // The owner's checks, asked on the facilitator's thread for every punch request (unset:
  // everything passes). A request `allowRequest` refuses is answered 65, to be tried later;
  // a target `allowTarget` refuses is answered 62, as one that is not there.
  void SetRequestLimit(std::function<bool(const SystemAddress& opener)> allowRequest) {
    allowRequest_ = std::move(allowRequest);
  }
  void SetTargetFilter(std::function<bool(RakNetGUID target)> allowTarget) { allowTarget_ = std::move(allowTarget); }

  void Update() override;
  PluginReceiveResult OnReceive(Packet* packet) override;
  void OnNewConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID, bool isIncoming) override;
  void OnClosedConnection(const SystemAddress& systemAddress, RakNetGUID rakNetGUID,
                          PI2_LostConnectionReason lostConnectionReason) override;
  void OnRakPeerShutdown() override;

  // Requests one system may have waiting at the facilitator at once; more are refused.
  static const unsigned int MAX_PENDING_PER_SYSTEM = 8;

 private:
  struct Pending {
    uint64_t session;
    RakNetGUID opener, target;
    SystemAddress openerAddress, targetAddress;
    TimeMS deadline;
  };
  void Refuse(const SystemAddress& opener, RakNetGUID target, unsigned char reason);
  void OnPunchRequest(Packet* packet, RakNetGUID target);
  mutable std::mutex connectedMutex_;
  std::map<RakNetGUID, SystemAddress> connected_;
  std::vector<Pending> pending_;
  // (opener, target) -> when its last go-ahead went out.
  std::map<std::pair<RakNetGUID, RakNetGUID>, TimeMS> goAheads_;
  TimeMS answerTimeoutMS_ = 3000;
  TimeMS repeatIntervalMS_ = PunchthroughConfiguration().PunchTimeMS();
  std::function<bool(const SystemAddress&)> allowRequest_;
  std::function<bool(RakNetGUID)> allowTarget_;
};

}  // namespace RakNet
