// The probe's own rules: its window counts from the probe's start, not from the connection's
// last word; its pings go out one after another across the whole window; it ends as soon as
// its connection answers, so that a later one can start; only a datagram of the connection's
// own endpoint answers it; and a connection it (or its time-out, or its own endpoint's return)
// takes for lost is off every list of connections and told to each plug-in once. The player
// sits on the far side of the 50 ms line; the game is introduced a second system on the
// player's address directly, as its punch client does when a punch comes in, so that each
// probe starts when the test says.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "delayed_link.h"
#include "peer_net.h"
#include "punched_game.h"

using namespace RakNet;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

class ProbeRules : public OnTheLine {};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
milliseconds Ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d); }

// A second system on the player's address (another port) is introduced to the game, as a
// punch would introduce it: the game asks the player's connection whether it is still there.
void IntroduceANeighbour(PunchedGame& g) {
  const uint16_t playerPort = PeerNet::PortOf(g.joiner);
  g.game->IntroduceEndpoint(SystemAddress(DelayedLink::FAR_IP, static_cast<unsigned short>(playerPort + 1)), 10000);
}

// How long the game asks the player before it gives up: four 500 ms ping intervals and two
// round trips, as the game measures them now.
milliseconds ProbeWindow(PunchedGame& g) {
  return milliseconds(4 * 500 + 2 * g.game->GetAveragePing(g.joiner->GetMyGUID()));
}

}  // namespace

// The player's datagrams to the game are lost (the game's still reach it) for a while before
// the game asks and into the probe; then its line is back. It answers, and it stays, even when
// its line comes back only 400 ms before the window ends: a probe that counted its window from
// the player's last word would drop it as soon as it asked. (Whether the probe keeps asking
// is held below: here the player's own resends may answer in time as well.)
TEST_F(ProbeRules, AQuietPlayerIsAskedAndStays) {
  struct Case {
    const char* what;
    milliseconds quietBefore;  // its line out before the game asks
    milliseconds backAfter;    // its line back this long into the probe...
    bool beforeTheEnd;         // ...or this long before the window ends
  };
  const Case cases[] = {
      {"quiet 3 s, back 1 s into the probe", milliseconds(3000), milliseconds(1000), false},
      {"quiet 1.5 s, back 400 ms before the window ends", milliseconds(1500), milliseconds(400), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PunchedGame g;
    ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
    const RakNetGUID player = g.joiner->GetMyGUID(), host = g.game->GetMyGUID();
    g.net.RunFor(1000);  // the round trip is measured
    const milliseconds window = ProbeWindow(g);
    g.link->set_blackout(PeerNet::PortOf(g.joiner), false);
    g.net.RunFor(static_cast<int>(c.quietBefore.count()));
    const Clock::time_point asked = Clock::now();
    IntroduceANeighbour(g);
    const milliseconds back = c.beforeTheEnd ? window - c.backAfter : c.backAfter;
    g.net.RunUntil([&] { return Clock::now() - asked >= back; }, static_cast<int>(back.count()) + 1000);
    g.link->set_blackout(0, false);
    g.net.RunFor(static_cast<int>((window - back).count()) + 1500);
    EXPECT_EQ(EndOf(g.net, g.game, player), nullptr)
        << "the game: " << HowItEnded(EndOf(g.net, g.game, player)) << "; its window " << window.count() << " ms";
    EXPECT_EQ(EndOf(g.net, g.joiner, host), nullptr) << "the player: " << HowItEnded(EndOf(g.net, g.joiner, host));
    EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED);
  }
}

