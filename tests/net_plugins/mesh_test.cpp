// The mesh on loopback: verified join of two and three systems, refusal, host hand-over, liars.
#include <gtest/gtest.h>

#include "bit_stream.h"
#include "fully_connected_mesh2.h"
#include "loopback_nodes.h"
#include "rak_string.h"

using namespace RakNet;
using nettest::Node;

namespace {

// A system of the session: its mesh plug-in and the program's answers to the join messages.
struct MeshNode : Node {
  // The Node base is built first, so peer already exists here; Attach hands ownership to plugins.
  FullyConnectedMesh2* mesh = Attach(new FullyConnectedMesh2);
  const char* refuseWith = nullptr;  // the host refuses joins with this reason
  bool reachMembers = true;          // a joiner connects to the members an 87 names
  std::vector<RakNetGUID> accepted;  // what 90 told this system
  bool thisAccepted = false;
  bool hostKnownAt90 = false;
  std::string rejectReason;
  std::vector<std::pair<RakNetGUID, RakNetGUID>> newHosts;  // (new host, old host) of each 82

  MeshNode() {
    // With this off, a plain connection never makes a member; only a verified join does, so each
    // test decides membership.
    mesh->SetAutoparticipateConnections(false);
    onPacket = [this](Packet* p) {
      switch (p->data[0]) {
        // The joiner gets the members it must reach and connects to each by port on loopback. With
        // reachMembers false it connects to none, so its join cannot finish.
        case ID_FCM2_VERIFIED_JOIN_START: {
          DataStructures::List<SystemAddress> addresses;
          DataStructures::List<RakNetGUID> guids;
          mesh->GetVerifiedJoinRequiredProcessingList(p->guid, addresses, guids);
          for (unsigned i = 0; i < addresses.Size() && reachMembers; ++i)
            peer->Connect("127.0.0.1", addresses[i].GetPort(), nullptr, 0);
          break;
        }
        // The program answers each capable report. A refusal carries its reason as a RakString,
        // which the joiner reads back under ID_FCM2_VERIFIED_JOIN_REJECTED.
        case ID_FCM2_VERIFIED_JOIN_CAPABLE:
          if (refuseWith) {
            BitStream reason;
            reason.Write(RakString(refuseWith));
            mesh->RespondOnVerifiedJoinCapable(p, false, &reason);
          } else {
            mesh->RespondOnVerifiedJoinCapable(p, true, nullptr);
          }
          break;
        // The list is appended across acceptances, so a member that hears of two joiners holds
        // both. hostKnownAt90 keeps whether a host was already known when this message was
        // handled.
        case ID_FCM2_VERIFIED_JOIN_ACCEPTED: {
          DataStructures::List<RakNetGUID> list;
          BitStream extra;
          bool me = false;
          mesh->GetVerifiedJoinAcceptedAdditionalData(p, &me, list, &extra);
          thisAccepted = thisAccepted || me;
          for (RakNetGUID g : list) accepted.push_back(g);
          hostKnownAt90 = mesh->GetConnectedHost() != UNASSIGNED_RAKNET_GUID;
          break;
        }
        case ID_FCM2_VERIFIED_JOIN_REJECTED: {
          BitStream extra;
          mesh->GetVerifiedJoinRejectedAdditionalData(p, &extra);
          RakString reason;
          if (extra.Read(reason)) rejectReason = reason.C_String();
          break;
        }
        // Skips the id byte and reads the old host's GUID. The packet's own guid is taken as the
        // new host, and it is the system's own GUID when it becomes host itself.
        case ID_FCM2_NEW_HOST: {
          BitStream in(p->data, p->length, false);
          in.IgnoreBytes(1);
          RakNetGUID old;
          in.Read(old);
          newHosts.push_back({p->guid, old});
          break;
        }
      }
    };
  }
  // Copied in the plug-in's order; the tests compare against ordered vectors, and the list never
  // includes the system itself.
  std::vector<RakNetGUID> Participants() const {
    DataStructures::List<RakNetGUID> list;
    mesh->GetParticipantList(list);
    return std::vector<RakNetGUID>(list.begin(), list.end());
  }
};

// Host a and joiner b: b connects, a starts the verified join.
bool Join(MeshNode& host, MeshNode& joiner, std::vector<Node*> all) {
  // Others are pumped as well so they keep answering. This returns true on either answer, so a
  // refused join also counts as finished.
  if (!nettest::Connect(joiner, host, all)) return false;
  host.mesh->StartVerifiedJoin(joiner.Guid());
  return nettest::PumpUntil(all, [&] { return joiner.Count(ID_FCM2_VERIFIED_JOIN_ACCEPTED) + joiner.Count(ID_FCM2_VERIFIED_JOIN_REJECTED) > 0; });
}

TEST(MeshTest, TwoSystemsFormAMeshWhoseFirstHostIsTheAcceptingSystem) {
  MeshNode a, b;
  std::vector<Node*> all{&a, &b};
  EXPECT_FALSE(a.mesh->IsHostSystem()) << "a system alone has no host";
  EXPECT_EQ(a.mesh->GetConnectedHost(), UNASSIGNED_RAKNET_GUID);

  ASSERT_TRUE(Join(a, b, all));
  // Each side must hear of the first host before the checks. The next 100 ms of pumping give any
  // duplicate report time to arrive.
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.newHosts.size() == 1 && b.newHosts.size() == 1; }));
  nettest::PumpFor(all, 100);

  // The joiner was accepted and learnt no other member; the host heard of the joiner.
  EXPECT_TRUE(b.thisAccepted);
  EXPECT_TRUE(b.accepted.empty());
  EXPECT_FALSE(a.thisAccepted);
  EXPECT_EQ(a.accepted, std::vector<RakNetGUID>{b.Guid()});
  // The first host is reported once everywhere, after the 90 (no host yet when it arrived), with no old host.
  for (MeshNode* n : {&a, &b}) {
    ASSERT_EQ(n->newHosts.size(), 1u);
    EXPECT_EQ(n->newHosts[0].first, a.Guid());
    EXPECT_EQ(n->newHosts[0].second, UNASSIGNED_RAKNET_GUID);
    // These are the first positions of the acceptance and of the host change in arrival order, or
    // -1 if none was seen.
    int at90 = -1, at82 = -1;
    for (size_t i = 0; i < n->seen.size(); ++i) {
      if (n->seen[i].data[0] == ID_FCM2_VERIFIED_JOIN_ACCEPTED && at90 < 0) at90 = (int)i;
      if (n->seen[i].data[0] == ID_FCM2_NEW_HOST && at82 < 0) at82 = (int)i;
    }
    EXPECT_LT(at90, at82);
    EXPECT_FALSE(n->hostKnownAt90);
  }
  EXPECT_TRUE(a.mesh->IsHostSystem());
  EXPECT_FALSE(b.mesh->IsHostSystem());
  EXPECT_EQ(b.mesh->GetConnectedHost(), a.Guid());
  EXPECT_EQ(a.Participants(), std::vector<RakNetGUID>{b.Guid()});
  EXPECT_EQ(b.Participants(), std::vector<RakNetGUID>{a.Guid()});
}

