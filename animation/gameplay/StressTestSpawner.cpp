/*
 * Fills the world with a Rows by Cols grid of template instances, either all at once or one per
 * frame, and measures the frame rate under that load. Spawn empties the old grid, then hands over
 * to SpawnIdentical or the OffsetSpawn sequence; both place characters through SpawnOne, which
 * fills the two handle lists that ClearActors empties. The operations registered in OnCreate
 * change Rows, Cols or the live animators' interval, and a new grid size shows at the next Spawn
 * unless an offset spawn is still running.
 */
#include "animation/gameplay/StressTestSpawner.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "animation/core/OrvoAnimator.h"
#include "engine/scene/Node.h"
#include "engine/scene/Template.h"
#include "engine/scene/World.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace OrvoGameplay
{
namespace
{
// The whole number a text holds (surrounding blanks allowed), or false.
bool ParseWhole(const std::string& a_text, int& a_value)
{
    std::size_t begin = a_text.find_first_not_of(" \t");
    std::size_t end = a_text.find_last_not_of(" \t");
    if (begin == std::string::npos)
    {
        return false;
    }
    const char* first = a_text.data() + begin;
    const char* last = a_text.data() + end + 1;
    int value = 0;
    const auto [at, error] = std::from_chars(first, last, value);
    // Comparing with the end of the text refuses "12x", and the error covers overflow and text
    // without digits. A leading minus is accepted, and a negative grid size makes the spawn loops
    // do nothing.
    if (error != std::errc() || at != last)
    {
        return false;
    }
    // Written only on success, so a bad entry leaves the caller's Rows or Cols as it was.
    a_value = value;
    return true;
}

std::string Format(const char* a_format, double a_value)
{
    char text[64];
    std::snprintf(text, sizeof(text), a_format, a_value);
    return text;
}
}  // namespace

void StressTestSpawner::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_template", &StressTestSpawner::m_template);
    a_fields.Add("Rows", &StressTestSpawner::Rows);
    a_fields.Add("Cols", &StressTestSpawner::Cols);
    a_fields.Add("Spacing", &StressTestSpawner::Spacing);
    a_fields.Add("OffsetUpdates", &StressTestSpawner::OffsetUpdates);
    a_fields.Add("UpdateIntervalSlider", &StressTestSpawner::UpdateIntervalSlider);
    a_fields.Add("UpdateIntervalValue", &StressTestSpawner::UpdateIntervalValue);
    a_fields.Add("ColumnsInputField", &StressTestSpawner::ColumnsInputField);
    a_fields.Add("RowsInputField", &StressTestSpawner::RowsInputField);
    a_fields.Add("FPS", &StressTestSpawner::FPS);
    a_fields.Add("AveFPS", &StressTestSpawner::AveFPS);
}

void StressTestSpawner::OnCreate()
{
    m_actors.clear();
    m_fpsFrames.clear();
    m_fpsFrames.reserve(k_fpsWindow);
    if (engine::Text* columns = ColumnsInputField.Get())
    {
        columns->m_text = std::to_string(Cols);
    }
    if (engine::Text* rows = RowsInputField.Get())
    {
        rows->m_text = std::to_string(Rows);
    }
    RegisterOperation("Spawn", [this] { Spawn(); });
    RegisterOperation("ClearActors", [this] { ClearActors(); });
    RegisterOperation("SetColums", [this] { SetColums(); });
    RegisterOperation("SetRows", [this] { SetRows(); });
    RegisterOperation("SetActorUpdateInterval", [this] { SetActorUpdateInterval(); });
    RegisterOperation("SetUpdateIntervalValue", [this] { SetUpdateIntervalValue(); });
}

void StressTestSpawner::OnUpdate()
{
    const float dt = GetTime().DeltaTime();
    // Without this guard a zero frame time would put infinity into the running sum, and
    // subtracting it later would give NaN. The negated test also turns away a NaN frame time.
    if (!(dt > 0.0f))
    {
        return;
    }
    const float fps = 1.0f / dt;
    if (engine::Text* text = FPS.Get())
    {
        text->m_text = Format("%.0f", fps);
    }
    // The oldest rate leaves both the window and the sum before the new one enters, so frame 61
    // replaces frame 1 and the size stays at 60.
    if (static_cast<int>(m_fpsFrames.size()) >= k_fpsWindow)
    {
        cumulativeFPS -= m_fpsFrames.front();
        m_fpsFrames.erase(m_fpsFrames.begin());
    }
    m_fpsFrames.push_back(fps);
    cumulativeFPS += fps;
    if (engine::Text* text = AveFPS.Get())
    {
        text->m_text = Format("%.0f", MeanFps());
    }
}

// Averages the rates, not the frame times: frames at 100 and 50 give 75, although two frames in
// 0.03 s are about 67 per second.
float StressTestSpawner::MeanFps() const
{
    return m_fpsFrames.empty() ? 0.0f : cumulativeFPS / static_cast<float>(m_fpsFrames.size());
}

