#pragma once
// Seeded pseudo-random numbers with results that are identical on every platform and standard
// library (the standard distributions are not), so a seed reproduces a run exactly.

#include <cstdint>

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"

namespace engine
{

class Random
{
public:
    explicit Random(std::uint64_t a_seed = 0x5eed) { Seed(a_seed); }

    void Seed(std::uint64_t a_seed);

    // Uniform 32 random bits.
    std::uint32_t NextUInt();
    // Uniform in [0, 1).
    float Value01();
    // Integer in [a_min, a_max): a_max is excluded. Returns a_min when a_max <= a_min.
    int Range(int a_min, int a_max);
    // Float in [a_min, a_max] (either order).
    float Range(float a_min, float a_max);
    // Uniform inside the unit disc / ball, and on the unit sphere.
    Vec2 InsideUnitCircle();
    Vec3 InsideUnitSphere();
    Vec3 OnUnitSphere();

    // The process-wide generator that game code draws from; tests reseed it.
    static Random& Global();

private:
    std::uint64_t m_state = 0;
    std::uint64_t m_increment = 0;
};

}  // namespace engine