TEST(MeshTest, ThirdSystemConnectsToEveryMemberBeforeTheHostAccepts) {
  MeshNode a, b, c;
  std::vector<Node*> all{&a, &b, &c};
  ASSERT_TRUE(Join(a, b, all));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.newHosts.size() == 1; }));

  // c reaches only the host itself; it must make the link to b on its own from the join start.
  ASSERT_TRUE(nettest::Connect(c, a, all));
  a.mesh->StartVerifiedJoin(c.Guid());
  // c must reach b first: its 87 names b (never the host it reached already).
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.Count(ID_FCM2_VERIFIED_JOIN_START) == 1; }));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.Count(ID_FCM2_VERIFIED_JOIN_ACCEPTED) == 1; }));
  // Checked at the moment of acceptance: the host must not accept before c holds a link to b.
  EXPECT_EQ(c.peer->GetConnectionState(b.Guid()), IS_CONNECTED) << "accepted before reaching every member";
  // b hears of c through its own ID_FCM2_VERIFIED_JOIN_ACCEPTED, which carries c in its list.
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.newHosts.size() == 1 && b.accepted.size() == 1; }));
  nettest::PumpFor(all, 100);

  EXPECT_TRUE(c.thisAccepted);
  EXPECT_EQ(b.accepted, std::vector<RakNetGUID>{c.Guid()});
  EXPECT_EQ(c.newHosts[0].first, a.Guid());
  EXPECT_EQ(a.newHosts.size(), 1u) << "a join does not change the host";
  EXPECT_EQ(b.newHosts.size(), 1u);
  for (MeshNode* n : {&a, &b, &c}) EXPECT_EQ(n->mesh->GetConnectedHost(), a.Guid());
  // Lists come in the order the systems joined and leave out the asking system.
  EXPECT_EQ(c.Participants(), (std::vector<RakNetGUID>{a.Guid(), b.Guid()}));
  EXPECT_EQ(b.Participants(), (std::vector<RakNetGUID>{a.Guid(), c.Guid()}));
}

