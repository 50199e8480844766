// BitStream: the exact bytes of each message shape, and reads that fail cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bit_stream.h"
#include "rak_string.h"

using RakNet::BitStream;
using RakNet::RakString;

namespace {
std::vector<unsigned char> Bytes(const BitStream& bs) {
  return std::vector<unsigned char>(bs.GetData(), bs.GetData() + bs.GetNumberOfBytesUsed());
}
}  // namespace

// Each peer message shape, as written field by field, and its exact bytes and bit count.
TEST(BitStreamEncoding, MessageShapesHaveTheseBytes) {
  struct Case {
    const char* shape;
    std::function<void(BitStream&)> write;
    unsigned bits;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases = {
      {"text", [](BitStream& b) { b.Write(RakString("hi")); }, 32, {0x00, 0x02, 'h', 'i'}},
      {"empty text", [](BitStream& b) { b.Write(RakString("")); }, 16, {0x00, 0x00}},
      {"aim: four floats and an int32",
       [](BitStream& b) {
         b.Write(1.0f);
         b.Write(-2.5f);
         b.Write(0.0f);
         b.Write(0.5f);
         b.Write((int32_t)1);
       },
       160,
       {0x3F, 0x80, 0, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 1}},
      {"shot: three floats, int32, bool",
       [](BitStream& b) {
         b.Write(1.0f);
         b.Write(2.0f);
         b.Write(-1.0f);
         b.Write((int32_t)1);
         b.Write(true);
       },
       129,
       {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xBF, 0x80, 0, 0, 0, 0, 0, 1, 0x80}},
      {"set id and bool", [](BitStream& b) { b.Write((uint16_t)0x1234); b.Write(true); }, 17, {0x12, 0x34, 0x80}},
      {"one bool true", [](BitStream& b) { b.Write(true); }, 1, {0x80}},
      {"one bool false", [](BitStream& b) { b.Write(false); }, 1, {0x00}},
      {"start: bool, text, int32, text, int32, int32",
       [](BitStream& b) {
         b.Write(true);
         b.Write(RakString("Ann"));
         b.Write((int32_t)3);
         b.Write(RakString("Bo"));
         b.Write((int32_t)11);
         b.Write((int32_t)2);
       },
       169,
       {0x80, 0x01, 0xA0, 0xB7, 0x37, 0x00, 0x00, 0x00, 0x01, 0x80, 0x01,
        0x21, 0x37, 0x80, 0x00, 0x00, 0x05, 0x80, 0x00, 0x00, 0x01, 0x00}},
      {"negative int32", [](BitStream& b) { b.Write((int32_t)-2); }, 32, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"guid as 64 bits", [](BitStream& b) { b.Write(RakNet::RakNetGUID(0x0102030405060708ull)); }, 64,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"address", [](BitStream& b) { b.Write(RakNet::SystemAddress("10.1.2.3", 61111)); }, 56,
       {4, 10, 1, 2, 3, 0xEE, 0xB7}},
      {"id byte then text (const char*)", [](BitStream& b) { b.Write((unsigned char)134); b.Write("ok"); }, 40,
       {134, 0, 2, 'o', 'k'}},
  };
  for (const Case& c : cases) {
    BitStream bs;
    c.write(bs);
    EXPECT_EQ(bs.GetNumberOfBitsUsed(), c.bits) << c.shape;
    EXPECT_EQ(Bytes(bs), c.bytes) << c.shape;
  }
}

TEST(BitStreamEncoding, MixedFieldsReadBackAsWritten) {
  BitStream out;
  out.Write(true);
  out.Write(RakString("Ann"));
  out.Write((int32_t)-7);
  out.Write(false);
  out.Write(3.25f);
  out.Write((uint16_t)65535);
  out.Write((uint64_t)0xFEDCBA9876543210ull);
  out.Write(RakNet::SystemAddress("127.0.0.1", 4000));

  BitStream in(out.GetData(), out.GetNumberOfBytesUsed(), false);
  bool b1 = false, b2 = true;
  RakString name;
  int32_t i = 0;
  float f = 0;
  uint16_t u16 = 0;
  uint64_t u64 = 0;
  RakNet::SystemAddress address;
  ASSERT_TRUE(in.Read(b1) && in.Read(name) && in.Read(i) && in.Read(b2) && in.Read(f) && in.Read(u16) &&
              in.Read(u64) && in.Read(address));
  EXPECT_TRUE(b1);
  EXPECT_STREQ(name.C_String(), "Ann");
  EXPECT_EQ(i, -7);
  EXPECT_FALSE(b2);
  EXPECT_EQ(f, 3.25f);
  EXPECT_EQ(u16, 65535);
  EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
  EXPECT_STREQ(address.ToString(), "127.0.0.1|4000");
  EXPECT_LT(in.GetNumberOfUnreadBits(), 8u);  // only the padding of the last byte
}

// A read that finds too few bits left fails, leaves its target alone and does not move.
TEST(BitStreamReads, ShortDataFailsWithoutChangingAnything) {
  unsigned char three[3] = {1, 2, 3};
  BitStream in(three, 3, false);
  uint32_t u32 = 0xAAAAAAAA;
  EXPECT_FALSE(in.Read(u32));
  EXPECT_EQ(u32, 0xAAAAAAAAu);
  EXPECT_EQ(in.GetReadOffset(), 0u);
  uint16_t u16 = 0;
  EXPECT_TRUE(in.Read(u16));
  EXPECT_EQ(u16, 0x0102);
  uint64_t u64 = 9;
  float f = 9;
  RakNet::RakNetGUID guid(9);
  RakNet::SystemAddress address("1.2.3.4", 5);
  unsigned char raw[2] = {7, 7};
  EXPECT_FALSE(in.Read(u64));
  EXPECT_FALSE(in.Read(f));
  EXPECT_FALSE(in.Read(guid));
  EXPECT_FALSE(in.Read(address));
  EXPECT_FALSE(in.Read(raw, 2));
  EXPECT_EQ(u64, 9u);
  EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(guid.g, 9u);
  EXPECT_STREQ(address.ToString(), "1.2.3.4|5");
  EXPECT_EQ(raw[0], 7);
  EXPECT_EQ(in.GetReadOffset(), 16u);
  uint8_t last = 0;
  bool bit = false;
  EXPECT_TRUE(in.Read(last));
  EXPECT_EQ(last, 3);
  EXPECT_FALSE(in.Read(bit));
}

// Texts: a length that promises more bytes than there are fails as a whole.
TEST(BitStreamReads, TextLongerThanTheDataFails) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool ok;
    const char* text;
  };
  std::vector<Case> cases = {
      {"whole", {0, 3, 'a', 'b', 'c'}, true, "abc"},
      {"one byte short", {0, 3, 'a', 'b'}, false, "keep"},
      {"huge length", {0xFF, 0xFF, 'a'}, false, "keep"},
      {"no length", {0}, false, "keep"},
      {"empty", {0, 0}, true, ""},
  };
  for (const Case& c : cases) {
    BitStream in(const_cast<unsigned char*>(c.bytes.data()), (unsigned)c.bytes.size(), false);
    RakString text("keep");
    EXPECT_EQ(in.Read(text), c.ok) << c.name;
    EXPECT_STREQ(text.C_String(), c.text) << c.name;
    if (!c.ok) {
      EXPECT_EQ(in.GetReadOffset(), 0u) << c.name;
    }
  }
}

