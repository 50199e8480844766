// Test fixture: a facilitator, a game whose peer is set up as a hosting game sets it up, and a
// joiner on the far side of a line that holds every packet 50 ms each way; joins as a game
// makes them (a punch through the facilitator, then one attempt at the punched address).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "delayed_link.h"
#include "introduced_stranger.h"
#include "nat_punchthrough.h"
#include "peer_net.h"

inline constexpr std::chrono::milliseconds LINE_DELAY{50};
// How a game connects after a punch, and how long its connections may stay silent.
inline constexpr unsigned GAME_ATTEMPTS = 12, GAME_INTERVAL_MS = 500;
inline constexpr RakNet::TimeMS GAME_TIMEOUT_MS = 30000;
// The rooms server's share per address.
inline constexpr unsigned FACILITATOR_SHARE = 8;

// Counts the facilitator's "connect at time" (59) messages that reach the game, by the opener
// they name. Attached before the game's punch client, which takes them.
struct GoAheadWatch : RakNet::PluginInterface2 {
  std::map<uint64_t, int> byOpener;
  RakNet::PluginReceiveResult OnReceive(RakNet::Packet* p) override {
    RakNet::BitStream in(p->data, p->length, false);
    uint8_t id = 0;
    uint64_t session = 0;
    RakNet::RakNetGUID opener;
    if (in.Read(id) && id == RakNet::ID_NAT_CONNECT_AT_TIME && in.Read(session) && in.Read(opener)) ++byOpener[opener.g];
    return RakNet::RR_CONTINUE_PROCESSING;
  }
};

// A facilitator; a game whose peer is set up as the game sets it up (8 connections, 2 per
// address, connects only from introduced endpoints, punches answered for its facilitator
// only); a joiner across the slow line. Game and joiner are connected to the facilitator.
struct PunchedGame {
  std::unique_ptr<DelayedLink> link;
  RakNet::NatPunchthroughServer server;
  GoAheadWatch gameWatch;
  RakNet::NatPunchthroughClient gameNat, joinerNat;
  std::vector<std::unique_ptr<RakNet::NatPunchthroughClient>> moreNats;  // for further joiners
  PeerNet net;  // after the plug-ins: its peers detach them when they go
  RakNet::RakPeerInterface* facilitator = nullptr;
  RakNet::RakPeerInterface* game = nullptr;
  RakNet::RakPeerInterface* joiner = nullptr;
  unsigned short facilitatorPort = 0, gamePort = 0;
  bool ready = false;

  explicit PunchedGame(std::chrono::milliseconds delay = LINE_DELAY) : link(new DelayedLink(delay)) {
    if (!link->ok()) return;
    facilitator = net.Add(64, 64, GAME_TIMEOUT_MS, "0.0.0.0");
    game = net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0");
    link->on_far_side([&] { joiner = Joiner(); });
    if (!facilitator || !game || !joiner) return;
    facilitator->SetMaximumIncomingConnectionsPerAddress(FACILITATOR_SHARE);
    facilitator->AttachPlugin(&server);
    facilitatorPort = PeerNet::PortOf(facilitator);
    gamePort = PeerNet::PortOf(game);
    game->SetMaximumIncomingConnectionsPerAddress(2);
    game->SetOnlyIntroducedConnects(true);
    game->AttachPlugin(&gameWatch);
    game->AttachPlugin(&gameNat);
    gameNat.SetFacilitator(RakNet::SystemAddress(DelayedLink::NEAR_IP, facilitatorPort));
    // Both reach the facilitator at the near side's line address, so it shows each to the
    // other there.
    game->Connect(DelayedLink::NEAR_IP, facilitatorPort, nullptr, 0);
    ready = ConnectedToFacilitator(game) && ConnectToFacilitator(joiner, DelayedLink::NEAR_IP, facilitatorPort);
  }

  // Another joiner on the far side, connected to the facilitator; nullptr on failure.
  RakNet::RakPeerInterface* Joiner() {
    RakNet::RakPeerInterface* peer = net.Add(8, 8, GAME_TIMEOUT_MS, "0.0.0.0");
    if (peer) peer->SetOnlyIntroducedConnects(true);
    return peer;
  }
  // A new system on the far side, connected to the facilitator; nullptr on failure.
  RakNet::RakPeerInterface* FarJoiner() {
    RakNet::RakPeerInterface* peer = nullptr;
    link->on_far_side([&] { peer = Joiner(); });
    if (peer && !ConnectToFacilitator(peer, DelayedLink::NEAR_IP, facilitatorPort)) return nullptr;
    return peer;
  }
  RakNet::NatPunchthroughClient& NewNat() {
    moreNats.push_back(std::make_unique<RakNet::NatPunchthroughClient>());
    return *moreNats.back();
  }
  bool ConnectToFacilitator(RakNet::RakPeerInterface* peer, const char* ip, unsigned short port) {
    peer->Connect(ip, port, nullptr, 0);
    return ConnectedToFacilitator(peer);
  }
  bool ConnectedToFacilitator(RakNet::RakPeerInterface* peer) {
    return net.RunUntil([&] { return peer->GetConnectionState(facilitator->GetMyGUID()) == RakNet::IS_CONNECTED; });
  }

