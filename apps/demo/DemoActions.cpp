/*
 * Loads two event definitions, hands them to the character's demo input and records what each key
 * press led to. Load comes first and yields a definition or null for each action; the constructor
 * moves them into the input and keeps only whether each was there. AfterFrame then works as a
 * small state machine: a press opens an entry in m_figures, frames with the event playing fill it,
 * and the first frame without the event closes it. Only the newest entry is updated, so another
 * press during a watched action leaves the earlier entry as it stood.
 */
#include "apps/demo/DemoActions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "animation/core/OrvoAnimator.h"
#include "animation/core/OrvoEventDefinition.h"
#include "animation/gameplay/ExampleDemoInput.h"
#include "animation/records/OrvoAnimData.h"
#include "apps/demo/StickTimeline.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Node.h"

namespace orvodemo
{
namespace
{
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
}  // namespace

bool DemoActions::Load(const std::filesystem::path& a_folder, const std::shared_ptr<Orvo::OrvoAnimData>& a_data,
                       std::shared_ptr<Orvo::OrvoEventDefinition>& a_slide,
                       std::shared_ptr<Orvo::OrvoEventDefinition>& a_jump)
{
    for (auto& [name, out] : {std::pair<const char*, std::shared_ptr<Orvo::OrvoEventDefinition>*>{"slide", &a_slide},
                              {"jump", &a_jump}})
    {
        const std::filesystem::path file = a_folder / (std::string(name) + ".json");
        std::string error;
        std::shared_ptr<Orvo::OrvoEventDefinition> definition = Orvo::OrvoEventDefinition::LoadFile(file, error);
        if (definition == nullptr)
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        definition->SetTargetAnimData(a_data);
        // The line above resolves the event name, so the id can be tested only now; a negative one
        // leaves a null definition, and Load still succeeds.
        if (definition->Id < 0)
        {
            std::printf("%s: the database has no event '%s'; the %s is left out\n", file.string().c_str(),
                        definition->EventName.c_str(), name);
            definition = nullptr;
        }
        *out = std::move(definition);
    }
    return true;
}

// The two flags are taken from the pointers before the body moves them away.
DemoActions::DemoActions(engine::Node& a_character, std::shared_ptr<Orvo::OrvoEventDefinition> a_slide,
                         std::shared_ptr<Orvo::OrvoEventDefinition> a_jump)
    : m_animator(a_character.GetComponentInChildren<Orvo::OrvoAnimator>()),
      m_capsule(a_character.GetComponentInChildren<engine::CapsuleController>()),
      m_hasSlide(a_slide != nullptr),
      m_hasJump(a_jump != nullptr)
{
    if (auto* input = a_character.GetComponentInChildren<OrvoGameplay::ExampleDemoInput>())
    {
        input->m_slideDefinition = std::move(a_slide);
        input->m_jumpDefinition = std::move(a_jump);
    }
}

void DemoActions::AfterFrame(double a_time, const StickSample& a_keys)
{
    if (m_animator == nullptr)
    {
        return;
    }
    // The demo input takes the slide before the jump when both go down together.
    const bool slideDown = a_keys.slide && !m_slideHeld && m_hasSlide;
    // Both keys going down in one frame count as a slide only. The held flags below are updated in
    // any case, so the jump key must be released before it can count as a new press.
    const bool jumpDown = !slideDown && a_keys.jump && !m_jumpHeld && m_hasJump;
    m_slideHeld = a_keys.slide;
    m_jumpHeld = a_keys.jump;
    const float capsuleHeight = m_capsule != nullptr ? m_capsule->Height() : 0.0f;
    if (slideDown || jumpDown)
    {
        ActionFigures figures;
        figures.action = slideDown ? "slide" : "jump";
        figures.pressedS = a_time;
        // NaN stands for not measured, where 0 would read as a perfect result.
        figures.contactErrorM = k_nan;
        figures.contactHeightErrorM = k_nan;
        figures.capsuleHeightMinM = capsuleHeight;
        figures.backToMatchingS = k_nan;
        figures.warpAskedM = k_nan;
        m_figures.push_back(figures);
        m_watching = true;
        m_contactPassed = false;
    }
    if (!m_watching)
    {
        return;
    }
    ActionFigures& figures = m_figures.back();
    // On the call that saw the press the event must already be playing, or the action is closed
    // below as refused.
    if (m_animator->IsEventPlaying())
    {
        const bool first = !figures.entered;
        figures.entered = true;
        figures.capsuleHeightMinM = std::min(figures.capsuleHeightMinM, static_cast<double>(capsuleHeight));
        const std::vector<Orvo::EventContact>* contacts = m_animator->CurEventContacts();
        if (contacts == nullptr || contacts->empty() || m_contactPassed)
        {
            return;
        }
        // The root's own path against the asked root position at the contact (the animator's
        // prediction meets it by construction once warping ends): the frame that comes closest,
        // horizontally, up to the one the contact is passed on, and the root's height there.
        const engine::Vec3 root = m_animator->GetNode().Position();
        // Index 0 means the contact is still ahead, so the asked point is refreshed. The frame on
        // which the index moves on is still measured, against the last asked point; later frames
        // return above.
        if (m_animator->CurrentEventContactIndex() == 0)
        {
            m_desired = m_animator->NextEventContact_Desired_World().Position;
            if (first)
            {
                figures.warpAskedM =
                    engine::Distance(m_animator->NextEventContact_Actual_World().Position, m_desired);
            }
        }
        else
        {
            m_contactPassed = true;
        }
        const double gap = engine::Distance(root.Horizontal(), m_desired.Horizontal());
        // The isnan test lets the first gap in, as a comparison with NaN is false. Gaps of 0.30,
        // 0.12 and 0.15 m keep 0.12 and that frame's height.
        if (std::isnan(figures.contactErrorM) || gap < figures.contactErrorM)
        {
            figures.contactErrorM = gap;
            figures.contactHeightErrorM = root.y - m_desired.y;
        }
        return;
    }
    // A press at 2.0 s whose event is over at 3.5 s gives 1.5; a refused press keeps NaN.
    if (figures.entered)
    {
        figures.backToMatchingS = a_time - figures.pressedS;
    }
    // Ended, or refused at the press (the demo input acts only outside its slide and jump).
    m_watching = false;
}

}  // namespace orvodemo
