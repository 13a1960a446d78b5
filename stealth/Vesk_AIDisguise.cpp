/*
 * Detects an outfit swap by comparing IDs instead of being told about it. Creation stamps the
 * guard's DisguiseID on the pickup; each frame then looks for a different ID there and sets the
 * models, the pickup and the bag to match. Once the pickup is released, only the two models are
 * still updated.
 */
#include "stealth/Vesk_AIDisguise.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "stealth/Vesk_Disguise.h"
#include "stealth/Vesk_Ragdoll.h"

void Vesk_AIDisguise::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("DisguiseID", &Vesk_AIDisguise::DisguiseID);
    a_fields.Add("Outfit", &Vesk_AIDisguise::Outfit);
    a_fields.Add("Naked", &Vesk_AIDisguise::Naked);
    a_fields.Add("DisguiseSetting", &Vesk_AIDisguise::DisguiseSetting);
    a_fields.Add("DisguiseBagMesh", &Vesk_AIDisguise::DisguiseBagMesh);
}

void Vesk_AIDisguise::OnCreate()
{
    MSRagdoll = GetComponent<Vesk_Ragdoll>();
    if (Vesk_Disguise* pickup = DisguiseSetting.Get())
    {
        pickup->DisguiseID = DisguiseID;
    }
}

void Vesk_AIDisguise::OnUpdate()
{
    if (engine::Node* dressed = Outfit.Get())
    {
        // Uses the flag from the previous frame, so the models change one frame after the swap is
        // noticed.
        dressed->SetActive(!OutfitTaken);
    }
    if (engine::Node* undressed = Naked.Get())
    {
        undressed->SetActive(OutfitTaken);
    }
    Vesk_Disguise* pickup = DisguiseSetting.Get();
    if (pickup == nullptr)
    {
        return;
    }
    // If the guard's ID is 3 and the pickup now holds 1, the outfit is taken.
    OutfitTaken = pickup->DisguiseID != DisguiseID;
    engine::Node& pickupNode = pickup->GetNode();
    const Vesk_Ragdoll* ragdoll = MSRagdoll.Get();
    // The pickup is live only while the guard lies down, so a standing guard cannot be undressed.
    if (ragdoll != nullptr && ragdoll->Ragdoll)
    {
        pickupNode.SetActive(true);
    }
    else if (!OutfitTaken)
    {
        pickupNode.SetActive(false);
    }
    engine::Renderer* bag = DisguiseBagMesh.Get();
    if (OutfitTaken)
    {
        // The swapped clothes stay where the body lay, whatever happens to the body later.
        pickupNode.SetParent(nullptr, true);
        // Later frames stop at the null check above, which keeps OutfitTaken true for good.
        DisguiseSetting = nullptr;
        if (bag != nullptr)
        {
            bag->SetEnabled(true);
        }
    }
    else if (bag != nullptr)
    {
        bag->SetEnabled(false);
    }
}