TEST(MeshTest, RefusedJoinCarriesTheReasonAndLeavesTheHostAlone) {
  MeshNode a, b;
  std::vector<Node*> all{&a, &b};
  a.refuseWith = "Game is locked";
  // Join still returns true here because a rejection also ends its wait.
  ASSERT_TRUE(Join(a, b, all));
  nettest::PumpFor(all, 100);
  EXPECT_EQ(b.Count(ID_FCM2_VERIFIED_JOIN_REJECTED), 1);
  EXPECT_EQ(b.rejectReason, "Game is locked");
  EXPECT_EQ(b.Count(ID_FCM2_VERIFIED_JOIN_ACCEPTED), 0);
  // A refusal leaves no participant on either side and reports no host anywhere.
  EXPECT_EQ(a.mesh->GetParticipantCount(), 0u);
  EXPECT_EQ(b.mesh->GetParticipantCount(), 0u);
  EXPECT_TRUE(a.newHosts.empty());
  EXPECT_TRUE(b.newHosts.empty());
}

TEST(MeshTest, HostThatLeavesHandsTheRoleToTheNextOldest) {
  MeshNode a, b, c;
  std::vector<Node*> all{&a, &b, &c};
  ASSERT_TRUE(Join(a, b, all));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.newHosts.size() == 1; }));
  ASSERT_TRUE(nettest::Connect(c, a, all));
  a.mesh->StartVerifiedJoin(c.Guid());
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.newHosts.size() == 1; }));

  // The 100 ms lets a send its notices before going down. From here only b and c are pumped,
  // because a's peer is shut down.
  a.peer->Shutdown(100);
  std::vector<Node*> rest{&b, &c};
  ASSERT_TRUE(nettest::PumpUntil(rest, [&] { return b.newHosts.size() == 2 && c.newHosts.size() == 2; }));
  for (MeshNode* n : {&b, &c}) {
    EXPECT_EQ(n->newHosts[1].first, b.Guid()) << "b joined before c";
    EXPECT_EQ(n->newHosts[1].second, a.Guid()) << "82 names the old host";
  }
  EXPECT_TRUE(b.mesh->IsHostSystem());
  EXPECT_EQ(c.mesh->GetConnectedHost(), b.Guid());

  // The last one left keeps the mesh to itself and becomes its host.
  b.peer->CloseConnection(c.Guid(), true);
  // c is left alone and reports itself as host, naming b as the old one.
  ASSERT_TRUE(nettest::PumpUntil(rest, [&] { return c.newHosts.size() == 3; }));
  EXPECT_EQ(c.newHosts[2].first, c.Guid());
  EXPECT_EQ(c.newHosts[2].second, b.Guid());
}