TEST(BitStreamReads, AddressWithUnknownFormFails) {
  unsigned char bytes[7] = {6, 10, 1, 2, 3, 0, 80};
  BitStream in(bytes, 7, false);
  RakNet::SystemAddress address("1.2.3.4", 5);
  EXPECT_FALSE(in.Read(address));
  EXPECT_STREQ(address.ToString(), "1.2.3.4|5");
  EXPECT_EQ(in.GetReadOffset(), 0u);
}

// The length field has 16 bits: a longer text is cut, never written with a wrapped length.
TEST(BitStreamEncoding, OversizedTextIsCutToTheLengthField) {
  std::string big(70000, 'x');
  BitStream out;
  out.Write(RakString(big.c_str()));
  EXPECT_EQ(out.GetNumberOfBytesUsed(), 2u + 65535u);
  RakString back;
  BitStream in(out.GetData(), out.GetNumberOfBytesUsed(), false);
  ASSERT_TRUE(in.Read(back));
  EXPECT_EQ(back.GetLength(), 65535u);
}

TEST(BitStreamCopies, UnreadBitsMoveBetweenStreams) {
  BitStream a;
  a.Write(true);
  a.Write((uint16_t)0xBEEF);
  bool first = false;
  ASSERT_TRUE(a.Read(first));
  BitStream b;
  b.Write(false);
  b.Write(&a);  // appends the 16 unread bits at an odd bit offset
  EXPECT_EQ(b.GetNumberOfBitsUsed(), 17u);
  bool zero = true;
  uint16_t value = 0;
  ASSERT_TRUE(b.Read(zero) && b.Read(value));
  EXPECT_FALSE(zero);
  EXPECT_EQ(value, 0xBEEF);

  BitStream c;
  c.Write((uint8_t)1);
  BitStream d;
  EXPECT_FALSE(d.Write(&c, 9));  // more than c has
  EXPECT_EQ(d.GetNumberOfBitsUsed(), 0u);
}
