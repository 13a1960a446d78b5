#pragma once
// The packed pose and trajectory records of the native pose database.
//
// An R x C block is R * C floats stored as C columns of R consecutive floats: column k, row r is
// float k * R + r. Joint blocks have the columns x, y, z and one joint (or the body velocity) per
// row; trajectory blocks have the columns x, y, z, facing angle (degrees) and one trajectory
// point per row. Rows a record does not need are spare rows and stay zero. Records hold nothing
// but their blocks, in the order declared, so a buffer of records is also a flat float array
// (the kernels read it that way). Values are in the character's own space, as the database
// stores them: metres, metres per second, degrees.

#include <cstddef>
#include <type_traits>

namespace Orvo
{

template <int TRows, int TColumns>
struct PackedBlock
{
    static constexpr int k_rows = TRows;
    static constexpr int k_columns = TColumns;
    static constexpr int k_floats = TRows * TColumns;

    float Values[k_floats];

    constexpr float& At(int a_row, int a_column) { return Values[a_column * TRows + a_row]; }
    constexpr float At(int a_row, int a_column) const { return Values[a_column * TRows + a_row]; }
};

using Block1x3 = PackedBlock<1, 3>;
using Block2x3 = PackedBlock<2, 3>;
using Block3x3 = PackedBlock<3, 3>;
using Block4x3 = PackedBlock<4, 3>;
using Block1x4 = PackedBlock<1, 4>;
using Block2x4 = PackedBlock<2, 4>;
using Block3x4 = PackedBlock<3, 4>;
using Block4x4 = PackedBlock<4, 4>;

// Pose records. Pj and Vj are the position and velocity of matched joint j, B the body velocity.
// One joint uses a bare Block3x3 with the rows P0, V0, B.

struct Pose2
{
    Block2x3 JointPositions;   // P0, P1
    Block3x3 JointVelocities;  // B, V0, V1
};

struct Pose3
{
    Block3x3 JointPositions;   // P0 - P2
    Block4x3 JointVelocities;  // B, V0, V1, V2
};

struct Pose4
{
    Block4x3 JointPositions;   // P0 - P3
    Block4x3 JointVelocities;  // V0 - V3
    Block1x3 BodyVelocity;     // B
};

struct Pose5
{
    Block3x3 JointPositionsA;   // P0 - P2
    Block3x3 JointVelocitiesA;  // B, V0, V1
    Block2x3 JointPositionsB;   // P3, P4
    Block3x3 JointVelocitiesB;  // V2, V3, V4
};

struct Pose6
{
    Block3x3 JointPositionsA;   // P0 - P2
    Block3x3 JointVelocitiesA;  // V0 - V2
    Block3x3 JointPositionsB;   // P3 - P5
    Block3x3 JointVelocitiesB;  // V3 - V5
    Block1x3 BodyVelocity;      // B
};

struct Pose7
{
    Block4x3 JointPositionsA;   // P0 - P3
    Block4x3 JointVelocitiesA;  // B, V0, V1, V2
    Block3x3 JointPositionsB;   // P4 - P6
    Block4x3 JointVelocitiesB;  // V3 - V6
};

struct Pose8
{
    Block4x3 JointPositionsA;   // P0 - P3
    Block4x3 JointVelocitiesA;  // V0 - V3
    Block1x3 BodyVelocity;      // B
    Block4x3 JointPositionsB;   // P4 - P7
    Block4x3 JointVelocitiesB;  // V4 - V7
};

// Trajectory records. One prediction time uses a bare Block1x4 (x, y, z, facing of point 0);
// 2, 3 and 4 use a bare Block2x4, Block3x4 and Block4x4.

struct Trajectory6  // 5 or 6 prediction times
{
    Block3x4 A;  // points 0 - 2
    Block3x4 B;  // points 3 - 5
};

struct Trajectory8  // 7 or 8 prediction times
{
    Block4x4 A;  // points 0 - 3
    Block4x4 B;  // points 4 - 7
};

struct Trajectory9
{
    Block3x4 A;  // points 0 - 2
    Block3x4 B;  // points 3 - 5
    Block3x4 C;  // points 6 - 8
};

struct Trajectory12  // 10, 11 or 12 prediction times
{
    Block4x4 A;  // points 0 - 3
    Block4x4 B;  // points 4 - 7
    Block4x4 C;  // points 8 - 11
};

// The kernels and the job system copy and read records as raw floats.
static_assert(sizeof(Block3x3) == 9 * sizeof(float) && sizeof(Pose2) == 15 * sizeof(float) &&
              sizeof(Pose3) == 21 * sizeof(float) && sizeof(Pose4) == 27 * sizeof(float) &&
              sizeof(Pose5) == 33 * sizeof(float) && sizeof(Pose6) == 39 * sizeof(float) &&
              sizeof(Pose7) == 45 * sizeof(float) && sizeof(Pose8) == 51 * sizeof(float));
static_assert(sizeof(Block1x4) == 4 * sizeof(float) && sizeof(Trajectory6) == 24 * sizeof(float) &&
              sizeof(Trajectory8) == 32 * sizeof(float) && sizeof(Trajectory9) == 36 * sizeof(float) &&
              sizeof(Trajectory12) == 48 * sizeof(float));
static_assert(std::is_trivially_copyable_v<Pose8> && std::is_standard_layout_v<Pose8> &&
              std::is_trivially_copyable_v<Trajectory12> && std::is_standard_layout_v<Trajectory12>);

}  // namespace Orvo