// The player cannot be heard (its datagrams to the game are lost; the game's reach it). The
// game asks it over the whole window, a ping every 100 ms in a datagram of its own, not once
// at the start and then only ENet's resends, which back off to a second and more: so a player
// whose line comes back at any time in the window has a question to answer within a round
// trip. Only when the whole window, counted from the probe's start, has passed unanswered is
// the player taken for lost, and the report says the probe went unanswered.
TEST_F(ProbeRules, AnUnansweredProbeAsksThroughItsWholeWindow) {
  PunchedGame g;
  ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
  const RakNetGUID player = g.joiner->GetMyGUID();
  const uint16_t playerPort = PeerNet::PortOf(g.joiner);
  g.net.RunFor(1000);
  const milliseconds window = ProbeWindow(g);
  g.link->watch(playerPort, g.gamePort);
  g.link->set_blackout(playerPort, false);
  g.net.RunFor(1000);  // quiet for a while before it is asked: the window must not count from then

  // The game's datagrams that reached the player, by half second of the probe.
  std::vector<uint64_t> perHalfSecond(static_cast<size_t>(window.count() / 500), 0);
  uint64_t seen = g.link->watched().to_far;
  const Clock::time_point asked = Clock::now();
  g.net.EachPump([&] {
    const uint64_t now = g.link->watched().to_far;
    const size_t half = static_cast<size_t>(Ms(Clock::now() - asked).count() / 500);
    if (half < perHalfSecond.size()) perHalfSecond[half] += now - seen;
    seen = now;
  });
  IntroduceANeighbour(g);
  ASSERT_TRUE(
      g.net.RunUntil([&] { return EndOf(g.net, g.game, player) != nullptr; }, static_cast<int>(window.count()) + 5000))
      << "the game never gave the player up";
  const milliseconds took = Ms(Clock::now() - asked);
  g.net.EachPump(nullptr);
  Packet* end = EndOf(g.net, g.game, player);
  EXPECT_EQ(end->data[0], ID_CONNECTION_LOST) << HowItEnded(end);
  EXPECT_EQ(LostByName(end), "a probe went unanswered");
  EXPECT_GE(took.count(), window.count() - 50) << "given up before its window (" << window.count() << " ms) had passed";
  EXPECT_LE(took.count(), window.count() + 600) << "given up long after its window (" << window.count() << " ms)";
  for (size_t half = 0; half < perHalfSecond.size(); ++half)
    EXPECT_GE(perHalfSecond[half], 3u) << "the game's datagrams that reached the player from " << half * 500
                                       << " ms to " << (half + 1) * 500 << " ms into the probe";
}

