/*
 * Plans and bakes the procedural clip set into a database and pairs it with the skeleton of that
 * same set.
 */
#include "tests/animation/support/BakedDefaultDatabase.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace orvotest
{

const BakedDefault& BakedDefaultDatabase()
{
    static const BakedDefault s_baked = []
    {
        const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
        std::string why;
        auto db = OrvoBake::DatabaseBaker::Bake(OrvoBake::ProceduralDatabase::Plan(set), why);
        // Runs only on the first call, so a failed bake is reported in that test alone; later
        // callers just get the cached null data.
        EXPECT_TRUE(db.has_value()) << why;
        return BakedDefault{db ? db->data : nullptr, OrvoBake::ProceduralExport::ToSkeleton(set.skeleton)};
    }();
    return s_baked;
}

}  // namespace orvotest
