/*
 * Loads the city level into a world of its own, steps it frame by frame and keeps a record of what
 * happened for the pictures and figures. Load sets up the engine, reads the level, bakes the
 * navigation mesh and then calls Bind, which makes whatever the level file doesn't hold. StepFrame
 * advances the world, calls Bind again if the level was reloaded, and has Observe take one sample;
 * now and then it adds a map snapshot. Events from the monitors and the autopilot all pass through
 * Record. Load must have succeeded before the other methods are used, because they reach into the
 * scene it creates.
 */
#include "apps/city/CityRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "animation/core/OrvoAnimator.h"
#include "apps/city/Autopilot.h"
#include "apps/city/MissionMonitor.h"
#include "apps/common/StateHash.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/city/CarDriver.h"
#include "engine/city/Walker.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/jobs/JobSystem.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "mission/MissionTypes.h"
#include "mission/UIManager.h"
#include "mission/effects/SceneEffectTypes.h"
#include "scenarios/agents/NavCharacter.h"
#include "scenarios/city/CityLevel.h"
#include "scenarios/city/Stroller.h"
#include "scenarios/crossing/CrossingMonitor.h"
#include "scenarios/crossing/CrossingScene.h"
#include "scenarios/crossing/PedestrianBuilder.h"
#include "scenarios/databases/DefaultDatabase.h"
#include "scenarios/stealth/StealthAssets.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_AIBrain.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Door.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_OutFit.h"
#include "traffic/TrafficTypes.h"
#include "traffic/ViewCarSemaphore.h"
#include "traffic/ViewPeopleSemaphore.h"

namespace orvocity
{
namespace
{
using Clock = std::chrono::steady_clock;

// Physics advances in steps of 20 ms, fifty a second, set apart from the frame time that StepFrame
// passes in.
constexpr float k_physicsStep = 0.02f;
constexpr int k_snapshots = 4;  // map instants: the start, two between, the end

// Real time since a_from, for the load, bake and frame measurements only. The steady clock can't
// jump when the system's time is set, and simulated time comes from the world instead.
double Seconds(Clock::time_point a_from)
{
    return std::chrono::duration<double>(Clock::now() - a_from).count();
}

// A lamp counts as lit when its lens material has emission switched on. A head without that lens
// reads as unlit.
bool Lit(const std::shared_ptr<engine::Material>& a_lens)
{
    return a_lens && a_lens->IsKeywordEnabled("_EMISSION");
}

// Both parts are padded with zeros: 83.5 seconds gives "01:23.50".
std::string MinutesSeconds(double a_seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%05.2f", static_cast<int>(a_seconds / 60.0),
                  std::fmod(a_seconds, 60.0));
    return text;
}
// Guards that act: the boss's brain only offers it for a takedown.
int GuardCount(const engine::World& a_world)
{
    const std::vector<Vesk_AIBrain*> brains = a_world.FindAll<Vesk_AIBrain>();
    return static_cast<int>(std::count_if(brains.begin(), brains.end(),
                                          [](const Vesk_AIBrain* a_brain) { return a_brain->isIsAI; }));
}
}  // namespace

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The job system comes before the world, and the world before the physics, display, tweener and
// input that hold on to it. The navigation, mission and crossing monitors come after it, so they
// are gone before the world is.
struct CityRun::Scene
{
    explicit Scene(int a_threads) : jobs(engine::JobBackend::Tbb, a_threads), scope(jobs) {}

    engine::JobSystem jobs;
    engine::ScopedJobSystem scope;
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Display display{world};
    engine::Tweener tweener{world};
    engine::Input input{world};
    std::unique_ptr<Autopilot> autopilot;
    std::unique_ptr<engine::NavWorld> nav;
    std::unique_ptr<MissionMonitor> mission;
    std::unique_ptr<crossing::CrossingMonitor> monitor;
    // Plain pointers to components that live in the world. They are dead once the level is
    // reloaded, so Bind empties the list before it spawns new strollers.
    std::vector<city::Stroller*> strollers;
    // Turns empty when the player's node is destroyed, which is how StepFrame notices that the
    // level was reloaded.
    engine::Handle<engine::Node> player;
};

