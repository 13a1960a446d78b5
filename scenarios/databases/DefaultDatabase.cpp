/*
 * Bakes the built-in procedural clip set on first use and keeps the result for the rest of the
 * process.
 */
#include "scenarios/databases/DefaultDatabase.h"

#include <string>

#include "engine/core/Log.h"
#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace scenarios
{

const DefaultDatabase& BakedDefaultDatabase()
{
    // The initialiser of a function-local static runs once, with concurrent first callers waiting
    // for it. A failed bake is kept as well: later calls get the same null data, with a skeleton
    // still filled in, and no second error line.
    static const DefaultDatabase s_baked = []
    {
        const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
        std::string why;
        auto db = OrvoBake::DatabaseBaker::Bake(OrvoBake::ProceduralDatabase::Plan(set), why);
        if (!db)
        {
            engine::Log::Error(engine::Str("the built-in default database does not bake: ", why));
        }
        return DefaultDatabase{db ? db->data : nullptr, OrvoBake::ProceduralExport::ToSkeleton(set.skeleton)};
    }();
    return s_baked;
}

}  // namespace scenarios
