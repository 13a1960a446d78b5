/*
 * Maps joints, body velocities and trajectory points to float indices inside packed records, and
 * writes values through that mapping. A layout table chosen by record type returns a RowLocation,
 * whose Float method turns a column into an index into the flat view that RecordFloats gives. The
 * setters go through the tables instead of naming struct members, so a changed record needs its
 * table changed with it. Two further templates choose the record type from a joint or point count,
 * and a trajectory record may have more rows than the points it was chosen for.
 */
#pragma once
// Where each joint, body velocity and trajectory point sits inside a packed record, as compile-
// time tables, and small helpers that pack values into records through those tables.
//
// The kernels treat a record as a flat array of floats; these tables are the only place that
// knows which float is which, so the database packing, the packing of the current pose and
// desired trajectory, and the kernels cannot disagree.

#include <cstddef>
#include <cstdint>

#include "animation/search/kernels/PackedRecords.h"

namespace Orvo
{

// One row of one block: the block's first float inside the record, its row count and the row.
struct RowLocation
{
    // Counted in floats from the start of the record, not in bytes.
    int m_offset;
    int m_rows;
    int m_row;

    // Blocks are stored column by column, so neighbouring values of one row lie m_rows floats
    // apart. For {0, 3, 1} the x, y and z values are floats 1, 4 and 7. Neither the column nor the
    // row is checked against the block's size.
    constexpr int Float(int a_column) const { return m_offset + a_column * m_rows + m_row; }
};

// Also the distance in floats from one record to the next in an array, which is how the trajectory
// kernel steps through candidates. Any padding in the type would be counted as floats.
template <class TRecord>
constexpr int k_recordFloats = static_cast<int>(sizeof(TRecord) / sizeof(float));

// Declared without a definition, so using a record type that has no table below fails to compile.
// Joint indices run from 0 to k_joints - 1 and are not checked: Position(2) on the two-joint table
// gives float 2, which is the y of joint 0.
template <class TRecord>
struct PoseLayout;

// Turns the byte offset of a member into a float index. Taking it from the struct keeps a table
// correct if a member's offset moves, but the row counts beside it are written by hand and must
// match the member's block.
#define ORVO_FLOAT_OFFSET(type, member) static_cast<int>(offsetof(type, member) / sizeof(float))

// The single joint shares one block with the body, so the joint index is ignored: position is
// floats 0, 3, 6, velocity 1, 4, 7 and body 2, 5, 8.
template <>
struct PoseLayout<Block3x3>
{
    static constexpr int k_joints = 1;
    static constexpr RowLocation Position(int) { return {0, 3, 0}; }
    static constexpr RowLocation Velocity(int) { return {0, 3, 1}; }
    static constexpr RowLocation Body() { return {0, 3, 2}; }
};

template <>
struct PoseLayout<Pose2>
{
    static constexpr int k_joints = 2;
    static constexpr RowLocation Position(int a_joint) { return {0, 2, a_joint}; }
    static constexpr RowLocation Velocity(int a_joint)
    {
        // Row 0 of the velocity block belongs to the body, so joint velocities start at row 1.
        // Dropping the + 1 would make joint 0 and the body overwrite each other.
        return {ORVO_FLOAT_OFFSET(Pose2, JointVelocities), 3, a_joint + 1};
    }
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose2, JointVelocities), 3, 0}; }
};

template <>
struct PoseLayout<Pose3>
{
    static constexpr int k_joints = 3;
    static constexpr RowLocation Position(int a_joint) { return {0, 3, a_joint}; }
    static constexpr RowLocation Velocity(int a_joint)
    {
        return {ORVO_FLOAT_OFFSET(Pose3, JointVelocities), 4, a_joint + 1};
    }
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose3, JointVelocities), 4, 0}; }
};

