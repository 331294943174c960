#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
#include "content/ui/Widgets.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/garage/GameManager.h"

namespace content::driving {

using namespace engine;

namespace {

// The road back: the truck's pose is kept, so that it stands where it was
// left when the player drives off again with the same truck.
class BackToGarage : public Behaviour {
public:
    void Go() {
        if (auto* manager = FindObjectOfType<GameManager>()) manager->SaveCarPosition();
        SceneManager::LoadScene(garage::kSceneName);
    }
};

}  // namespace

void BuildGarageButton() {
    auto* canvas = ui::Node("GarageNavigation", nullptr, ui::Mark::Interface);
    auto* button = ui::MakeButton("GarageButton", canvas->transform(), "گاراژ", ui::CaptionAt::ChildLabel,
                                  garage::kButtonText, ui::Mark::Interface);
    button->onClick.AddListener(canvas->AddComponent<BackToGarage>(), &BackToGarage::Go);
}

}  // namespace content::driving
