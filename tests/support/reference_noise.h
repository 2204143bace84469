// Improved noise (2002) as published, in double precision: the reference the effect's
// noise is held to.
#pragma once

#include <cmath>

namespace quivera {

// Permutation, fade, gradient and interpolation exactly as published.
namespace reference {

// Computes three-dimensional gradient noise in double precision and sums it into octaves, so tests
// can check the effect's noise against these values. Noise wraps the lattice cell holding the
// point to 0–255, hashes its eight corners through P, takes each corner's Grad against the offset
// from that corner, and blends the eight with Lerp weighted by Fade. Fractal calls Noise
// repeatedly, doubling frequency and halving amplitude.
inline const int kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

// Masking keeps hashed sums in range: A = P(X)+Y and AA+1 reach up to 511, which wrap back into
// the 256 entries.
inline int P(int i) {
    return kPermutation[i & 255];
}
// Computes 6t^5 − 15t^4 + 10t^3, which maps 0 to 0 and 1 to 1 with flat slope and curvature at
// both ends; t = 0.5 gives 0.125 × 4 = 0.5.
inline double Fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}
inline double Lerp(double t, double a, double b) {
    return a + t * (b - a);
}
// The low four bits choose the axes and signs; for h = 5, u = x and v = z, and bit 0 negates u,
// giving −x + z.
inline double Grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

inline double Noise(double x, double y, double z) {
    const int X = static_cast<int>(std::floor(x)) & 255;
    const int Y = static_cast<int>(std::floor(y)) & 255;
    const int Z = static_cast<int>(std::floor(z)) & 255;
    // Leaves each coordinate in [0, 1); at an integer point every weight is 0, so Noise returns
    // Grad(…, 0, 0, 0) = 0.
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
    const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
    return Lerp(
        w,
        Lerp(v, Lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z)),
             Lerp(u, Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z))),
        Lerp(v, Lerp(u, Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1)),
             Lerp(u, Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1))));
}

// Zero or negative octaves return 0; three octaves weight frequencies 1, 2 and 4 by 1, 0.5 and
// 0.25.
inline double Fractal(double x, double y, double z, int octaves) {
    double sum = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o, x *= 2, y *= 2, z *= 2, amplitude *= 0.5)
        sum += Noise(x, y, z) * amplitude;
    return sum;
}

}  // namespace reference

}  // namespace quivera
