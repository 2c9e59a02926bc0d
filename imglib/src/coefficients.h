// The colour models' coefficients in thousandths, in one place for the
// conversions, the pixel functions' luminance and the colour-name distances.
// Private to the image library.
#ifndef IMGLIB_SRC_COEFFICIENTS_H
#define IMGLIB_SRC_COEFFICIENTS_H

#include <cstdint>

namespace imgint {

// A linear combination of three components, each weight in thousandths of
// the result: first * a + second * b + third * c, divided by WEIGHT_SCALE.
struct Weights {
    int32_t first, second, third;
};

constexpr int32_t WEIGHT_SCALE = 1000;

// From red, green and blue.
constexpr Weights RGB_TO_Y = {299, 587, 114};
constexpr Weights RGB_TO_I = {596, -275, -321};
constexpr Weights RGB_TO_Q = {212, -523, 311};
constexpr Weights RGB_TO_U = {-168, -332, 500};
constexpr Weights RGB_TO_V = {500, -419, -81};

// To red, green and blue from Y, I and Q.
constexpr Weights YIQ_TO_R = {1000, 956, 621};
constexpr Weights YIQ_TO_G = {1000, -272, -647};
constexpr Weights YIQ_TO_B = {1000, -1105, 1702};

// To red, green and blue from Y, U and V.
constexpr Weights YUV_TO_R = {1000, 0, 1402};
constexpr Weights YUV_TO_G = {1000, -344, -714};
constexpr Weights YUV_TO_B = {1000, 1772, 0};

}  // namespace imgint

#endif
