// Teams and members: construction data between two systems' team managers, and the team-assigned message.
#include <gtest/gtest.h>

#include "bit_stream.h"
#include "team_manager.h"

using namespace RakNet;

namespace {

TEST(TeamManagerTest, MemberConstructionPutsTheCopyOnTheTeamsThisSystemKnows) {
  TeamManager here, there;
  TM_World* world = here.AddWorld(0);
  TM_World* remoteWorld = there.AddWorld(0);
  TM_Team red, blue, remoteRed;
  world->ReferenceTeam(&red, 10, false);
  world->ReferenceTeam(&blue, 11, false);
  remoteWorld->ReferenceTeam(&remoteRed, 10, false);  // the other system knows only the red team
  TM_TeamMember member;
  world->ReferenceTeamMember(&member, 20);
  // A member arrives on its teams through construction data; the sender's copy is put on both.
  BitStream onBoth;
  onBoth.Write((WorldId)0);
  onBoth.Write((NetworkID)20);
  onBoth.Write((uint16_t)2);
  onBoth.Write((NetworkID)10);
  onBoth.Write((NetworkID)11);
  ASSERT_TRUE(member.DeserializeConstruction(&here, &onBoth));
  EXPECT_EQ(member.GetCurrentTeamCount(), 2u);

  BitStream wire;
  member.SerializeConstruction(&wire);
  TM_TeamMember copy;
  ASSERT_TRUE(copy.DeserializeConstruction(&there, &wire));
  EXPECT_EQ(copy.GetTM_World(), remoteWorld);
  EXPECT_EQ(copy.GetNetworkID(), 20u);
  EXPECT_EQ(copy.GetCurrentTeam(), &remoteRed);
  EXPECT_EQ(copy.GetCurrentTeamCount(), 1u) << "the unknown blue team is skipped";
  EXPECT_EQ(remoteWorld->GetTeamMemberByNetworkID(20), &copy);

  BitStream team;
  red.SerializeConstruction(&team);
  TM_Team teamCopy;
  TeamManager third;
  EXPECT_FALSE(teamCopy.DeserializeConstruction(&third, &team)) << "no world 0 there";
  team.ResetReadPointer();
  ASSERT_TRUE(teamCopy.DeserializeConstruction(&there, &team));
  EXPECT_EQ(remoteWorld->GetTeamCount(), 2u);
}

TEST(TeamManagerTest, MembersAndTeamsLeaveEverythingWhenDestroyed) {
  TeamManager manager;
  TM_World* world = manager.AddWorld(0);
  auto* team = new TM_Team;
  world->ReferenceTeam(team, 1, false);
  auto* member = new TM_TeamMember;
  world->ReferenceTeamMember(member, 2);
  BitStream on;
  on.Write((WorldId)0);
  on.Write((NetworkID)2);
  on.Write((uint16_t)1);
  on.Write((NetworkID)1);
  ASSERT_TRUE(member->DeserializeConstruction(&manager, &on));
  EXPECT_EQ(team->GetTeamMembersCount(), 1u);
  delete team;
  EXPECT_EQ(member->GetCurrentTeam(), nullptr);
  EXPECT_EQ(world->GetTeamCount(), 0u);
  delete member;
  EXPECT_EQ(world->GetTeamMemberCount(), 0u);
}

TEST(TeamManagerTest, TeamAssignedNamesOnlyWhatThisSystemKnows) {
  TeamManager manager;
  TM_World* world = manager.AddWorld(0);
  TM_TeamMember member;
  world->ReferenceTeamMember(&member, 7);
  struct Case {
    WorldId world;
    NetworkID member;
    bool known;
  } cases[] = {{0, 7, true}, {0, 8, false}, {1, 7, false}};
  for (const Case& c : cases) {
    BitStream bs;
    TeamManager::EncodeTeamAssigned(&bs, c.world, c.member, 1);
    TM_World* w = nullptr;
    TM_TeamMember* m = nullptr;
    EXPECT_EQ(manager.DecodeTeamAssigned(&bs, &w, &m), c.known);
    EXPECT_EQ(m, c.known ? &member : nullptr);
    EXPECT_EQ(w, c.known ? world : nullptr);
  }
  BitStream cut;
  TeamManager::EncodeTeamAssigned(&cut, 0, 7, 1);
  BitStream shorter(cut.GetData(), cut.GetNumberOfBytesUsed() - 1, false);
  TM_World* w = world;
  TM_TeamMember* m = &member;
  EXPECT_FALSE(manager.DecodeTeamAssigned(&shorter, &w, &m));
  EXPECT_EQ(m, nullptr);
}

}  // namespace