namespace {

// A stranger on another address (the near side's loopback) sends datagrams as ENet would
// send them on the player's connection: the game's slot number for the player in the header,
// under each of the four sessions, a ping inside. ENet drops them (wrong endpoint); nothing of
// them may count as the player's word.
class SlotForger {
 public:
  SlotForger(uint16_t gamePort, unsigned slot) : slot_(slot) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(gamePort);
    inet_pton(AF_INET, "127.0.0.1", &to_.sin_addr);
  }
  ~SlotForger() {
    if (socket_ >= 0) close(socket_);
  }
  SlotForger(const SlotForger&) = delete;
  SlotForger& operator=(const SlotForger&) = delete;
  bool ok() const { return socket_ >= 0; }
  // Sends one datagram per session every 20 ms; call it on every pump.
  void operator()() {
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + milliseconds(20);
    for (unsigned session = 0; session < 4; ++session) {
      const unsigned header =
          slot_ | session << ENET_PROTOCOL_HEADER_SESSION_SHIFT | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
      const uint16_t sentTime = static_cast<uint16_t>(enet_time_get());
      const unsigned char datagram[] = {static_cast<unsigned char>(header >> 8),
                                        static_cast<unsigned char>(header),
                                        static_cast<unsigned char>(sentTime >> 8),
                                        static_cast<unsigned char>(sentTime),
                                        ENET_PROTOCOL_COMMAND_PING | unsigned{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE},
                                        0xFF,
                                        static_cast<unsigned char>(sequence_ >> 8),
                                        static_cast<unsigned char>(sequence_)};
      ++sequence_;
      sendto(socket_, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
  }

 private:
  int socket_ = -1;
  sockaddr_in to_{};
  unsigned slot_;
  uint16_t sequence_ = 1;
  Clock::time_point next_{};
};

// The game's slot number for a connected system, as its connection report gave it.
bool SlotOf(PunchedGame& g, RakNetGUID guid, unsigned* slot) {
  for (Packet* p : g.net.Inbox(g.game))
    if (p->data[0] == ID_NEW_INCOMING_CONNECTION && p->guid == guid) return *slot = p->systemAddress.systemIndex, true;
  return false;
}

}  // namespace

// The player's game goes without a goodbye; it comes back from a new socket on the same
// address (a restarted game), and must get in within seconds, long before the game's 30 s
// time-out: its connect makes the game ask the old connection, which answers nothing. Before
// it went, the player had answered an earlier probe (which must have ended then, or the new
// one never starts); or, while it is gone, a stranger on another address sends datagrams that
// carry its slot's number (which must not count as the player's word).
TEST_F(ProbeRules, AGonePlayerIsReplacedByItsReturn) {
  struct Case {
    const char* what;
    std::function<void(PunchedGame&)> before;  // while the player is there
    bool forged;                               // a stranger forges its datagrams while it is gone
  };
  const Case cases[] = {
      {"it had answered an earlier probe",
       [](PunchedGame& g) {
         const RakNetGUID player = g.joiner->GetMyGUID();
         const milliseconds window = ProbeWindow(g);
         IntroduceANeighbour(g);
         g.net.RunFor(static_cast<int>(window.count()) + 1000);
         EXPECT_EQ(g.game->GetConnectionState(player), IS_CONNECTED) << "it answered the first probe";
       },
       false},
      {"a stranger sends datagrams with its slot's number", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PunchedGame g;
    ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
    const RakNetGUID gone = g.joiner->GetMyGUID();
    unsigned slot = 0;
    ASSERT_TRUE(SlotOf(g, gone, &slot));
    g.net.RunFor(500);
    if (c.before) c.before(g);

    g.link->set_cut(true);  // its goodbye is lost
    g.net.Remove(g.joiner);
    g.joiner = nullptr;
    const Clock::time_point left = Clock::now();
    g.net.RunFor(200);
    g.link->set_cut(false);
    SlotForger forger(g.gamePort, slot);
    if (c.forged) {
      ASSERT_TRUE(forger.ok());
      g.net.EachPump([&] { forger(); });
    }

    RakPeerInterface* back = g.FarJoiner();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PeerNet::Named(g.Join(back, g.NewNat(), {})), PeerNet::Named(ID_CONNECTION_REQUEST_ACCEPTED))
        << "its return got in on its one attempt";
    EXPECT_TRUE(g.net.RunUntil([&] { return g.game->GetConnectionState(back->GetMyGUID()) == IS_CONNECTED; }, 5000));
    EXPECT_LT(Clock::now() - left, std::chrono::seconds(10))
        << "in after " << Seconds(Clock::now() - left) << " s: well before the game's 30 s time-out";
    g.net.EachPump(nullptr);
    Packet* end = EndOf(g.net, g.game, gone);
    ASSERT_NE(end, nullptr) << "the old connection was taken for lost";
    EXPECT_EQ(LostByName(end), "a probe went unanswered") << HowItEnded(end);
  }
}

namespace {

// Hears of one system's closed connections, and looks, as it hears, where the peer still
// shows that system.
struct ClosedWatch : PluginInterface2 {
  RakNetGUID guid;
  int heard = 0, heardLost = 0;
  std::string shownWhenHeard;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID closed, PI2_LostConnectionReason why) override {
    if (closed != guid) return;
    ++heard;
    heardLost += why == LCR_CONNECTION_LOST;
    shownWhenHeard += Shown(GetRakPeerInterface(), guid, address);
  }
  // Where the peer shows this system (its GUID, or its address) as connected; empty when
  // nowhere.
  static std::string Shown(RakPeerInterface* peer, RakNetGUID guid, const SystemAddress& at) {
    std::string where;
    SystemAddress listed[16];
    unsigned short count = 16;
    peer->GetConnectionList(listed, &count);
    for (unsigned short i = 0; i < count; ++i)
      if (listed[i] == at) where += " in GetConnectionList";
    DataStructures::List<SystemAddress> addresses;
    DataStructures::List<RakNetGUID> guids;
    peer->GetSystemList(addresses, guids);
    for (unsigned i = 0; i < guids.Size(); ++i)
      if (guids[i] == guid) where += " in GetSystemList";
    const SystemAddress address = peer->GetSystemAddressFromGuid(guid);
    if (address != UNASSIGNED_SYSTEM_ADDRESS) where += " by GetSystemAddressFromGuid";
    for (unsigned i = 0; i < peer->NumberOfConnections(); ++i)
      if (peer->GetGUIDFromIndex(i) == guid) where += " by GetGUIDFromIndex";
    if (peer->GetConnectionState(guid) == IS_CONNECTED) where += " as IS_CONNECTED";
    return where;
  }
};

}  // namespace

