#pragma once
// The mission's win and lose panels (Singleton<UIManager>). Each panel carries a CanvasGroup
// whose alpha is faded in.
//
//   WinPanelEnableDisable(state)   activates (true) or deactivates (false) winPanel; on
//                                  activation its group's alpha tweens to 1 over 1 s.
//   LostPanelEnableDisable(state)  the same for lostPanel (the player's health calls it on
//                                  death, as ILosePanel).
//   OnPressRestartButton()         reloads the active scene by its build index at the end of
//                                  the frame (the panels' restart buttons).
// An unset panel is left alone (a UIManager the singleton had to create has none). The three
// are also named operations for authored buttons.
//
// Authored fields: winPanel, lostPanel (nodes). Main thread only.

#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "mission/Singleton.h"
#include "stealth/ILosePanel.h"

class UIManager : public Singleton<UIManager>, public ILosePanel
{
public:
    static constexpr float k_fadeSeconds = 1.0f;

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;

    void WinPanelEnableDisable(bool state);
    void LostPanelEnableDisable(bool a_state) override;
    void OnPressRestartButton();

    engine::Handle<engine::Node> winPanel;
    engine::Handle<engine::Node> lostPanel;

private:
    static void ShowPanel(engine::Node* a_panel, bool a_state);
};
