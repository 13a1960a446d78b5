/*
 * Shows and hides the win and lose panels and restarts the level. Both panel methods go through
 * ShowPanel, which switches the node and, when showing it, starts the fade. OnCreate registers the
 * same three actions by name, so authored buttons reach them through the names given there.
 */
#include "mission/UIManager.h"

#include "engine/tween/Tweener.h"
#include "engine/ui/CanvasGroup.h"

void UIManager::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("winPanel", &UIManager::winPanel);
    a_fields.Add("lostPanel", &UIManager::lostPanel);
}

void UIManager::OnCreate()
{
    RegisterOperation("WinPanelEnableDisable", [this](bool a_state) { WinPanelEnableDisable(a_state); });
    RegisterOperation("LostPanelEnableDisable", [this](bool a_state) { LostPanelEnableDisable(a_state); });
    RegisterOperation("OnPressRestartButton", [this] { OnPressRestartButton(); });
}

void UIManager::WinPanelEnableDisable(bool state)
{
    ShowPanel(winPanel.Get(), state);
}

void UIManager::LostPanelEnableDisable(bool a_state)
{
    ShowPanel(lostPanel.Get(), a_state);
}

void UIManager::OnPressRestartButton()
{
    GetWorld().RequestSceneLoad(GetWorld().ActiveSceneIndex());
}

void UIManager::ShowPanel(engine::Node* a_panel, bool a_state)
{
    if (a_panel == nullptr)
    {
        return;
    }
    a_panel->SetActive(a_state);
    if (!a_state)
    {
        return;
    }
    engine::CanvasGroup* group = a_panel->GetComponent<engine::CanvasGroup>();
    // The fade is optional: without a CanvasGroup or a Tweener the panel is already active and
    // simply keeps the alpha it has.
    if (engine::Tweener* tweener = engine::Tweener::Of(a_panel->GetWorld()); group != nullptr && tweener != nullptr)
    {
        tweener->FadeAlpha(*group, 1.0f, k_fadeSeconds);
    }
}