// With 10 rows at spacing 1, x runs from 7.3 to 16.3. Rows and Cols are read on each call, so
// changing them during an offset spawn shifts the characters still to come.
engine::Vec3 StressTestSpawner::GridPosition(int a_row, int a_column) const
{
    return {Spacing * static_cast<float>(a_row) + 12.3f - Spacing * static_cast<float>(Rows) * 0.5f, 0.0f,
            Spacing * static_cast<float>(a_column) + 17.0f - Spacing * static_cast<float>(Cols) * 0.5f};
}

float StressTestSpawner::SliderValue() const
{
    const engine::Slider* slider = UpdateIntervalSlider.Get();
    return slider != nullptr ? slider->Value() : 0.0f;
}

void StressTestSpawner::Spawn()
{
    ClearActors();
    if (m_template == nullptr)
    {
        return;
    }
    if (OffsetUpdates)
    {
        // The id is kept so that ClearActors can stop a sequence that is still spawning.
        m_offsetSpawn = StartSequence(OffsetSpawn());
    }
    else
    {
        SpawnIdentical();
    }
}

void StressTestSpawner::ClearActors()
{
    // The sequence has to stop first, or it would go on adding characters after the lists are
    // emptied.
    StopSequence(m_offsetSpawn);
    for (const engine::Handle<engine::Node>& root : m_spawned)
    {
        if (engine::Node* node = root.Get())
        {
            GetWorld().Destroy(*node);
        }
    }
    m_spawned.clear();
    m_actors.clear();
}

// m_template must not be null here; both callers test it.
bool StressTestSpawner::SpawnOne(int a_row, int a_column)
{
    engine::Node* root = m_template->Instantiate(GetWorld(), GridPosition(a_row, a_column), engine::Quat::Identity());
    if (root == nullptr)
    {
        return false;  // the template logged why
    }
    root->SetActive(true);
    // The root is recorded even when it holds no animator, so ClearActors still removes it;
    // m_actors can therefore be shorter than m_spawned.
    m_spawned.emplace_back(root);
    if (Orvo::OrvoAnimator* animator = root->GetComponentInChildren<Orvo::OrvoAnimator>())
    {
        // Without a slider the animator keeps its own interval.
        if (UpdateIntervalSlider.IsValid())
        {
            animator->SetUpdateInterval(SliderValue());
        }
        m_actors.emplace_back(animator);
    }
    return true;
}

// Does not clear anything itself: called directly, it adds a second grid on top of the first. The
// first failed instance ends the whole grid.
void StressTestSpawner::SpawnIdentical()
{
    if (m_template == nullptr)
    {
        return;
    }
    for (int row = 0; row < Rows; ++row)
    {
        for (int column = 0; column < Cols; ++column)
        {
            if (!SpawnOne(row, column))
            {
                return;
            }
        }
    }
}

engine::Sequence StressTestSpawner::OffsetSpawn()
{
    for (int row = 0; row < Rows; ++row)
    {
        for (int column = 0; column < Cols; ++column)
        {
            // The template is tested at every step because it can change while the sequence waits
            // between frames.
            if (m_template == nullptr || !SpawnOne(row, column))
            {
                co_return;
            }
            co_await engine::WaitFrame();
        }
    }
}

void StressTestSpawner::SetColums()
{
    if (const engine::Text* field = ColumnsInputField.Get())
    {
        ParseWhole(field->m_text, Cols);
    }
}

void StressTestSpawner::SetRows()
{
    if (const engine::Text* field = RowsInputField.Get())
    {
        ParseWhole(field->m_text, Rows);
    }
}

void StressTestSpawner::SetActorUpdateInterval()
{
    // SliderValue gives 0 without a slider, so this return keeps that 0 from reaching the
    // animators.
    if (!UpdateIntervalSlider.IsValid())
    {
        return;
    }
    const float interval = SliderValue();
    for (Orvo::OrvoAnimator* animator : Actors())
    {
        animator->SetUpdateInterval(interval);
    }
}

void StressTestSpawner::SetUpdateIntervalValue()
{
    if (engine::Text* text = UpdateIntervalValue.Get())
    {
        text->m_text = Format("%.3f", SliderValue());
    }
}

// Built anew on each call from weak handles, leaving out animators that have since been destroyed.
// Use the pointers at once and do not store them.
std::vector<Orvo::OrvoAnimator*> StressTestSpawner::Actors() const
{
    std::vector<Orvo::OrvoAnimator*> actors;
    for (const engine::Handle<Orvo::OrvoAnimator>& actor : m_actors)
    {
        if (Orvo::OrvoAnimator* animator = actor.Get())
        {
            actors.push_back(animator);
        }
    }
    return actors;
}

}  // namespace OrvoGameplay
