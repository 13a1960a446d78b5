#pragma once
// The view of one signal head: it lights and darkens the green and red lamps by switching the
// glow of each lamp's lens material. Car and pedestrian heads (ViewCarSemaphore,
// ViewPeopleSemaphore) add lamps and change notifications.
//
// A lamp's lens is material slot 1 of its mesh renderer, taken as that renderer's own instance,
// so switching one lamp never changes another lamp that shares the authored material. A lamp is
// lit while its lens has the keyword "_EMISSION"; lighting it also sets "_EmissionMap" to the
// lamp's glow texture. The materials are the lamp state: the view keeps none of its own.
//
// Lenses are taken in the creation step, and by any lamp operation that finds its lens not yet
// taken (controllers switch every lamp to red in their own creation step, which may run first).
// A missing renderer or a renderer without slot 1 is an authoring fault: that lamp's
// operations do nothing, and nothing is logged.
//
// Authored fields: greenG, redG (texture, none), mshG, mshR (Renderer reference, none).
// Main thread only.

#include <memory>

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class TLGraphicsControl : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    // The creation step: takes the green and red lenses.
    void OnCreate() override;

    void ChangeRed(bool a_redState);
    virtual void ChangeGreen(bool a_greenState);
    // Glow of the green lens only (flashing): no texture change, no notification.
    void ChangeGreenEmission(bool a_enable);

    // The lens material's slot on a lamp renderer.
    static constexpr std::size_t k_lensSlot = 1;
    static constexpr const char* k_emissionKeyword = "_EMISSION";
    static constexpr const char* k_emissionMap = "_EmissionMap";

    // Taken at creation (not authored).
    std::shared_ptr<engine::Material> greenMat;
    std::shared_ptr<engine::Material> redMat;

    std::shared_ptr<engine::Texture> greenG;
    std::shared_ptr<engine::Texture> redG;
    engine::Handle<engine::Renderer> mshG;
    engine::Handle<engine::Renderer> mshR;

protected:
    // The lens in a_material, taken from a_mesh first when it is not yet taken; nullptr when
    // the lamp has none.
    static engine::Material* Lens(std::shared_ptr<engine::Material>& a_material,
                                  const engine::Handle<engine::Renderer>& a_mesh);
    // Lights (with the glow texture) or darkens a lens; a missing lens is left alone.
    static void SwitchLamp(engine::Material* a_lens, bool a_lit,
                           const std::shared_ptr<engine::Texture>& a_glow);
    // Switches only the glow keyword of a lens.
    static void SwitchEmission(engine::Material* a_lens, bool a_lit);
};
