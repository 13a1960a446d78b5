#pragma once
// The BakePlan of the built-in default database: every procedural clip, crouch as a required tag
// (Tag1 "Crouch"), walk and run favour tags, a standing and a crouched idle set, a composite, a
// blend space, a blended clip and the vault, deep vault, step-up and step-off events. Matched joints: both feet and the
// hips.

#include "tools/baker/bake/BakePlan.h"
#include "tools/baker/procedural/ProceduralCharacter.h"

namespace OrvoBake
{

class ProceduralDatabase
{
public:
    static BakePlan Plan(const ProceduralClipSet& a_set);
};

}  // namespace OrvoBake