TEST(MeshTest, VerifiedJoinMessagesOutOfTurnAreDropped) {
  MeshNode a, b;
  std::vector<Node*> all{&a, &b};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  // All forged messages use RELIABLE_ORDERED on channel 0, so they arrive in sending order and the
  // closing marker comes after the rest.
  auto send = [&](Node& from, Node& to, std::vector<unsigned char> bytes) {
    from.peer->Send((const char*)bytes.data(), (int)bytes.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, to.Guid(), false);
  };
  // A capable report nobody asked for, an acceptance and a refusal for a join never made, a forged
  // host change, and a join start too short to read.
  BitStream accept;
  // A forged acceptance addressed to the joiner, naming b at rank 0, though no join was ever
  // started.
  FCM2Acceptance forged;
  forged.toJoiner = true;
  forged.joinerRank = 1;
  forged.members.push_back({b.Guid(), 0});
  FCM2Wire::WriteAcceptance(accept, forged);
  send(b, a, {ID_FCM2_VERIFIED_JOIN_CAPABLE});
  send(b, a, std::vector<unsigned char>(accept.GetData(), accept.GetData() + accept.GetNumberOfBytesUsed()));
  send(b, a, {ID_FCM2_VERIFIED_JOIN_REJECTED, 0, 0, 0, 0});
  send(b, a, {ID_FCM2_NEW_HOST, 1, 2, 3, 4, 5, 6, 7, 8});
  send(b, a, {ID_FCM2_VERIFIED_JOIN_START, 0xff});
  send(b, a, {ID_USER_PACKET_ENUM});  // a marker: everything before it was handled
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_USER_PACKET_ENUM) == 1; }));
  nettest::PumpFor(all, 50);
  // A count of zero means the plug-in stopped the message before it reached the program.
  for (unsigned char id : {ID_FCM2_VERIFIED_JOIN_CAPABLE, ID_FCM2_VERIFIED_JOIN_ACCEPTED, ID_FCM2_VERIFIED_JOIN_REJECTED,
                           ID_FCM2_NEW_HOST, ID_FCM2_VERIFIED_JOIN_START})
    EXPECT_EQ(a.Count(id), 0) << int(id);
  EXPECT_EQ(a.mesh->GetParticipantCount(), 0u);
  EXPECT_FALSE(a.mesh->IsHostSystem());
  // An answer for a system that never reported itself capable does nothing either.
  Packet fake;
  fake.guid = b.Guid();
  a.mesh->RespondOnVerifiedJoinCapable(&fake, true, nullptr);
  nettest::PumpFor(all, 100);
  EXPECT_EQ(b.Count(ID_FCM2_VERIFIED_JOIN_ACCEPTED), 0);
  EXPECT_EQ(a.mesh->GetParticipantCount(), 0u);
}

TEST(MeshTest, ClearForgetsTheMeshWithoutANewHost) {
  MeshNode a, b;
  std::vector<Node*> all{&a, &b};
  ASSERT_TRUE(Join(a, b, all));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.newHosts.size() == 1; }));
  // Clear only forgets this side's state. The host count stays at one, so no ID_FCM2_NEW_HOST
  // follows it.
  b.mesh->Clear();
  nettest::PumpFor(all, 50);
  EXPECT_EQ(b.mesh->GetParticipantCount(), 0u);
  EXPECT_EQ(b.mesh->GetConnectedHost(), UNASSIGNED_RAKNET_GUID);
  EXPECT_EQ(b.newHosts.size(), 1u);
}

// Uses the same reliability and channel as the test's other sends, so order against earlier
// messages holds.
void SendBytes(Node& from, Node& to, const BitStream& bs) {
  from.peer->Send((const char*)bs.GetData(), (int)bs.GetNumberOfBytesUsed(), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                  to.Guid(), false);
}

// A marker after everything sent so far: once it arrives, the rest was handled.
bool Settle(Node& from, Node& to, std::vector<Node*> all) {
  BitStream marker;
  marker.Write((MessageID)ID_USER_PACKET_ENUM);
  // Counting from before keeps the wait correct when several markers are sent over one test.
  int before = to.Count(ID_USER_PACKET_ENUM);
  SendBytes(from, to, marker);
  return nettest::PumpUntil(all, [&] { return to.Count(ID_USER_PACKET_ENUM) > before; });
}

