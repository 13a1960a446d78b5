// The light programmes of the three controllers, observed lamp by lamp over simulated time and
// compared with the programme that the authored durations give.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TrafficTestKit.h"
#include "engine/core/Log.h"

namespace
{
using crossing::CrossingOptions;
using crossing::CrossingTimings;
using crossing::ECrossingKind;

// One stretch of time during which no lamp changes. Its length must lie in
// [nominal, nominal + quanta * frame delta]: every timed wait and every flashing toggle may end
// up to one frame late, never early.
struct Segment
{
    std::string state;
    double nominal = 0.0;
    int quanta = 0;
};

// Lamp states of the signal groups: car heads "RYGA", pedestrian heads "RG", '-' when dark.
struct Lamps
{
    std::string first = "R---";
    std::string second = "R---";
    std::string people = "R-";
};

// Turns the authored durations into the segments a viewer should see. Cycle picks the phases,
// Flash expands the blinking and Add appends the result, so calls must come in order of time.
class ExpectedProgramme
{
public:
    ExpectedProgramme(ECrossingKind a_kind, const CrossingTimings& a_timings) : m_kind(a_kind), m_t(a_timings)
    {
    }

    // The order of the heads must match the one in Observe, since the two strings are compared
    // whole. One-way shows the N and S heads; the other kinds add E and W. The one-way red pause,
    // for example, reads "R--- R--- R- R-".
    std::string Render(const Lamps& a_lamps) const
    {
        std::ostringstream s;
        s << a_lamps.first << ' ' << a_lamps.first;
        if (m_kind != ECrossingKind::OneWay)
        {
            s << ' ' << a_lamps.second << ' ' << a_lamps.second;
        }
        const int people = m_kind == ECrossingKind::OneWay ? 2 : 4;
        for (int i = 0; i < people; ++i)
        {
            s << ' ' << a_lamps.people;
        }
        return s.str();
    }

    // Merges with the previous segment when the lamps look the same, because the test sees changes
    // and nothing else. The last dark spell of the arrow is plain red, so its 0 s and 1 quantum
    // join the 1.0 s red pause into one segment of 1.0 s and 2 quanta.
    void Add(const Lamps& a_lamps, double a_nominal, int a_quanta)
    {
        const std::string state = Render(a_lamps);
        if (!m_segments.empty() && m_segments.back().state == state)
        {
            m_segments.back().nominal += a_nominal;
            m_segments.back().quanta += a_quanta;
            return;
        }
        m_segments.push_back({state, a_nominal, a_quanta});
    }

    // Steady lit phase and its flashing. The first toggle re-lights the lit lamp, so the lamp
    // stays lit for two more half-periods; then maxFlickCount dark spells, the last one ending
    // on the next frame.
    void Flash(const Lamps& a_lit, const Lamps& a_dark, double a_steady)
    {
        const double r = m_t.flickRate;
        if (m_t.maxFlickCount == 0)
        {
            Add(a_lit, a_steady, 2);
            return;
        }
        // With a steady time of 2.0 s, a half-period of 0.1 s and three dark spells the result is
        // lit 2.2, dark 0.1, lit 0.1, dark 0.1, lit 0.1, dark 0 s. The three quanta are for the
        // steady wait and the two half-periods.
        Add(a_lit, a_steady + 2.0 * r, 3);
        for (int i = 1; i <= m_t.maxFlickCount; ++i)
        {
            Add(a_dark, i < m_t.maxFlickCount ? r : 0.0, 1);
            if (i < m_t.maxFlickCount)
            {
                Add(a_lit, r, 1);
            }
        }
    }

    void CarPhase(bool a_first)
    {
        Lamps l;
        // A reference into l, so the later writes through it change l alone; lit and dark are
        // copies and keep the other road at red.
        std::string& way = a_first ? l.first : l.second;
        way = "RY--";
        Add(l, m_t.yellowTime, 1);
        Lamps lit = l;
        Lamps dark = l;
        (a_first ? lit.first : lit.second) = m_kind == ECrossingKind::TogetherArrow ? "--GA" : "--G-";
        (a_first ? dark.first : dark.second) = "----";
        Flash(lit, dark, m_t.greenTime);
        way = "-Y--";
        Add(l, m_t.yellowTime, 1);
        way = "R---";
        Add(l, m_t.redTime, 1);
    }

