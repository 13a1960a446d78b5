/*
 * Turns signal changes into stop/go states and applies them to whoever is inside the volume.
 * OnCreate subscribes to the signals, the trigger callbacks keep passersbies and the walkers'
 * flags up to date, and the query methods compute their answers from that list on demand. Cars and
 * bicycles are handed to SemaphoreSystem::SetInsideJunction.
 */
#include "traffic/SemaphoreMovementSide.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/scene/Node.h"
#include "traffic/SemaphoreSystem.h"

void SemaphoreMovementSide::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("carSemaphores", &SemaphoreMovementSide::carSemaphores);
    a_fields.Add("peopleSemaphores", &SemaphoreMovementSide::peopleSemaphores);
}

void SemaphoreMovementSide::OnCreate()
{
    // The listeners hold a weak handle: a signal may outlive this side.
    const engine::Handle<SemaphoreMovementSide> self(this);
    for (const engine::Handle<ViewCarSemaphore>& car : carSemaphores)
    {
        if (ViewCarSemaphore* view = car.Get())
        {
            // One car signal feeds two independent states, so the arrow can be "go" while forward
            // traffic is stopped. Only changes are reported; until the first one arrives the
            // states keep their initial false.
            view->OnCarGreenChanged.Add(
                [self](bool a_state)
                {
                    if (SemaphoreMovementSide* side = self.Get())
                    {
                        side->ChangeForwardMoveState(a_state);
                    }
                });
            view->OnArrowChanged.Add(
                [self](bool a_state)
                {
                    if (SemaphoreMovementSide* side = self.Get())
                    {
                        side->ChangeArrowMoveState(a_state);
                    }
                });
        }
    }
    for (const engine::Handle<ViewPeopleSemaphore>& people : peopleSemaphores)
    {
        if (ViewPeopleSemaphore* view = people.Get())
        {
            view->OnPeopleGreenChanged.Add(
                [self](bool a_state)
                {
                    if (SemaphoreMovementSide* side = self.Get())
                    {
                        side->ChangePeopleMoveState(a_state);
                    }
                });
        }
    }
}

namespace
{
// The tag is checked on the collider's own node, while the walker may sit on a parent. A null
// result makes the stay and exit handlers treat the node as a possible car or bicycle.
engine::Walker* WalkerOf(const engine::Collider& a_collider)
{
    const engine::Node& node = a_collider.GetNode();
    return node.CompareTag("People") ? node.GetComponentInParent<engine::Walker>(true) : nullptr;
}
}  // namespace

void SemaphoreMovementSide::OnTriggerEnter(engine::Collider& a_other)
{
    if (engine::Walker* walker = WalkerOf(a_other))
    {
        // Walkers destroyed while listed (their exit may not find them any more) are dropped.
        std::erase_if(passersbies, [](const engine::Handle<engine::Walker>& a_w) { return !a_w.IsValid(); });
        passersbies.emplace_back(walker);
    }
}

void SemaphoreMovementSide::OnTriggerStay(engine::Collider& a_other)
{
    if (engine::Walker* walker = WalkerOf(a_other))
    {
        walker->m_insideCrossing = true;
        // Rewritten on every stay call, so a walker already on the crosswalk sees a signal change:
        // when peopleMoveState goes from true to false, its red-light flag becomes true.
        walker->m_redLight = !peopleMoveState;
        return;
    }
    SemaphoreSystem::SetInsideJunction(a_other.GetNode(), true);
}

void SemaphoreMovementSide::OnTriggerExit(engine::Collider& a_other)
{
    if (engine::Walker* walker = WalkerOf(a_other))
    {
        StartSequence(StopInside(engine::Handle<engine::Walker>(walker)));
        const auto entry =
            std::find_if(passersbies.begin(), passersbies.end(),
                         [walker](const engine::Handle<engine::Walker>& a_w) { return a_w == walker; });
        if (entry != passersbies.end())
        {
            // Only the first match goes, which keeps one entry for each collider still inside: a
            // walker with two colliders counts 2, then 1, then 0.
            passersbies.erase(entry);
        }
        return;
    }
    SemaphoreSystem::SetInsideJunction(a_other.GetNode(), false);
}

int SemaphoreMovementSide::PassersbiesOnCrosswalk() const
{
    // Destroyed walkers stay listed until the next walker enters, so the list's size would be too
    // high: three entries with one destroyed give 2.
    return static_cast<int>(std::count_if(passersbies.begin(), passersbies.end(),
                                          [](const engine::Handle<engine::Walker>& a_w)
                                          { return a_w.IsValid(); }));
}

bool SemaphoreMovementSide::IsPassersbiesMoving() const
{
    // The handle is tested before the speed is read, so destroyed walkers are passed over. A
    // walker at 0.05 counts as standing, and an empty list gives false.
    return std::any_of(passersbies.begin(), passersbies.end(),
                       [](const engine::Handle<engine::Walker>& a_w)
                       { return a_w && a_w->CurrentMoveSpeed() >= 0.1f; });
}

bool SemaphoreMovementSide::IsPassersbyCrossing() const
{
    // Stricter than IsPassersbiesMoving: the same walker must be both moving and crossing, so one
    // strolling along the kerb does not count.
    return std::any_of(passersbies.begin(), passersbies.end(),
                       [](const engine::Handle<engine::Walker>& a_w)
                       { return a_w && a_w->IsCrossingStreet() && a_w->CurrentMoveSpeed() >= 0.1f; });
}

// The handle is taken by value because the sequence outlives the call that starts it; a reference
// to the caller's temporary would dangle after the wait.
engine::Sequence SemaphoreMovementSide::StopInside(engine::Handle<engine::Walker> a_walker)
{
    co_await engine::WaitSeconds(1.0f);
    if (engine::Walker* walker = a_walker.Get())
    {
        walker->m_insideCrossing = false;
        walker->m_redLight = false;
        walker->m_animationState = walker->m_lastState;
    }
}
