#pragma once
// A guard's outfit as a disguise source: the outfit pickup the guard carries (a child
// Vesk_Disguise with its trigger volume) can be taken only once the guard is down, and once the
// player has swapped outfits with it the guard shows its undressed model and the pickup, now
// holding the player's previous outfit, stays behind as a bag.
//
// On creation: MSRagdoll = this node's Vesk_Ragdoll; the pickup's DisguiseID = DisguiseID.
// Each frame:
//   1. Outfit is active exactly while OutfitTaken is false, Naked exactly while it is true;
//   2. without a pickup (none authored, or already left behind) nothing more;
//   3. OutfitTaken = the pickup's DisguiseID differs from DisguiseID (the player swapped);
//   4. the pickup's object is activated while the ragdoll is on (knocked out or dead), and
//      deactivated otherwise unless the outfit was taken;
//   5. taken: the pickup is detached from the guard where it stands, DisguiseSetting becomes
//      none and DisguiseBagMesh is shown (for good); not taken: the bag is hidden.
//
// Authored fields: DisguiseID (0: an index into the player's Vesk_OutFit table), Outfit and Naked
// (nodes), DisguiseSetting (the pickup), DisguiseBagMesh (a renderer). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Renderer;
}  // namespace engine
class Vesk_Disguise;
class Vesk_Ragdoll;

class Vesk_AIDisguise : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;

    int DisguiseID = 0;
    bool OutfitTaken = false;
    engine::Handle<engine::Node> Outfit;
    engine::Handle<engine::Node> Naked;
    engine::Handle<Vesk_Disguise> DisguiseSetting;
    engine::Handle<engine::Renderer> DisguiseBagMesh;
    engine::Handle<Vesk_Ragdoll> MSRagdoll;
};
