/*
 * Connects the type names used in scene files to the UI component classes and FollowCamera, and
 * gives Sprite a file loader.
 */
#include "engine/ui/UITypes.h"

#include "engine/input/FollowCamera.h"
#include "engine/render/InlineAsset.h"
#include "engine/scene/AssetRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIElement.h"

namespace engine
{

void RegisterUITypes()
{
    // The string is the name looked up for the type, independent of the C++ class name; changing
    // it would orphan scene files that use the old one.
    ComponentRegistry::Register<UIElement>("UIElement");
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<Slider>("Slider");
    ComponentRegistry::Register<Joystick>("Joystick");
    ComponentRegistry::Register<FollowCamera>("FollowCamera");
    // A sprite is an asset, not a component, so it goes to the other registry, which is told the
    // type by template argument.
    AssetRegistry::RegisterLoader<Sprite>(&LoadInlineAssetFile<Sprite>);
}

}  // namespace engine