template <>
struct PoseLayout<Pose4>
{
    static constexpr int k_joints = 4;
    static constexpr RowLocation Position(int a_joint) { return {0, 4, a_joint}; }
    static constexpr RowLocation Velocity(int a_joint)
    {
        return {ORVO_FLOAT_OFFSET(Pose4, JointVelocities), 4, a_joint};
    }
    // The body has a block of its own with one row, so its x, y and z are consecutive floats and
    // joint velocities need no row shift.
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose4, BodyVelocity), 1, 0}; }
};

template <>
struct PoseLayout<Pose5>
{
    static constexpr int k_joints = 5;
    static constexpr RowLocation Position(int a_joint)
    {
        // Joints 0 to 2 are in the first block and the rest restart at row 0 of the second, which
        // has only two rows: joint 4 is row 1 there.
        return a_joint < 3 ? RowLocation{0, 3, a_joint}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose5, JointPositionsB), 2, a_joint - 3};
    }
    static constexpr RowLocation Velocity(int a_joint)
    {
        // The split differs from the positions' because the body takes row 0 of the first velocity
        // block. Joints 0 and 1 use rows 1 and 2, and joint 2 is already row 0 of the second
        // block.
        return a_joint < 2 ? RowLocation{ORVO_FLOAT_OFFSET(Pose5, JointVelocitiesA), 3, a_joint + 1}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose5, JointVelocitiesB), 3, a_joint - 2};
    }
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose5, JointVelocitiesA), 3, 0}; }
};

template <>
struct PoseLayout<Pose6>
{
    static constexpr int k_joints = 6;
    static constexpr RowLocation Position(int a_joint)
    {
        return a_joint < 3 ? RowLocation{0, 3, a_joint}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose6, JointPositionsB), 3, a_joint - 3};
    }
    static constexpr RowLocation Velocity(int a_joint)
    {
        return a_joint < 3 ? RowLocation{ORVO_FLOAT_OFFSET(Pose6, JointVelocitiesA), 3, a_joint}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose6, JointVelocitiesB), 3, a_joint - 3};
    }
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose6, BodyVelocity), 1, 0}; }
};

template <>
struct PoseLayout<Pose7>
{
    static constexpr int k_joints = 7;
    static constexpr RowLocation Position(int a_joint)
    {
        return a_joint < 4 ? RowLocation{0, 4, a_joint}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose7, JointPositionsB), 3, a_joint - 4};
    }
    static constexpr RowLocation Velocity(int a_joint)
    {
        // The body's row leaves space for three joints in the first block, so joint 3 has its
        // position in the first position block but its velocity in row 0 of the second velocity
        // block.
        return a_joint < 3 ? RowLocation{ORVO_FLOAT_OFFSET(Pose7, JointVelocitiesA), 4, a_joint + 1}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose7, JointVelocitiesB), 4, a_joint - 3};
    }
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose7, JointVelocitiesA), 4, 0}; }
};

template <>
struct PoseLayout<Pose8>
{
    static constexpr int k_joints = 8;
    static constexpr RowLocation Position(int a_joint)
    {
        return a_joint < 4 ? RowLocation{0, 4, a_joint}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose8, JointPositionsB), 4, a_joint - 4};
    }
    static constexpr RowLocation Velocity(int a_joint)
    {
        return a_joint < 4 ? RowLocation{ORVO_FLOAT_OFFSET(Pose8, JointVelocitiesA), 4, a_joint}
                           : RowLocation{ORVO_FLOAT_OFFSET(Pose8, JointVelocitiesB), 4, a_joint - 4};
    }
    static constexpr RowLocation Body() { return {ORVO_FLOAT_OFFSET(Pose8, BodyVelocity), 1, 0}; }
};

template <class TRecord>
struct TrajectoryLayout;

// Covers the trajectory records that are a single four-column block: x, y, z and facing. With two
// rows, point 1 is floats 1, 3, 5 and 7.
template <int TRows>
struct TrajectoryLayout<PackedBlock<TRows, 4>>
{
    // Counts the rows of the record, spare ones included, not the prediction times in use.
    static constexpr int k_rows = TRows;
    static constexpr RowLocation Point(int a_point) { return {0, TRows, a_point}; }
};

