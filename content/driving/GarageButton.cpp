#include "content/driving/Driving.h"
#include "content/garage/Garage.h"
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
    auto* canvas = garage::Panel("GarageNavigation", nullptr);
    auto* button = garage::MakeButton("GarageButton", canvas->transform(), "گاراژ");
    button->onClick.AddListener(canvas->AddComponent<BackToGarage>(), &BackToGarage::Go);
}

}  // namespace content::driving