CityRun::CityRun(CityRunOptions a_options) : m_options(std::move(a_options))
{
}

// Defined here and not in the class because the unique_ptr can only delete a Scene where the type
// is complete.
CityRun::~CityRun() = default;

engine::World& CityRun::World() const
{
    return m_scene->world;
}

// Stops at the first step that fails and returns false, with the reason already logged. The scene
// may then be half set up, so the run must not be stepped after a failure.
bool CityRun::Load()
{
    const Clock::time_point start = Clock::now();
    // The component types have to be known before LoadScene reads a level made of them.
    RegisterTrafficTypes();
    RegisterStealthTypes();
    RegisterMissionTypes();
    RegisterSceneEffectTypes();
    // Seeded before the world exists, so that whatever draws from the global generator during
    // loading repeats with the same seed.
    engine::Random::Global().Seed(m_options.seed);
    m_scene = std::make_unique<Scene>(m_options.threads);
    engine::World& world = m_scene->world;
    world.SetPhysicsDelta(k_physicsStep);
    city::ConfigureCityPhysics(m_scene->physics);
    // The game's buttons on a keyboard, as its input settings would bind them; the autopilot's
    // timeline presses them by name.
    for (const auto& [name, key] :
         {std::pair{"Crouch", engine::EKey::C}, std::pair{"DragBody", engine::EKey::G},
          std::pair{"Melee", engine::EKey::F}, std::pair{"PickUp", engine::EKey::E},
          std::pair{"Disguise", engine::EKey::T}, std::pair{"Interact", engine::EKey::Q},
          std::pair{"Holster", engine::EKey::H}, std::pair{"Reload", engine::EKey::R},
          std::pair{"Fire4", engine::EKey::V}})
    {
        m_scene->input.BindButton(name, key);
    }
    // Without an input file the world runs with no device attached. A timeline that can't be used
    // has already been reported by Autopilot::Load, so nothing is logged again here.
    if (!m_options.input.empty())
    {
        m_scene->autopilot = Autopilot::Load(m_options.input);
        if (m_scene->autopilot == nullptr)
        {
            return false;
        }
        // The callback captures this, so the CityRun must stay at the same address while its scene
        // lives. The time is read when the event comes in, not when the callback is made.
        m_scene->autopilot->Attach(world, [this](const std::string& a_kind, const std::string& a_text)
                                   { Record(m_scene->world.GetTime().FrameTime(), a_kind, a_text); });
        // Input gets a bare pointer; the scene keeps the ownership.
        m_scene->input.SetDevice(m_scene->autopilot.get());
    }
    // The level names the stealth characters' skeleton and controllers by paths relative to
    // itself: it is run from a copy beside the tree StealthAssets writes (with its effects).
    const std::filesystem::path& root = scenarios::StealthAssets::Root();
    if (root.empty())
    {
        return false;  // the asset tree logged why
    }
    // Passing an error code makes the check return false on a missing or unreadable path instead
    // of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_options.level, ec))
    {
        engine::Log::Error("City level '" + m_options.level.string() + "': cannot read the file");
        return false;
    }
    // The copy has a fixed name and overwrites an earlier one, so a changed level is picked up on
    // the next load.
    const std::filesystem::path level = root / "city-level.json";
    std::filesystem::copy_file(m_options.level, level, std::filesystem::copy_options::overwrite_existing, ec);
    const std::filesystem::path effects = m_options.level.parent_path() / "effects";
    // Testing ec first keeps the error of the level's copy, which a second copy would replace. A
    // level without an effects directory beside it is fine and copies nothing.
    if (!ec && std::filesystem::is_directory(effects))
    {
        std::filesystem::copy(
            effects, root / "effects",
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec)
    {
        engine::Log::Error("City level '" + m_options.level.string() +
                           "': cannot be copied beside the stealth assets (" + ec.message() + ")");
        return false;
    }
    // The level is the build list's only scene, so that the panels' restart reloads it.
    world.SetBuildList({level});
    if (!world.LoadScene(0))
    {
        return false;
    }
    // Checked once here because Bind, Observe and StateHash all rely on there being a player.
    if (world.FindWithTag("Player") == nullptr)
    {
        engine::Log::Error("City level '" + m_options.level.string() + "': no object tagged \"Player\"");
        return false;
    }

    // The navigation mesh is baked from the ground and the obstacles as the file places them
    // (door leaves are on their own layer: the mesh runs through every doorway).
    const Clock::time_point bake = Clock::now();
    // Baked before Bind, since the strollers spawned there walk on this mesh with agents of their
    // own.
    m_scene->nav = std::make_unique<engine::NavWorld>(world);
    engine::NavMeshBuildSettings settings;
    settings.m_agentRadius = scenarios::NavCharacterSetup::k_radius;
    settings.m_agentHeight = scenarios::NavCharacterSetup::k_height;
    // One bit per layer. Geometry on another layer neither carries the mesh nor cuts a hole in it.
    settings.m_layerMask = (1u << crossing::k_groundLayer) | (1u << city::k_obstacleLayer);
    if (!m_scene->nav->BuildNavMesh(settings))
    {
        return false;
    }
    m_navBakeSeconds = Seconds(bake);
    // Bind uses the database and the guards' controller without testing them, so a failed bake has
    // to end the load here.
    if (scenarios::BakedDefaultDatabase().data == nullptr || scenarios::StealthAssets::Player() == nullptr ||
        scenarios::StealthAssets::Guard() == nullptr)
    {
        return false;  // the bake or the asset tree logged why
    }
    // Has to exist before Bind, which calls Rebind on it.
    m_scene->mission =
        std::make_unique<MissionMonitor>(world, [this](const std::string& a_kind, const std::string& a_text)
                                         { Record(m_scene->world.GetTime().FrameTime(), a_kind, a_text); });
    Bind();

    world.ForEachNode(
        [this](const engine::Node& a_node)
        {
            const auto* box = a_node.GetComponent<engine::BoxCollider>();
            // Only solid boxes on the obstacle layer count as walls; triggers on it block nobody
            // and are left out.
            if (box != nullptr && a_node.Layer() == city::k_obstacleLayer && !box->IsTrigger())
            {
                const engine::Bounds bounds = box->WorldBounds();
                const engine::Vec3 lo = bounds.center - bounds.extents;
                const engine::Vec3 hi = bounds.center + bounds.extents;
                // Stored as minX, maxX, minZ, maxZ, the order GroundBox expects. A box centred at
                // x = 10 with an extent of 2 covers 8 to 12. The height is dropped.
                m_footprints.push_back({lo.x, hi.x, lo.z, hi.z});
            }
        });

    // Every brain adds a route, even an empty one when it has no path. Unset points are skipped,
    // so the line joins the points on either side.
    for (const Vesk_AIBrain* brain : world.FindAll<Vesk_AIBrain>())
    {
        std::vector<engine::Vec3> route;
        for (const engine::Handle<engine::Node>& point : brain->walkingPath)
        {
            if (point)
            {
                route.push_back(point->Position());
            }
        }
        m_routes.push_back(std::move(route));
    }
    for (const Vesk_Door* door : world.FindAll<Vesk_Door>())
    {
        // The pivot marks the hinge when there is one, otherwise the door's own node serves. Both
        // the place and the lock are as they were at load, so a door unlocked later still shows as
        // locked on the map.
        m_doors.emplace_back(door->Pivot ? door->Pivot->Position() : door->GetNode().Position(),
                             door->Locked);
    }
    // Counted from the top of Load, so it includes the time of the bake.
    m_loadSeconds = Seconds(start);
    Record(0.0, "start",
           "city level loaded: " + std::to_string(world.FindAll<engine::CarDriver>().size()) + " cars, " +
               std::to_string(world.FindAll<engine::Walker>().size()) + " pedestrians, " +
               std::to_string(m_scene->strollers.size()) + " strollers, " +
               std::to_string(GuardCount(world)) + " guards; navigation mesh of " +
               std::to_string(m_scene->nav->Mesh()->TileCount()) + " tiles baked in " +
               orvoapp::Format("%.2f", m_navBakeSeconds) + " s");
    m_snapshots.push_back(Snapshot());
    // Four snapshots have three intervals between them: a run of 90 seconds takes them at 0, 30,
    // 60 and 90.
    m_nextSnapshot = m_options.seconds / (k_snapshots - 1);
    return true;
}

// Makes everything that the level file doesn't contain: controllers, pedestrian builders, the
// crossing monitor and the strollers. It runs once from Load and again after each reload, so
// anything made in code that hangs on the level's objects belongs here, or it will be missing
// after a restart.
void CityRun::Bind()
{
    engine::World& world = m_scene->world;
    m_scene->player = world.FindWithTag("Player");
    // The characters' animators are authored bare; their controllers are the stealth set's.
    for (Vesk_Health* health : world.FindAll<Vesk_Health>(true))
    {
        engine::Animator* animator = health->GetComponent<engine::Animator>();
        // Only a bare animator is filled in; one that already has a controller keeps it.
        if (animator != nullptr && animator->Controller() == nullptr)
        {
            animator->SetControllerAsset(scenarios::StealthAssets::Guard());
        }
    }
    crossing::InstallPedestrianBuilders(world, m_options.seed + 1000u);
    m_scene->monitor = std::make_unique<crossing::CrossingMonitor>(world);
    m_scene->monitor->AfterFrame();
    // These follow the counts of the monitor made just above. Keeping the old values over a
    // restart would swallow events: with 3 left here, the first three new crossings on red would
    // not be reported.
    m_lastRed = 0;
    m_lastHits = 0;

    m_scene->strollers.clear();
    const scenarios::DefaultDatabase& database = scenarios::BakedDefaultDatabase();
    const engine::Node* points = world.FindByPath("Plaza/Strollers");
    const int available = points != nullptr ? static_cast<int>(points->Children().size()) : 0;
    // A stroller needs a point to start from, so the smaller number wins. Asking for 20 with 12
    // points gives 12 and a warning, and a missing group of points counts as zero.
    const int count = std::min(m_options.strollers, available);
    if (count < m_options.strollers)
    {
        engine::Log::Warning("City level '" + m_options.level.string() + "': " + std::to_string(available) +
                             " stroller points for " + std::to_string(m_options.strollers) + " strollers");
    }
    const city::Stroller::Region plaza{city::k_plazaMin, city::k_plazaMin, city::k_plazaMax,
                                       city::k_plazaMax};
    // A generator of its own, so that choosing the facings doesn't shift the sequence the rest of
    // the level draws from the global one.
    engine::Random facings(m_options.seed);
    for (int i = 0; i < count; ++i)
    {
        const engine::Node& point = *points->Children()[static_cast<std::size_t>(i)];
        // The last argument is the stroller's seed, with the run's seed in the upper 32 bits and
        // the index in the lower. Seed 7 and index 3 give 30064771075. Two strollers of a run thus
        // never share a seed, and the same options give the same seeds again.
        m_scene->strollers.push_back(&city::Stroller::Spawn(
            world, "Stroller " + std::to_string(i), point.Position(), facings.Range(-180.0f, 180.0f),
            city::k_strollerLayer, database.data, database.skeleton, plaza,
            (static_cast<std::uint64_t>(m_options.seed) << 32) + static_cast<std::uint64_t>(i)));
    }
    m_strollerLast.clear();
    m_scene->mission->Rebind();
    if (m_scene->autopilot != nullptr)
    {
        m_scene->autopilot->Reset();
    }
}

void CityRun::Restart()
{
    // Goes the way a player would, through the panel's restart button. Nothing is rebuilt here:
    // StepFrame sees the player's handle go empty and calls Bind. Without a UIManager in the level
    // the call does nothing.
    if (UIManager* ui = m_scene->world.FindFirst<UIManager>())
    {
        ui->OnPressRestartButton();
    }
}

EMissionOutcome CityRun::Outcome() const
{
    return m_scene->mission->Outcome();
}

float CityRun::PlayerHealth() const
{
    return m_scene->mission->PlayerHealth();
}

// Runs one frame and tells whether another may follow. It returns false after the last frame, and
// also without stepping when the run was over already.
bool CityRun::StepFrame()
{
    engine::World& world = m_scene->world;
    // Frame times are added up and may land a hair below the limit: ten times 0.1 in double comes
    // to 0.9999999999999999. The tolerance avoids an extra frame in that case.
    if (world.GetTime().FrameTime() >= m_options.seconds - 1e-9 ||
        (m_options.stopAtEnd && m_scene->mission->Outcome() != EMissionOutcome::Running))
    {
        return false;
    }
    const Clock::time_point start = Clock::now();
    world.Step(m_options.frameDelta);
    // Only the world's step is timed; the observing and the snapshots below are not part of it.
    const double millis = 1000.0 * Seconds(start);
    m_frameMillis.push_back(millis);
    m_runSeconds += millis / 1000.0;
    ++m_frames;
    const double now = world.GetTime().FrameTime();
    if (!m_scene->player)
    {
        // A restart reloaded the level at the end of the frame: everything made in code goes
        // with it and is made again.
        ++m_restarts;
        // Has to come before Observe, which uses the new player and strollers. The old pointers
        // must not be touched any more.
        Bind();
        Record(now, "restart", "the level was loaded again");
    }
    Observe();
    // Read after Observe, which lets the mission monitor see this frame first. The other way round
    // the outcome would lag by one frame.
    const EMissionOutcome outcome = m_scene->mission->Outcome();
    const bool ended = m_options.stopAtEnd && outcome != EMissionOutcome::Running;
    const bool over = ended || now >= m_options.seconds - 1e-9;
    // The last frame is recorded even when no snapshot is due: a run of 90 seconds won at 40 has
    // them at 0, 30 and 40. When both conditions hold there is still only one.
    if (now >= m_nextSnapshot - 1e-9 || over)
    {
        m_snapshots.push_back(Snapshot());
        m_nextSnapshot += m_options.seconds / (k_snapshots - 1);
    }
    if (over)
    {
        Record(now, "end",
               outcome == EMissionOutcome::Won    ? "the level was won in " + MinutesSeconds(now)
               : outcome == EMissionOutcome::Lost ? "the level was lost after " + MinutesSeconds(now)
                                                  : "time is up: the level was not won");
    }
    return !over;
}

void CityRun::Run()
{
    while (StepFrame())
    {
    }
}

// The single way into the list of events. Quiet silences the printing only; the event is stored
// all the same. Printing comes first because the strings are moved away afterwards.
void CityRun::Record(double a_time, std::string a_kind, std::string a_text)
{
    if (!m_options.quiet)
    {
        std::printf("[%s] %-9s %s\n", MinutesSeconds(a_time).c_str(), a_kind.c_str(), a_text.c_str());
    }
    m_events.push_back({a_time, std::move(a_kind), std::move(a_text)});
}

void CityRun::Observe()
{
    engine::World& world = m_scene->world;
    const double now = world.GetTime().FrameTime();
    // Runs first, as the health in the sample and the outcome StepFrame reads next both come from
    // this monitor.
    m_scene->mission->AfterFrame();
    crossing::CrossingMonitor& monitor = *m_scene->monitor;
    monitor.AfterFrame();
    // Compares a running count with the last one reported. If it rises from 2 to 4 within a frame,
    // one event is recorded and both crossings are marked as reported.
    if (monitor.RedCrossings() > m_lastRed)
    {
        Record(now, "red", "a car crossed its stop line on red");
        m_lastRed = monitor.RedCrossings();
    }
    if (monitor.Hits() > m_lastHits)
    {
        Record(now, "hit", "a car knocked a pedestrian down");
        m_lastHits = monitor.Hits();
    }

    FrameSample sample;
    sample.time = static_cast<float>(now);
    sample.player = m_scene->player->Position();
    sample.health = m_scene->mission->PlayerHealth();
    if (const Vesk_OutFit* outfit = m_scene->player->GetComponent<Vesk_OutFit>())
    {
        sample.outfit = outfit->OutfitID;
    }
    for (const Vesk_AIBrain* brain : world.FindAll<Vesk_AIBrain>())
    {
        const StateEnum state = brain->currentState;
        // Three states count as alerted, WALK among them. DIED is counted apart, so a guard adds
        // to one of the two numbers at most.
        sample.alerted +=
            state == StateEnum::WALK || state == StateEnum::SHOOT || state == StateEnum::FINDING ? 1 : 0;
        sample.guardsDown += state == StateEnum::DIED ? 1 : 0;
    }
    m_strollerLast.resize(m_scene->strollers.size());
    float speedSum = 0.0f;
    for (std::size_t i = 0; i < m_scene->strollers.size(); ++i)
    {
        const city::Stroller& stroller = *m_scene->strollers[i];
        const engine::Vec3 position = stroller.GetNode().Position();
        sample.walkingStrollers += stroller.Walking() ? 1 : 0;
        if (!m_samples.empty())
        {
            // Speed over the ground, with height left out: 0.03 m in a frame of 0.02 s is 1.5 m/s.
            speedSum += engine::Distance(position.Horizontal(), m_strollerLast[i].Horizontal()) /
                        m_options.frameDelta;
        }
        m_strollerLast[i] = position;
        // How far the navigation agent's own position and the character's have moved apart on the
        // ground. The sum and the count grow by one entry per stroller and frame, so the mean in
        // Figures is over all of those.
        const double drift =
            engine::Distance(stroller.Agent().NextPosition().Horizontal(), position.Horizontal());
        m_driftSum += drift;
        m_driftMax = std::max(m_driftMax, drift);
        ++m_driftSamples;
    }
    // Averages over all strollers, the standing ones too: with half of 20 walking at 1.4 m/s the
    // result is 0.7. Without strollers the division is skipped.
    if (!m_scene->strollers.empty())
    {
        sample.strollerSpeed = speedSum / static_cast<float>(m_scene->strollers.size());
    }
    for (const engine::Walker* walker : world.FindAll<engine::Walker>())
    {
        sample.waitingPedestrians += walker->IsWaiting() ? 1 : 0;
    }
    m_samples.push_back(sample);
}

// Copies plain values out of the world and keeps no pointers, so a snapshot can still be drawn
// after a reload has destroyed the nodes it came from.
MapSnapshot CityRun::Snapshot() const
{
    const engine::World& world = m_scene->world;
    MapSnapshot snap;
    snap.time = world.GetTime().FrameTime();
    for (const engine::CarDriver* car : world.FindAll<engine::CarDriver>())
    {
        snap.cars.push_back(car->GetNode().Position());
        snap.carYaws.push_back(car->GetNode().Yaw());
    }
    for (const engine::Walker* walker : world.FindAll<engine::Walker>())
    {
        snap.pedestrians.push_back(walker->GetNode().Position());
    }
    for (const city::Stroller* stroller : m_scene->strollers)
    {
        snap.strollers.push_back(stroller->GetNode().Position());
    }
    for (const Vesk_AIBrain* brain : world.FindAll<Vesk_AIBrain>())
    {
        const engine::Node& node = brain->GetNode();
        // The state travels as a bare number, and DrawGuard in CityPictures compares it with fixed
        // values; reordering StateEnum would change the picture.
        snap.guards.push_back({node.Position(), node.Yaw(), brain->lookRadius, brain->lookAngle,
                               static_cast<int>(brain->currentState)});
    }
    for (const ViewCarSemaphore* head : world.FindAll<ViewCarSemaphore>())
    {
        // The first lit lens wins in the order green, yellow, red, so a head with two lenses lit
        // is shown by the earlier one. The dash means that none is lit.
        const char lit = Lit(head->greenMat)    ? 'g'
                         : Lit(head->yellowMat) ? 'y'
                         : Lit(head->redMat)    ? 'r'
                                                : '-';
        snap.lights.push_back({head->GetNode().Position(), lit, false});
    }
    for (const ViewPeopleSemaphore* head : world.FindAll<ViewPeopleSemaphore>())
    {
        const char lit = Lit(head->greenMat) ? 'g' : Lit(head->redMat) ? 'r' : '-';
        // The flag marks a pedestrians' head, which the inset draws smaller. These heads have no
        // yellow to test.
        snap.lights.push_back({head->GetNode().Position(), lit, true});
    }
    return snap;
}

orvoapp::GroundBox CityRun::Ground() const
{
    return {-city::k_groundHalf, city::k_groundHalf, -city::k_groundHalf, city::k_groundHalf};
}

// Gathers everything anew from the world and the monitors on each call, including the full state
// hash. Callers that need several values should keep the result.
CityFigures CityRun::Figures() const
{
    CityFigures f;
    const engine::World& world = m_scene->world;
    f.simulated = world.GetTime().FrameTime();
    f.frames = m_frames;
    f.strollers = static_cast<int>(m_scene->strollers.size());
    f.guards = GuardCount(world);
    for (const city::Stroller* stroller : m_scene->strollers)
    {
        f.strollerLegs += stroller->Legs();
        f.strollerFailedLegs += stroller->FailedLegs();
        engine::NavMeshHit hit;
        // Looks for the mesh within 1 m of the stroller. Finding none there counts the stroller as
        // having left it.
        if (!m_scene->nav->SamplePosition(stroller->GetNode().Position(), 1.0f, engine::k_navAllAreas, hit))
        {
            ++f.strollersOffMesh;
        }
    }
    f.strollerDriftMean = m_driftSamples > 0 ? m_driftSum / static_cast<double>(m_driftSamples) : 0.0;
    f.strollerDriftMax = m_driftMax;
    f.cars = static_cast<int>(world.FindAll<engine::CarDriver>().size());
    f.pedestrians = static_cast<int>(world.FindAll<engine::Walker>().size());
    // The monitor is made again by Bind, so these crossing counts start over with each restart,
    // while the frames and times above and below run on.
    f.carCrossings = m_scene->monitor->CarCrossings();
    f.redCrossings = m_scene->monitor->RedCrossings();
    f.pedestrianCrossings = m_scene->monitor->PedestrianCrossings();
    f.hits = m_scene->monitor->Hits();
    f.navTiles = m_scene->nav->Mesh()->TileCount();
    f.navBakeSeconds = m_navBakeSeconds;
    f.loadSeconds = m_loadSeconds;
    f.runSeconds = m_runSeconds;
    f.frameMillis = m_frameMillis;
    f.stateHash = StateHash();
    f.won = Outcome() == EMissionOutcome::Won;
    f.lost = Outcome() == EMissionOutcome::Lost;
    f.restarts = m_restarts;
    return f;
}

// Folds the moving state into one number, so that two runs can be compared by a single value. Each
// step feeds the previous result back in, which makes the order of visits count: reordering these
// loops or adding a field changes the hash even when the world is the same.
std::uint64_t CityRun::StateHash() const
{
    using orvoapp::Fnv;
    const engine::World& world = m_scene->world;
    std::uint64_t hash = orvoapp::k_fnvOffset;
    hash = Fnv(Fnv(hash, m_scene->player->Position()), m_scene->player->Rotation());
    for (const engine::CarDriver* car : world.FindAll<engine::CarDriver>())
    {
        hash = Fnv(Fnv(hash, car->GetNode().Position()), car->CurrentSpeed());
    }
    for (const Vesk_AIBrain* brain : world.FindAll<Vesk_AIBrain>())
    {
        hash = Fnv(Fnv(hash, brain->GetNode().Position()), brain->GetNode().Rotation());
        hash = Fnv(hash, static_cast<std::uint32_t>(brain->currentState));
    }
    for (const engine::Walker* walker : world.FindAll<engine::Walker>())
    {
        hash = Fnv(hash, walker->GetNode().Position());
    }
    for (const city::Stroller* stroller : m_scene->strollers)
    {
        const engine::Node& node = stroller->GetNode();
        hash = Fnv(Fnv(hash, node.Position()), node.Rotation());
        const Orvo::OrvoAnimator& animator = stroller->Animator();
        // The chosen pose and its time are hashed as well as the joints, so strollers that stand
        // alike but are at different points of their animation still differ.
        hash = Fnv(hash, static_cast<std::uint32_t>(animator.m_chosenPose.PoseId));
        hash = Fnv(hash, animator.m_chosenPose.Time);
        // A stroller without this component adds only its place, rotation and chosen pose.
        if (const auto* animation = node.GetComponent<engine::AnimationComponent>())
        {
            for (const engine::Transform& joint : animation->Pose())
            {
                hash = Fnv(Fnv(hash, joint.translation), joint.rotation);
            }
        }
    }
    return hash;
}

}  // namespace orvocity
