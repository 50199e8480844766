// A 3-D vector of doubles: the vertex normals of the ball sphere are built with it.
#pragma once

#include <ostream>

// A value type, but the virtual destructor makes it polymorphic, so each object also carries a
// vtable pointer beside its three doubles.
class Vector {
 public:
  Vector() = default;
  Vector(double x, double y, double z) : x_(x), y_(y), z_(z) {}
  Vector(const Vector&) = default;
  Vector& operator=(const Vector&) = default;
  virtual ~Vector() = default;

  double x() const { return x_; }
  double y() const { return y_; }
  double z() const { return z_; }

  // Exact comparison of doubles: vectors that differ only by rounding compare unequal.
  bool operator==(const Vector& b) const { return x_ == b.x_ && y_ == b.y_ && z_ == b.z_; }
  bool operator!=(const Vector& b) const { return !(*this == b); }

  Vector operator+(const Vector& b) const { return {x_ + b.x_, y_ + b.y_, z_ + b.z_}; }
  Vector operator-(const Vector& b) const { return {x_ - b.x_, y_ - b.y_, z_ - b.z_}; }
  Vector operator-() const { return {-x_, -y_, -z_}; }
  Vector operator*(double s) const { return {x_ * s, y_ * s, z_ * s}; }
  // No test for zero: dividing by 0 follows IEEE rules and yields infinities, or NaNs where a
  // component is 0.
  Vector operator/(double s) const { return {x_ / s, y_ / s, z_ / s}; }

  // Each compound operator builds the result with its binary operator and assigns it back, so both
  // forms always agree.
  Vector& operator+=(const Vector& b) { return *this = *this + b; }
  Vector& operator-=(const Vector& b) { return *this = *this - b; }
  Vector& operator*=(double s) { return *this = *this * s; }
  Vector& operator/=(double s) { return *this = *this / s; }

  double length() const;
  // Divides by the length without a test: the zero vector gives NaNs.
  Vector& normalize();

 private:
  // A default-constructed Vector is the zero vector, which normalize turns into NaNs.
  double x_ = 0, y_ = 0, z_ = 0;
};

// Lets the scalar come first: 2 * v equals v * 2.
inline Vector operator*(double s, const Vector& a) { return a * s; }
double dot(const Vector& a, const Vector& b);
Vector cross(const Vector& a, const Vector& b);
std::ostream& operator<<(std::ostream& out, const Vector& a);
