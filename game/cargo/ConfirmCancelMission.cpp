#include "game/cargo/ConfirmCancelMission.h"

#include "game/cargo/CargoManager.h"

using namespace engine;

void ConfirmCancelMission::ConfirmCancel() {
    CargoManager* manager = CargoManager::Instance.get();
    if (!manager) {
        Debug::LogError("CargoManager پیدا نشد!", this);
        return;
    }
    if (!manager->CancelCargo()) {
        // The manager has said why (too few coins, no hitched mission trailer); the panel stays open.
        Debug::LogWarning("لغو مأموریت انجام نشد. موجودی سکه یا وضعیت تریلر را بررسی کن.", this);
        return;
    }
    if (GameObject* panel = cancelPanel.get()) panel->SetActive(false);
    Debug::Log("ماموریت با موفقیت لغو شد.", this);
}
