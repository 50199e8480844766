// Length, normalisation, products and text output of Vector.
#include "core/hole/vector.h"

#include <cmath>

// The Euclidean length, the square root of the summed squares: (3, 4, 0) gives 5.
double Vector::length() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }

Vector& Vector::normalize() { return *this /= length(); }

double dot(const Vector& a, const Vector& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// The right-handed cross product: cross((1, 0, 0), (0, 1, 0)) gives (0, 0, 1), and parallel
// vectors give the zero vector.
Vector cross(const Vector& a, const Vector& b) {
  return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// Writes "< x, y, z >" with the stream's current number format and returns the stream so calls can
// chain.
std::ostream& operator<<(std::ostream& out, const Vector& a) {
  return out << "< " << a.x() << ", " << a.y() << ", " << a.z() << " >";
}
