#pragma once
// Spawns a grid of animated characters from a template and shows the frame rate.
//
// Spawn() clears the characters spawned before and instantiates the template Rows x Cols times,
// row by row, at (Spacing * row + 12.3 - Spacing * Rows / 2, 0, Spacing * column + 17 -
// Spacing * Cols / 2), each animator's UpdateInterval set from the slider; with OffsetUpdates one
// character per frame (a timed sequence), so their update timers are staggered. Each frame the
// frame rate (1 / delta time) goes to the FPS text without decimals and the mean of the last 60
// to AveFPS. The UI hooks (SetColums, SetRows, SetActorUpdateInterval, SetUpdateIntervalValue)
// read the text fields and the slider; a missing UI element is skipped.
//
// Ownership: the spawned characters belong to the world; the spawner keeps weak handles.
// Main thread only.

#include <memory>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Sequence.h"

namespace engine
{
class Slider;
class Template;
class Text;
}  // namespace engine

namespace Orvo
{
class OrvoAnimator;
}

namespace OrvoGameplay
{

class StressTestSpawner : public engine::Component
{
public:
    static constexpr int k_fpsWindow = 60;

    static void DescribeFields(engine::FieldList& a_fields);

    void Spawn();
    void ClearActors();
    void SpawnIdentical();
    engine::Sequence OffsetSpawn();
    void SetColums();
    void SetRows();
    void SetActorUpdateInterval();
    void SetUpdateIntervalValue();

    // Where the grid puts the character of a row and column (world space, metres).
    engine::Vec3 GridPosition(int a_row, int a_column) const;
    // The live spawned characters' animators, in spawn order.
    std::vector<Orvo::OrvoAnimator*> Actors() const;
    float MeanFps() const;

    // Authored.
    std::shared_ptr<engine::Template> m_template;  // carries an OrvoAnimator
    int Rows = 10;
    int Cols = 10;
    float Spacing = 1.0f;  // metres
    bool OffsetUpdates = false;
    engine::Handle<engine::Slider> UpdateIntervalSlider;
    engine::Handle<engine::Text> UpdateIntervalValue;
    engine::Handle<engine::Text> ColumnsInputField;
    engine::Handle<engine::Text> RowsInputField;
    engine::Handle<engine::Text> FPS;
    engine::Handle<engine::Text> AveFPS;

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    // Instantiates one character; false when the template made none.
    bool SpawnOne(int a_row, int a_column);
    float SliderValue() const;

    float cumulativeFPS = 0.0f;
    std::vector<engine::Handle<Orvo::OrvoAnimator>> m_actors;
    std::vector<engine::Handle<engine::Node>> m_spawned;  // the template roots
    std::vector<float> m_fpsFrames;
    engine::SequenceId m_offsetSpawn{};
};

}  // namespace OrvoGameplay