template <>
struct TrajectoryLayout<Trajectory6>
{
    static constexpr int k_rows = 6;
    static constexpr RowLocation Point(int a_point)
    {
        return a_point < 3 ? RowLocation{0, 3, a_point}
                           : RowLocation{ORVO_FLOAT_OFFSET(Trajectory6, B), 3, a_point - 3};
    }
};

template <>
struct TrajectoryLayout<Trajectory8>
{
    static constexpr int k_rows = 8;
    static constexpr RowLocation Point(int a_point)
    {
        return a_point < 4 ? RowLocation{0, 4, a_point}
                           : RowLocation{ORVO_FLOAT_OFFSET(Trajectory8, B), 4, a_point - 4};
    }
};

template <>
struct TrajectoryLayout<Trajectory9>
{
    static constexpr int k_rows = 9;
    // Each block of three rows by four columns takes 12 floats. Point 7 is in block 2 at offset
    // 24, row 1, so its values are floats 25, 28, 31 and 34.
    static constexpr RowLocation Point(int a_point) { return {3 * 4 * (a_point / 3), 3, a_point % 3}; }
};

template <>
struct TrajectoryLayout<Trajectory12>
{
    static constexpr int k_rows = 12;
    // The same arithmetic with 16 floats per block: point 9 has offset 32 and row 1, so its facing
    // is float 45.
    static constexpr RowLocation Point(int a_point) { return {4 * 4 * (a_point / 4), 4, a_point % 4}; }
};

#undef ORVO_FLOAT_OFFSET

// The two tables above compute block offsets by arithmetic instead of reading them from the
// struct. If the last block did not start at the computed float, the build stops here.
static_assert(offsetof(Trajectory9, C) == 24 * sizeof(float) &&
              offsetof(Trajectory12, C) == 32 * sizeof(float));

// Record type by joint count (1 - 8) and by number of prediction times (1 - 12).
template <int TJoints>
struct PoseRecordFor;
template <>
struct PoseRecordFor<1>
{
    using Type = Block3x3;
};
template <>
struct PoseRecordFor<2>
{
    using Type = Pose2;
};
template <>
struct PoseRecordFor<3>
{
    using Type = Pose3;
};
template <>
struct PoseRecordFor<4>
{
    using Type = Pose4;
};
template <>
struct PoseRecordFor<5>
{
    using Type = Pose5;
};
template <>
struct PoseRecordFor<6>
{
    using Type = Pose6;
};
template <>
struct PoseRecordFor<7>
{
    using Type = Pose7;
};
template <>
struct PoseRecordFor<8>
{
    using Type = Pose8;
};

// Counts without a record of their own take the next larger one, and counts outside 1 to 12 fail
// to compile.
template <int TPoints>
struct TrajectoryRecordFor;
template <>
struct TrajectoryRecordFor<1>
{
    using Type = Block1x4;
};
template <>
struct TrajectoryRecordFor<2>
{
    using Type = Block2x4;
};
template <>
struct TrajectoryRecordFor<3>
{
    using Type = Block3x4;
};
template <>
struct TrajectoryRecordFor<4>
{
    using Type = Block4x4;
};
// Five points leave row 5 spare. SetTrajectoryPoint does not touch rows it is not asked for, so
// the record must start out zeroed for the spare row to add nothing to the cost.
template <>
struct TrajectoryRecordFor<5>
{
    using Type = Trajectory6;
};
template <>
struct TrajectoryRecordFor<6>
{
    using Type = Trajectory6;
};
template <>
struct TrajectoryRecordFor<7>
{
    using Type = Trajectory8;
};
template <>
struct TrajectoryRecordFor<8>
{
    using Type = Trajectory8;
};
template <>
struct TrajectoryRecordFor<9>
{
    using Type = Trajectory9;
};
template <>
struct TrajectoryRecordFor<10>
{
    using Type = Trajectory12;
};
template <>
struct TrajectoryRecordFor<11>
{
    using Type = Trajectory12;
};
template <>
struct TrajectoryRecordFor<12>
{
    using Type = Trajectory12;
};

