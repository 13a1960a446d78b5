/*
 * Lights and darkens lamps by toggling a keyword on each lamp's lens material. The switches first
 * resolve their lens through Lens, which stores the material in the given member, then pass the
 * raw pointer on to SwitchLamp or SwitchEmission. Those two helpers accept a null lens, so callers
 * need no check of their own.
 */
#include "traffic/TLGraphicsControl.h"

void TLGraphicsControl::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("greenG", &TLGraphicsControl::greenG);
    a_fields.Add("redG", &TLGraphicsControl::redG);
    a_fields.Add("mshG", &TLGraphicsControl::mshG);
    a_fields.Add("mshR", &TLGraphicsControl::mshR);
}

void TLGraphicsControl::OnCreate()
{
    Lens(greenMat, mshG);
    // A controller created earlier may already have taken the red lens: keep that instance,
    // which is the one it lit.
    Lens(redMat, mshR);
}

void TLGraphicsControl::ChangeRed(bool a_redState)
{
    SwitchLamp(Lens(redMat, mshR), a_redState, redG);
}

void TLGraphicsControl::ChangeGreen(bool a_greenState)
{
    SwitchLamp(Lens(greenMat, mshG), a_greenState, greenG);
}

void TLGraphicsControl::ChangeGreenEmission(bool a_enable)
{
    SwitchEmission(Lens(greenMat, mshG), a_enable);
}

engine::Material* TLGraphicsControl::Lens(std::shared_ptr<engine::Material>& a_material,
                                          const engine::Handle<engine::Renderer>& a_mesh)
{
    // If the take yields nothing, a_material stays null and the next call tries again. Once it is
    // set, the mesh is not consulted any more.
    if (!a_material && a_mesh)
    {
        a_material = a_mesh->GetMaterialInstance(k_lensSlot);
    }
    return a_material.get();
}

void TLGraphicsControl::SwitchLamp(engine::Material* a_lens, bool a_lit,
                                   const std::shared_ptr<engine::Texture>& a_glow)
{
    if (a_lens == nullptr)
    {
        return;
    }
    if (a_lit)
    {
        a_lens->EnableKeyword(k_emissionKeyword);
        a_lens->SetTexture(k_emissionMap, a_glow);
    }
    else
    {
        // The glow texture stays on the material, so SwitchEmission can light the lens again with
        // the keyword alone.
        a_lens->DisableKeyword(k_emissionKeyword);
    }
}

void TLGraphicsControl::SwitchEmission(engine::Material* a_lens, bool a_lit)
{
    if (a_lens == nullptr)
    {
        return;
    }
    if (a_lit)
    {
        a_lens->EnableKeyword(k_emissionKeyword);
    }
    else
    {
        a_lens->DisableKeyword(k_emissionKeyword);
    }
}