// However a connection is taken for lost (a probe unanswered, silent for its time-out, its own
// endpoint connecting anew), it is off the connected list by the time anyone hears of it: the
// plug-ins hear of it exactly once, as a lost connection, and neither they nor the user then
// find it among the connections (a room would keep a member who is gone).
TEST_F(ProbeRules, AConnectionTakenForLostIsGoneFromEveryList) {
  struct Case {
    const char* what;
    std::function<void(PunchedGame&)> lose;  // starts what takes the player for lost
    const char* why;                         // as the loss report says
  };
  const Case cases[] = {
      {"a probe unanswered",
       [](PunchedGame& g) {
         g.link->set_blackout(PeerNet::PortOf(g.joiner), false);
         g.net.RunFor(300);  // what it sent before is off the line: nothing answers the probe
         IntroduceANeighbour(g);
       },
       "a probe went unanswered"},
      {"silent for its time-out",
       [](PunchedGame& g) {
         g.game->SetTimeoutTime(2000, SystemAddress(DelayedLink::FAR_IP, PeerNet::PortOf(g.joiner)));
         g.link->set_blackout(PeerNet::PortOf(g.joiner), true);
       },
       "silent for its time-out"},
      {"its own endpoint connected anew",
       [](PunchedGame& g) {
         // It leaves and its goodbye is lost; then it joins again from the same socket.
         g.link->set_blackout(PeerNet::PortOf(g.joiner), true);
         g.joiner->CloseConnection(SystemAddress(DelayedLink::NEAR_IP, g.gamePort), true);
         g.net.RunFor(3500);
         g.link->set_blackout(0, false);
         EXPECT_EQ(g.Join(), ID_CONNECTION_REQUEST_ACCEPTED);
       },
       "its own endpoint connected anew"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PunchedGame g;
    ASSERT_TRUE(PlayerJoined(g)) << g.link->error();
    const RakNetGUID player = g.joiner->GetMyGUID();
    const SystemAddress playerAt(DelayedLink::FAR_IP, PeerNet::PortOf(g.joiner));
    ClosedWatch watch;
    watch.guid = player;
    g.game->AttachPlugin(&watch);
    g.net.RunFor(500);
    // What the user finds on the pump that hands it the loss.
    std::string shownWhenReported = "(no report)";
    g.net.EachPump([&] {
      if (shownWhenReported == "(no report)" && EndOf(g.net, g.game, player))
        shownWhenReported = ClosedWatch::Shown(g.game, player, playerAt);
    });
    c.lose(g);
    EXPECT_TRUE(g.net.RunUntil([&] { return EndOf(g.net, g.game, player) != nullptr; }, 10000));
    g.net.RunFor(200);
    g.net.EachPump(nullptr);
    Packet* end = EndOf(g.net, g.game, player);
    ASSERT_NE(end, nullptr) << "the player was never taken for lost";
    EXPECT_EQ(LostByName(end), c.why) << HowItEnded(end);
    EXPECT_EQ(watch.heard, 1) << "the plug-in heard of the loss once";
    EXPECT_EQ(watch.heardLost, 1) << "as a lost connection";
    EXPECT_EQ(watch.shownWhenHeard, "") << "the plug-in still found it";
    EXPECT_EQ(shownWhenReported, "") << "the user still found it when the loss was reported";
    int reports = 0;
    for (Packet* p : g.net.Inbox(g.game)) reports += p->guid == player && p->data[0] == ID_CONNECTION_LOST;
    EXPECT_EQ(reports, 1);
    g.game->DetachPlugin(&watch);
  }
}
