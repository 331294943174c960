// The garage's rollover lock: while the stored truck lies overturned, a
// warning panel tells the player to right it in the driving scene, and the
// buttons that change or fit out the truck are locked. The start button stays
// free: the road to the repair station leads through it.

#include "content/garage/Garage.h"
#include "content/ui/Widgets.h"
#include "game/garage/GarageManager.h"
#include "game/garage/GarageRolloverPanelPersistence.h"

namespace content::garage {

using namespace engine;

void BuildRolloverLock(GarageManager* garage, Transform* canvas) {
    GameObject* panel = ui::Node("RolloverWarningPanel", canvas, ui::Mark::Interface, false);
    ui::Label("RolloverWarningText", panel->transform(),
              "کامیون در جاده واژگون مانده است. برای تعمیر آن به جاده برو؛ تا آن وقت تعویض و تزئین کامیون بسته است.",
              kBodyText, ui::Mark::Interface);

    GameObject* holder = GameObject::Create("GarageRolloverLock");
    holder->SetActive(false);  // wakes once its buttons are listed
    auto* lock = holder->AddComponent<GarageRolloverPanelPersistence>();
    lock->rolloverPanel = panel;
    for (const char* name : {"NextArrow", "PrevArrow", "BuyButton", "CustomizeButton", "UpgradeButton", "ShopButton"})
        if (Transform* t = canvas->FindDeep(name))
            if (auto* b = t->gameObject()->GetComponent<Button>()) lock->buttonsToDisable.emplace_back(b);
    holder->SetActive(true);
    garage->rolloverLock = lock;
}

}  // namespace content::garage