  // A stranger's plan against this game, asking the facilitator for punches unless `asks` is
  // false.
  IntroducedStranger::Plan Stranger(const std::string& ip, IntroducedStranger::Does does, bool asks = true) const {
    IntroducedStranger::Plan plan;
    plan.ip = ip;
    plan.facilitator_port = asks ? facilitatorPort : 0;
    plan.game = game->GetMyGUID();
    plan.game_port = gamePort;
    plan.does = does;
    return plan;
  }

  // What a join may do between its steps, and how it reaches the facilitator and tries.
  struct JoinSteps {
    std::function<void()> afterAsking;    // the punch request has gone out
    std::function<void()> beforeConnect;  // the punch succeeded
    RakNet::SystemAddress facilitator;            // as the joiner reaches it; unset: the line's near side
    unsigned attempts = GAME_ATTEMPTS;
  };
  // The punch of a join, through the facilitator: how it ended (62-67, or 0 for nothing), and
  // on success (67) the punched address.
  unsigned char Punch(RakNet::RakPeerInterface* who, RakNet::NatPunchthroughClient& nat, const JoinSteps& steps,
                      RakNet::SystemAddress* punched) {
    const RakNet::SystemAddress facilitatorAddress = steps.facilitator == RakNet::SystemAddress()
                                                 ? RakNet::SystemAddress(DelayedLink::NEAR_IP, facilitatorPort)
                                                 : steps.facilitator;
    who->AttachPlugin(&nat);
    // Only this punch's result counts: a system may punch again and again.
    const size_t after = net.Inbox(who).size();
    if (!nat.OpenNAT(game->GetMyGUID(), facilitatorAddress)) return 0;
    if (steps.afterAsking) steps.afterAsking();
    unsigned char punch = 0;
    net.RunUntil([&] {
      const std::vector<RakNet::Packet*>& inbox = net.Inbox(who);
      for (size_t i = after; i < inbox.size(); ++i) {
        const unsigned char id = inbox[i]->length > 0 ? inbox[i]->data[0] : 0;
        if (id >= RakNet::ID_NAT_TARGET_NOT_CONNECTED && id <= RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED)
          return punch = id, *punched = inbox[i]->systemAddress, true;
      }
      return false;
    });
    return punch;
  }
  // One join as a game makes it: a punch through the facilitator, then one attempt at the
  // punched address. How it ended: the punch's failure (62-66), the attempt's outcome, or 0
  // for nothing.
  unsigned char Join(RakNet::RakPeerInterface* who, RakNet::NatPunchthroughClient& nat, const JoinSteps& steps) {
    RakNet::SystemAddress punched;
    const unsigned char punch = Punch(who, nat, steps, &punched);
    if (punch != RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED) return punch;
    if (steps.beforeConnect) steps.beforeConnect();
    const size_t after = net.Inbox(who).size();
    if (who->Connect(punched.ToString(false), punched.GetPort(), nullptr, 0, nullptr, 0, steps.attempts,
                     GAME_INTERVAL_MS) != RakNet::CONNECTION_ATTEMPT_STARTED)
      return 0;
    return net.AttemptOutcome(who, punched, after);
  }
  unsigned char Join(const JoinSteps& steps) { return Join(joiner, joinerNat, steps); }
  unsigned char Join() { return Join(joiner, joinerNat, JoinSteps()); }
};

// What two games send while they play, on every call that is due (call it on every pump): a
// shot's replay and the chat go reliably from the host 10 times a second; the player's aim
// goes 30 times a second unreliably, and its own reliable messages twice a second.
class PlayingTraffic {
 public:
  static constexpr unsigned char ID = RakNet::ID_USER_PACKET_ENUM + 7;
  PlayingTraffic(RakNet::RakPeerInterface* host, RakNet::RakPeerInterface* player)
      : host_(host), player_(player), hostGuid_(host->GetMyGUID()), playerGuid_(player->GetMyGUID()) {}
  void operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(33);
    if (player_) Send(player_, hostGuid_, RakNet::UNRELIABLE);
    if (host_ && ++tick_ % 3 == 0) Send(host_, playerGuid_, RakNet::RELIABLE_ORDERED);
    if (player_ && tick_ % 15 == 0) Send(player_, hostGuid_, RakNet::RELIABLE_ORDERED);
  }
  // One side's machine went off: only the other goes on sending.
  void Gone(RakNet::RakPeerInterface* who) {
    if (who == host_) host_ = nullptr;
    if (who == player_) player_ = nullptr;
  }

 private:
  static void Send(RakNet::RakPeerInterface* from, RakNet::RakNetGUID to, RakNet::PacketReliability how) {
    RakNet::BitStream bs;
    bs.Write((RakNet::MessageID)ID);
    bs.Write(uint32_t{0});
    from->Send(&bs, RakNet::HIGH_PRIORITY, how, 0, to, false);
  }
  RakNet::RakPeerInterface* host_;
  RakNet::RakPeerInterface* player_;
  RakNet::RakNetGUID hostGuid_, playerGuid_;
  std::chrono::steady_clock::time_point next_{};
  int tick_ = 0;
};

