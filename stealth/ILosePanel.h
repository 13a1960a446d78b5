#pragma once
// The scene's win/lose panels as the player's health asks for them. The mission layer's UI
// manager implements it (it depends on this kit, not the other way round); Vesk_Health finds
// the first one in the scene when the player dies.

class ILosePanel
{
public:
    virtual ~ILosePanel() = default;
    virtual void LostPanelEnableDisable(bool a_state) = 0;
};