    void ArrowPhase(bool a_first)
    {
        Lamps lit;
        Lamps dark;
        (a_first ? lit.first : lit.second) = "R--A";
        Flash(lit, dark, m_t.arrowTime);
        Add(Lamps{}, m_t.redTime, 1);
    }

    // Both roads stay red. Unlike the arrow's, the dark state "--" differs from the red pause, so
    // the last dark spell remains a segment of its own.
    void PeoplePhase()
    {
        Lamps lit;
        Lamps dark;
        lit.people = "-G";
        dark.people = "--";
        Flash(lit, dark, m_t.peopleTime);
        Add(Lamps{}, m_t.redTime, 1);
    }

    // a_firstIsA picks the road that goes first in the car and arrow phases; the one-way case has
    // one road and ignores it. TogetherArrow needs no arrow phase because its car phase lights the
    // arrow with the green.
    void Cycle(bool a_firstIsA)
    {
        switch (m_kind)
        {
            case ECrossingKind::OneWay:
                CarPhase(true);
                PeoplePhase();
                break;
            case ECrossingKind::Standard:
                CarPhase(a_firstIsA);
                CarPhase(!a_firstIsA);
                ArrowPhase(a_firstIsA);
                ArrowPhase(!a_firstIsA);
                PeoplePhase();
                break;
            case ECrossingKind::TogetherArrow:
                CarPhase(a_firstIsA);
                CarPhase(!a_firstIsA);
                PeoplePhase();
                break;
        }
    }

    // An upper bound rather than the bare sum: 0.05 s per quantum exceeds the longest frame delta
    // in the case table, 0.04 s. With longer frames the run could end before the last segment
    // does.
    double TotalNominal() const
    {
        double total = 0.0;
        for (const Segment& s : m_segments)
        {
            total += s.nominal + s.quanta * 0.05;
        }
        return total;
    }