// A course file's worth of data in one reliable message, as the game sends a course.
inline constexpr size_t COURSE_BYTES = 500000;
inline constexpr unsigned char COURSE_ID = RakNet::ID_USER_PACKET_ENUM + 9;
inline void SendCourse(RakNet::RakPeerInterface* from, RakNet::RakNetGUID to) {
  RakNet::BitStream bs;
  bs.Write(static_cast<RakNet::MessageID>(COURSE_ID));
  std::vector<unsigned char> body(COURSE_BYTES, 0x5A);
  bs.WriteBits(body.data(), static_cast<RakNet::BitSize_t>(body.size() * 8));
  from->Send(&bs, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false);
}

// Why a connection was taken for lost, as a loss report (22) says, for failure messages.
inline std::string LostByName(const RakNet::Packet* lost) {
  if (!lost || lost->length < 2) return "no reason given";
  switch (lost->data[1]) {
    case RakNet::LOST_SILENT_FOR_ITS_TIMEOUT: return "silent for its time-out";
    case RakNet::LOST_PROBE_UNANSWERED: return "a probe went unanswered";
    case RakNet::LOST_TO_ITS_OWN_ENDPOINT: return "its own endpoint connected anew";
    case RakNet::LOST_AS_THE_OTHER_SIDE_SAID: return "the other side said it took us for lost, or ENet gave up";
    case RakNet::LOST_UNACKNOWLEDGED: return "a reliable send went unacknowledged too long";
  }
  return "an unknown reason";
}

// The first report at `at`, from index `after` on, that ends its connection with `with` (21 or
// 22), or nullptr.
inline RakNet::Packet* EndOf(PeerNet& net, RakNet::RakPeerInterface* at, RakNet::RakNetGUID with, size_t after = 0) {
  const std::vector<RakNet::Packet*>& inbox = net.Inbox(at);
  for (size_t i = after; i < inbox.size(); ++i)
    if (inbox[i]->guid == with &&
        (inbox[i]->data[0] == RakNet::ID_CONNECTION_LOST || inbox[i]->data[0] == RakNet::ID_DISCONNECTION_NOTIFICATION))
      return inbox[i];
  return nullptr;
}

// How a connection ended, by its end report (EndOf), for failure messages.
inline std::string HowItEnded(const RakNet::Packet* end) {
  if (!end) return "still connected";
  return end->data[0] == RakNet::ID_DISCONNECTION_NOTIFICATION ? "told goodbye (21)" : "lost (22): " + LostByName(end);
}

// Runs `lossy` with the line losing `rate` of its packets each way, and checks that it did:
// a case that ran on a clean line proves nothing of a lossy one.
inline void OnALossyLine(DelayedLink& link, double rate, const std::function<void()>& lossy) {
  const uint64_t carried = link.carried(), lost = link.lost();
  link.set_loss(rate);
  lossy();
  link.set_loss(0);
  const double all = static_cast<double>(link.carried() - carried + link.lost() - lost);
  ASSERT_GT(all, 500) << "the line carried next to nothing";
  EXPECT_NEAR(static_cast<double>(link.lost() - lost) / all, rate, 0.08) << "the line lost what it was set to";
}

// The game with a player (the joiner) joined and connected both ways; false when that could
// not be set up.
inline bool PlayerJoined(PunchedGame& g) {
  if (!g.link->ok() || !g.ready || g.Join() != RakNet::ID_CONNECTION_REQUEST_ACCEPTED) return false;
  return g.net.RunUntil([&] { return g.game->GetConnectionState(g.joiner->GetMyGUID()) == RakNet::IS_CONNECTED; });
}

// The player leaves the game while its line is out for longer than it resends its goodbye
// (3 s), so the game still holds its connection when the line comes back.
inline void LeftWithItsGoodbyeLost(PunchedGame& g) {
  g.link->set_blackout(PeerNet::PortOf(g.joiner), true);
  g.joiner->CloseConnection(RakNet::SystemAddress(DelayedLink::NEAR_IP, g.gamePort), true);
  g.net.RunFor(3500);
  g.link->set_blackout(0, false);
}

// Tests on the line run in a private network namespace of their own.
class OnTheLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!DelayedLink::EnterPrivateNetwork(&why)) GTEST_SKIP() << "needs a private network namespace (root): " << why;
  }
};
