// The constants of the designs.
#pragma once

namespace peq::design {

// The program's own constants, not full-precision pi, 2 pi and sqrt(2): the
// coefficient words and the window depend on them.
inline constexpr double kPi = 3.1415926;
inline constexpr double kTwoPi = 6.2831852;
inline constexpr double kSqrt2 = 1.41421356;

}  // namespace peq::design
