// Vector arithmetic and text output.
#include <gtest/gtest.h>

#include <sstream>

#include "core/hole/vector.h"

TEST(Vector, Operations) {
  // Each case pairs a computed vector with its expected value; components are compared within
  // 1e-12, so normalize's division need not be exact.
  struct Case {
    const char* what;
    Vector got, expected;
  } cases[] = {
      {"cross x y", cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}},
      {"cross y x", cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1}},
      {"normalize", Vector(3, 0, 4).normalize(), {0.6, 0, 0.8}},
      {"sum", Vector(1, 2, 3) + Vector(4, 5, 6), {5, 7, 9}},
      {"difference", Vector(1, 2, 3) - Vector(4, 5, 6), {-3, -3, -3}},
      {"negation", -Vector(1, -2, 3), {-1, 2, -3}},
      {"scale left", 2.0 * Vector(1, 2, 3), {2, 4, 6}},
      {"scale right", Vector(1, 2, 3) * 2.0, {2, 4, 6}},
      {"divide", Vector(2, 4, 6) / 2.0, {1, 2, 3}},
      {"default", Vector(), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.got.x(), c.expected.x(), 1e-12) << c.what;
    EXPECT_NEAR(c.got.y(), c.expected.y(), 1e-12) << c.what;
    EXPECT_NEAR(c.got.z(), c.expected.z(), 1e-12) << c.what;
  }
  // The length of (3, 0, 4) is sqrt(9 + 0 + 16) = 5, and the dot product below is 4 + 10 + 18 =
  // 32.
  EXPECT_DOUBLE_EQ(Vector(3, 0, 4).length(), 5.0);
  EXPECT_DOUBLE_EQ(dot({1, 2, 3}, {4, 5, 6}), 32.0);
}

TEST(Vector, CompoundFormsChangeInPlaceAndReturnTheVector) {
  Vector a(1, 2, 3);
  // Comparing addresses checks that += returns a reference to a itself rather than a copy.
  EXPECT_EQ(&(a += Vector(1, 1, 1)), &a);
  a -= Vector(0, 1, 2);
  a *= 3;
  a /= 2;
  // Trace: (1,2,3) + (1,1,1) = (2,3,4), minus (0,1,2) gives (2,2,2), times 3 gives (6,6,6), halved
  // gives (3,3,3).
  EXPECT_EQ(a, Vector(3, 3, 3));
  Vector self(1, 2, 3);
  self = self;
  EXPECT_EQ(self, Vector(1, 2, 3));
}

TEST(Vector, EqualityIsExact) {
  EXPECT_TRUE(Vector(1, 2, 3) == Vector(1, 2, 3));
  // A difference of 1e-7 in one component is enough to make the vectors unequal.
  EXPECT_TRUE(Vector(1, 2, 3) != Vector(1, 2, 3.0000001));
  EXPECT_FALSE(Vector(1, 2, 3) != Vector(1, 2, 3));
}

TEST(Vector, WritesAsAngleBrackets) {
  std::ostringstream out;
  out << Vector(1.5, -2, 0);
  EXPECT_EQ(out.str(), "< 1.5, -2, 0 >");
}