TEST(MeshTest, ALockedHostRefusesAtOnceAndOnlyTheSystemThatAskedTakesIt) {
  MeshNode a, b;
  std::vector<Node*> all{&a, &b};
  ASSERT_TRUE(nettest::Connect(b, a, all));
  BitStream reason;
  reason.Write(RakString("Game is locked"));
  // b never asked a: the refusal is nothing to it.
  a.mesh->RejectVerifiedJoinAtOnce(b.Guid(), &reason);
  ASSERT_TRUE(Settle(a, b, all));
  EXPECT_EQ(b.Count(ID_FCM2_VERIFIED_JOIN_REJECTED), 0);

  // b only starts waiting for an answer; it sends no ID_FCM2_VERIFIED_JOIN_CAPABLE until a join
  // start arrives.
  b.mesh->ExpectVerifiedJoinAnswer(a.Guid());
  nettest::PumpFor(all, 50);
  EXPECT_EQ(a.Count(ID_FCM2_VERIFIED_JOIN_CAPABLE), 0) << "no 88 before an 87";
  // Now b expects an answer, so the refusal reaches it at once without any member list.
  a.mesh->RejectVerifiedJoinAtOnce(b.Guid(), &reason);
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.Count(ID_FCM2_VERIFIED_JOIN_REJECTED) == 1; }));
  EXPECT_EQ(b.rejectReason, "Game is locked");
  EXPECT_EQ(b.Count(ID_FCM2_VERIFIED_JOIN_START), 0) << "no member list";
  EXPECT_EQ(a.mesh->GetParticipantCount(), 0u);
  EXPECT_EQ(b.mesh->GetParticipantCount(), 0u);
}

TEST(MeshTest, AnAcceptanceAddsSystemsButNeverChangesASettledRank) {
  MeshNode a, b, c;
  std::vector<Node*> all{&a, &b, &c};
  ASSERT_TRUE(Join(a, b, all));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.newHosts.size() == 1; }));
  ASSERT_TRUE(nettest::Connect(c, a, all));
  a.mesh->StartVerifiedJoin(c.Guid());
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.newHosts.size() == 1; }));
  ASSERT_EQ(c.mesh->GetConnectedHost(), a.Guid());

  // Member b tells c that it and c itself are older than everyone.
  FCM2Acceptance forged;
  forged.members.push_back({b.Guid(), 0});
  forged.members.push_back({c.Guid(), 0});
  forged.members.push_back({a.Guid(), 99});
  BitStream message;
  FCM2Wire::WriteAcceptance(message, forged);
  SendBytes(b, c, message);
  // The marker shows the forged acceptance was handled. The further 50 ms catch any host change it
  // might cause.
  ASSERT_TRUE(Settle(b, c, all));
  nettest::PumpFor(all, 50);
  EXPECT_EQ(c.mesh->GetConnectedHost(), a.Guid());
  EXPECT_FALSE(c.mesh->IsHostSystem());
  EXPECT_EQ(c.Participants(), (std::vector<RakNetGUID>{a.Guid(), b.Guid()}));
  EXPECT_EQ(c.newHosts.size(), 1u);
}

TEST(MeshTest, AnAbandonedJoinTellsTheHostOnlyAfterItsJoinStart) {
  MeshNode a, b, c;
  std::vector<Node*> all{&a, &b, &c};
  ASSERT_TRUE(Join(a, b, all));
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return b.newHosts.size() == 1; }));
  // c's join start will name b, whom c will never reach.
  c.reachMembers = false;  // c cannot reach b
  ASSERT_TRUE(nettest::Connect(c, a, all));
  // Asked but not started: giving up sends nothing.
  c.mesh->ExpectVerifiedJoinAnswer(a.Guid());
  c.mesh->AbandonVerifiedJoin(a.Guid());
  ASSERT_TRUE(Settle(c, a, all));
  EXPECT_EQ(a.Count(ID_FCM2_VERIFIED_JOIN_FAILED), 0);

  a.mesh->StartVerifiedJoin(c.Guid());
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return c.Count(ID_FCM2_VERIFIED_JOIN_START) == 1; }));
  // Now after a join start, abandoning sends ID_FCM2_VERIFIED_JOIN_FAILED to the host.
  c.mesh->AbandonVerifiedJoin(a.Guid());
  ASSERT_TRUE(nettest::PumpUntil(all, [&] { return a.Count(ID_FCM2_VERIFIED_JOIN_FAILED) == 1; }));
  // Nothing of the join is left on either side.
  EXPECT_EQ(a.Count(ID_FCM2_VERIFIED_JOIN_CAPABLE, c.Guid()), 0);
  // a keeps only b; c never became a participant.
  EXPECT_EQ(a.mesh->GetParticipantCount(), 1u);
  EXPECT_EQ(c.mesh->GetParticipantCount(), 0u);
}

}  // namespace