// True when float a_index of a trajectory record is a facing angle (column 3 of its block).
template <class TRecord>
constexpr bool IsFacingFloat(int a_index)
{
    // Walks the rows through the layout table, so it holds for split records too: for Trajectory9
    // the matches are floats 9 to 11, 21 to 23 and 33 to 35. Spare rows count as well. Being
    // constexpr, it lets the trajectory kernel work out its facing lanes at compile time.
    for (int point = 0; point < TrajectoryLayout<TRecord>::k_rows; ++point)
    {
        if (TrajectoryLayout<TRecord>::Point(point).Float(3) == a_index)
        {
            return true;
        }
    }
    return false;
}

// Records are read and written as flat floats; every record type is a standard-layout
// aggregate of float arrays, so this view covers exactly its floats.
template <class TRecord>
float* RecordFloats(TRecord& a_record)
{
    return reinterpret_cast<float*>(&a_record);
}
template <class TRecord>
const float* RecordFloats(const TRecord& a_record)
{
    return reinterpret_cast<const float*>(&a_record);
}

// Writes columns 0 to 2 only. A trajectory row's facing in column 3 is left as it was, which is
// why SetTrajectoryPoint stores it separately.
inline void SetRow(float* a_record, RowLocation a_location, float a_x, float a_y, float a_z)
{
    a_record[a_location.Float(0)] = a_x;
    a_record[a_location.Float(1)] = a_y;
    a_record[a_location.Float(2)] = a_z;
}

// Trajectory point a_point (x, y, z in metres, facing in degrees).
template <class TRecord>
void SetTrajectoryPoint(TRecord& a_record, int a_point, float a_x, float a_y, float a_z, float a_facing)
{
    const RowLocation location = TrajectoryLayout<TRecord>::Point(a_point);
    float* floats = RecordFloats(a_record);
    SetRow(floats, location, a_x, a_y, a_z);
    floats[location.Float(3)] = a_facing;
}

template <class TRecord>
void SetJointPosition(TRecord& a_record, int a_joint, float a_x, float a_y, float a_z)
{
    SetRow(RecordFloats(a_record), PoseLayout<TRecord>::Position(a_joint), a_x, a_y, a_z);
}
template <class TRecord>
void SetJointVelocity(TRecord& a_record, int a_joint, float a_x, float a_y, float a_z)
{
    SetRow(RecordFloats(a_record), PoseLayout<TRecord>::Velocity(a_joint), a_x, a_y, a_z);
}
template <class TRecord>
void SetBodyVelocity(TRecord& a_record, float a_x, float a_y, float a_z)
{
    SetRow(RecordFloats(a_record), PoseLayout<TRecord>::Body(), a_x, a_y, a_z);
}

// The per-float weights of a pose record: every float of joint j's position row gets
// a_positionWeights[j], of its velocity row a_velocityWeights[j], of the body row a_bodyWeight.
// Each array holds one entry per joint of the record.
template <class TRecord>
TRecord MakePoseWeights(const float* a_positionWeights, const float* a_velocityWeights, float a_bodyWeight)
{
    // Zeroed first, so a float that no setter below reaches gets weight 0.
    TRecord weights{};
    for (int joint = 0; joint < PoseLayout<TRecord>::k_joints; ++joint)
    {
        const float a = a_positionWeights[joint];
        const float b = a_velocityWeights[joint];
        // Weights go through the same setters as the values, so each weight lands at the same
        // float index as the value it scales.
        SetJointPosition(weights, joint, a, a, a);
        SetJointVelocity(weights, joint, b, b, b);
    }
    SetBodyVelocity(weights, a_bodyWeight, a_bodyWeight, a_bodyWeight);
    return weights;
}

}  // namespace Orvo