    std::vector<Segment> m_segments;

private:
    ECrossingKind m_kind;
    CrossingTimings m_t;
};

// Builds the state string from the live scene. An absent node yields a "missing" text, which
// matches no rendered state and so makes the comparison fail.
std::string Observe(engine::World& a_world, ECrossingKind a_kind)
{
    std::vector<std::string> ids = {"carN", "carS"};
    if (a_kind != ECrossingKind::OneWay)
    {
        ids.insert(ids.end(), {"carE", "carW"});
    }
    ids.insert(ids.end(), {"pplN", "pplS"});
    if (a_kind != ECrossingKind::OneWay)
    {
        ids.insert(ids.end(), {"pplE", "pplW"});
    }
    std::string state;
    for (const std::string& id : ids)
    {
        engine::Node* node = a_world.FindByPath("Signals/" + id);
        if (node == nullptr)
        {
            return "missing " + id;
        }
        if (!state.empty())
        {
            state += ' ';
        }
        if (const auto* car = node->GetComponent<ViewCarSemaphore>())
        {
            state += traffictest::CarLamps(*car);
        }
        else if (const auto* people = node->GetComponent<ViewPeopleSemaphore>())
        {
            state += traffictest::PeopleLamps(*people);
        }
    }
    return state;
}

struct ProgrammeCase
{
    const char* name;
    ECrossingKind kind;
    float frameDelta;
    bool viewsFirst = true;
    bool blockFirstWay = true;
    float flickRate = 0.1f;
    int maxFlickCount = 3;
};

std::ostream& operator<<(std::ostream& a_out, const ProgrammeCase& a_case)
{
    return a_out << a_case.name;
}

class ControllerProgramme : public ::testing::TestWithParam<ProgrammeCase>
{
};

TEST_P(ControllerProgramme, LampSwitchTimesFollowTheAuthoredDurationsForTwoCycles)
{
    const ProgrammeCase& c = GetParam();
    CrossingOptions options;
    options.kind = c.kind;
    options.viewsFirst = c.viewsFirst;
    options.blockFirstWay = c.blockFirstWay;
    options.timings = {.greenTime = 2.0f,
                       .yellowTime = 0.5f,
                       .redTime = 1.0f,
                       .peopleTime = 1.5f,
                       .arrowTime = 1.2f,
                       .flickRate = c.flickRate,
                       .maxFlickCount = c.maxFlickCount};

    engine::LogCapture log;
    engine::World world;
    // The step count in the loop divides by this same 0.02 s, so the two must stay equal.
    world.SetPhysicsDelta(0.02f);
    ASSERT_TRUE(traffictest::LoadCrossing(world, options));

    ExpectedProgramme expected(c.kind, options.timings);
    expected.Add(Lamps{}, 0.0, 1);  // all red from creation until the first frame
    expected.Cycle(c.blockFirstWay);
    expected.Cycle(c.blockFirstWay);

    // Observe, after every frame, which lamps are lit; a new segment starts at each change.
    struct Observed
    {
        std::string state;
        double start;
    };
    std::vector<Observed> observed{{Observe(world, c.kind), 0.0}};
    const double runFor = expected.TotalNominal() + 1.0;
    std::set<long> stepsPerFrame;
    while (world.GetTime().FrameTime() < runFor)
    {
        const double physicsBefore = world.GetTime().PhysicsTime();
        world.Step(c.frameDelta);
        // Rounding removes the floating-point error of the division. A 0.01 s frame gives 0 or 1
        // step, a 0.04 s frame gives 2.
        stepsPerFrame.insert(std::lround((world.GetTime().PhysicsTime() - physicsBefore) / 0.02));
        const std::string state = Observe(world, c.kind);
        if (state != observed.back().state)
        {
            observed.push_back({state, world.GetTime().FrameTime()});
        }
    }
    // The frame delta gives the intended number of physics steps per frame.
    const std::set<long> intended = c.frameDelta < 0.015f  ? std::set<long>{0, 1}
                                    : c.frameDelta < 0.03f ? std::set<long>{1}
                                                           : std::set<long>{2};
    EXPECT_EQ(stepsPerFrame, intended);

    // Strictly more, because the length of a segment is measured up to the start of the next one.
    ASSERT_GT(observed.size(), expected.m_segments.size());
    for (std::size_t i = 0; i < expected.m_segments.size(); ++i)
    {
        const Segment& e = expected.m_segments[i];
        const double length = observed[i + 1].start - observed[i].start;
        SCOPED_TRACE(::testing::Message()
                     << "segment " << i << " '" << e.state << "' at t=" << observed[i].start);
        // Stops at the first wrong state, as later indices would then compare unrelated phases.
        ASSERT_EQ(observed[i].state, e.state);
        EXPECT_GE(length, e.nominal - 1e-4);
        // With 0.02 s frames and a half-period of 0.1 s, the first green may last at most 2.2 + 3
        // * 0.02 = 2.26 s; the 1e-4 absorbs rounding.
        EXPECT_LE(length, e.nominal + e.quanta * c.frameDelta + 1e-4);
    }
    EXPECT_EQ(log.Count(), 0u);
}

// In the case with frames longer than the half-period, a spell of 0.015 s may last up to 0.055 s,
// which leaves room for exactly one 0.04 s frame. Two toggles in one frame would hide a spell and
// break the sequence of states.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ControllerProgramme,
    ::testing::Values(ProgrammeCase{"OneWayHalfStep", ECrossingKind::OneWay, 0.01f},
                      ProgrammeCase{"OneWayOneStep", ECrossingKind::OneWay, 0.02f},
                      ProgrammeCase{"OneWayTwoSteps", ECrossingKind::OneWay, 0.04f, false},
                      ProgrammeCase{"StandardHalfStep", ECrossingKind::Standard, 0.01f, false},
                      ProgrammeCase{"StandardOneStep", ECrossingKind::Standard, 0.02f},
                      ProgrammeCase{"StandardTwoSteps", ECrossingKind::Standard, 0.04f},
                      ProgrammeCase{"StandardSecondRoadFirst", ECrossingKind::Standard, 0.02f, true, false},
                      ProgrammeCase{"ArrowHalfStep", ECrossingKind::TogetherArrow, 0.01f},
                      ProgrammeCase{"ArrowOneStep", ECrossingKind::TogetherArrow, 0.02f, false},
                      ProgrammeCase{"ArrowTwoStepsSecondRoadFirst", ECrossingKind::TogetherArrow, 0.04f, true,
                                    false},
                      // No flashing at all: the steady phase ends on the next frame.
                      ProgrammeCase{"StandardNoFlicker", ECrossingKind::Standard, 0.02f, true, true, 0.1f, 0},
                      // Frames longer than the half-period: one toggle per frame, never two.
                      ProgrammeCase{"StandardFrameLongerThanFlickRate", ECrossingKind::Standard, 0.04f, true,
                                    true, 0.015f, 4}),
    [](const ::testing::TestParamInfo<ProgrammeCase>& a_info) { return std::string(a_info.param.name); });

}  // namespace
