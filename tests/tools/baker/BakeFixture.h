#pragma once
// The default procedural database, baked once per test process (it takes milliseconds).

#include <string>

#include "animation/records/AnimDatabase.h"
#include "tools/baker/bake/DatabaseBaker.h"
#include "tools/baker/bake/ProceduralDatabase.h"
#include "tools/baker/procedural/ProceduralCharacter.h"

namespace bakertest
{

const OrvoBake::ProceduralClipSet& ProceduralSet();
const OrvoBake::BakePlan& ProceduralPlan();
// The baked default database (asserts inside when the bake fails).
const Orvo::AnimDatabase& DefaultDatabase();
// Index of the clip of that name in the database's clip references; -1 when absent.
int ClipId(const Orvo::AnimDatabase& a_db, const std::string& a_name);

}  // namespace bakertest
