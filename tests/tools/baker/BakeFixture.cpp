/*
 * Builds the clip set, the plan and the database as function-local statics, each made on first use
 * from the one before, so tests share the same const objects.
 */
#include "tests/tools/baker/BakeFixture.h"

#include <gtest/gtest.h>

namespace bakertest
{

const OrvoBake::ProceduralClipSet& ProceduralSet()
{
    static const OrvoBake::ProceduralClipSet s_set = OrvoBake::ProceduralCharacter::Build();
    return s_set;
}

const OrvoBake::BakePlan& ProceduralPlan()
{
    static const OrvoBake::BakePlan s_plan = OrvoBake::ProceduralDatabase::Plan(ProceduralSet());
    return s_plan;
}

const Orvo::AnimDatabase& DefaultDatabase()
{
    static const Orvo::AnimDatabase s_db = []
    {
        std::string why;
        auto db = OrvoBake::DatabaseBaker::Bake(ProceduralPlan(), why);
        EXPECT_TRUE(db.has_value()) << why;
        // A failed bake is recorded as a test failure and leaves an empty database, which later
        // calls get too, without another attempt.
        return db ? std::move(*db) : Orvo::AnimDatabase{};
    }();
    return s_db;
}

int ClipId(const Orvo::AnimDatabase& a_db, const std::string& a_name)
{
    for (std::size_t i = 0; i < a_db.clips.size(); ++i)
    {
        if (a_db.clips[i].name == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace bakertest
