/*
 * Runs the garage screen: Start settles on a catalogue index, pays the first-run grant, places the
 * preview truck and fills in its figures, arrows and buttons, and ChangeCar repeats the display
 * steps for a neighbouring truck. The preview, the ownership test, the price and the stored
 * selection all follow ID, so ID must be final before ShowTruck and getCarInfo run. Coins are read
 * and changed through the wallet functions, while Gold is only a copy for the screen that is
 * reloaded before a truck purchase. Debits made here go through gsstbdinnfts, which acts only if
 * kajsd was set beforehand.
 */
#include "game/garage/GarageManager.h"
#include "game/garage/GarageRolloverPanelPersistence.h"

#include <cstdint>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/CargoManager.h"
#include "game/garage/GameManager.h"
#include "game/garage/PrefKeys.h"
#include "game/garage/Wallet.h"
#include "game/truck/TruckOdometer.h"

using engine::PlayerPrefs;

namespace {

constexpr const char* kDeliveryLock = "You cannot change cars while a delivery is active.";

// An unset reference is skipped, so callers can switch optional scene objects without testing them
// first.
void Show(const engine::Ref<engine::GameObject>& o, bool on) {
    if (engine::GameObject* go = o.get()) go->SetActive(on);
}

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (engine::Text* t = label.get()) t->text = text;
}

void SetInteractable(const engine::Ref<engine::GameObject>& o, bool on) {
    if (engine::GameObject* go = o.get())
        if (auto* b = go->GetComponent<engine::Button>()) b->interactable = on;
}

}  // namespace

int GarageManager::FakeGold() { return wallet::Read(); }

void GarageManager::SetFakeGold(int value) { wallet::Write(value); }

// The purchase key is built from NameLogo, not from the index, so reordering the catalogue keeps
// purchases while changing a NameLogo detaches them. A truck priced -1 is owned with no stored
// flag; one priced 500 needs a nonzero flag.
bool GarageManager::IsOwned(const vehicleList* list, int carid) {
    if (engine::IsNone(list) || carid < 0 || carid >= list->count()) return false;
    engine::GameObject* truck = list->vehicles[static_cast<std::size_t>(carid)].get();
    auto* info = truck ? truck->GetComponent<CarManager1>() : nullptr;
    if (!info) return false;
    return info->Price == -1 || PlayerPrefs::GetInt(prefkeys::CarBought(prefkeys::SuffixOf(info->NameLogo)), 0) != 0;
}

bool GarageManager::DeliveryRunning() {
    if (CargoManager::Instance) return CargoManager::IsCargoActive();
    return PlayerPrefs::GetInt(CargoManager::CargoActiveKey, 0) == 1;
}

void GarageManager::gsstbdinnfts(bool l, int a) {
    if (!kajsd) return;
    kajsd = false;
    if (!l && a < 0) return;  // a debit of a negative amount would be a credit in disguise
    // Worked in 64 bits because a sum of two ints may not fit in one: 2,000,000,000 +
    // 2,000,000,000 would overflow before it could be checked.
    const std::int64_t balance = FakeGold();
    const std::int64_t next = l ? balance + a : balance - a;
    // The second test limits the refusal to debits. Taking 30 from 20 gives -10, which is below
    // both zero and 20, so it is refused; crediting 20 to a balance of -50 gives -30, which is
    // still an increase and passes.
    if (next < 0 && next < balance) return;  // a purchase never takes the balance below zero
    // The wallet receives the difference, not the new total, and Gold and the label take the value
    // it returns.
    const std::int32_t now = wallet::Change(next - balance);
    Gold = now;
    if (auto* label = currency.get()) label->text = std::to_string(now);
}

// The refusals and the zero amount return before gsstbdinnfts is reached, so they leave kajsd as
// it was. The debit itself returns nothing, so success is judged by reading the balance again.
bool GarageManager::TrySpendGoldForMission(int amount) {
    if (amount < 0 || !kajsd) return false;
    const int balance = FakeGold();
    if (balance < amount) return false;
    if (amount == 0) return true;
    gsstbdinnfts(false, amount);
    return FakeGold() == balance - amount;
}

void GarageManager::GivePlayerBasicValues() { wallet::GrantFirstRun(gameData.get(), this); }

std::string GarageManager::IdToname(int carid) const { return prefkeys::TruckSuffix(Cars.get(), carid); }

// --- the screen ---

void GarageManager::Start() {
    ID = PlayerPrefs::GetInt(prefkeys::kCarID, 0);
    if (ID < 0 || !Cars || ID >= Cars->count()) {
        // A selection outside the catalogue gives way to the truck shown, so
        // that the colour pickers and every purchase act on the truck in view.
        const bool stored = PlayerPrefs::HasKey(prefkeys::kCarID);
        ID = 0;
        // Only an existing selection is corrected in the store; if none was stored, index 0 is
        // used without writing it.
        if (stored) {
            PlayerPrefs::SetInt(prefkeys::kCarID, ID);
            PlayerPrefs::Save();
        }
    }
    // The grant comes before the load so that Gold and the label already include its coins.
    GivePlayerBasicValues();
    LoadPlayerBasicValues();
    ShowTruck();
    CheckArrow();
    getCarInfo();
    CheckUpgrades();
    UpdateCarChangeButtons();
}

// Checked every frame because a delivery or the rollover lock can change without any arrow being
// pressed.
void GarageManager::Update() { UpdateCarChangeButtons(); }

void GarageManager::LoadPlayerBasicValues() {
    Gold = FakeGold();
    SetText(currency, std::to_string(Gold));
}

// Returns the component of the catalogue prefab, not of the preview, so name and price are
// available even when no preview was created.
CarManager1* GarageManager::CurrentInfo() const {
    vehicleList* list = Cars.get();
    if (!list || ID < 0 || ID >= list->count()) return nullptr;
    engine::GameObject* truck = list->vehicles[static_cast<std::size_t>(ID)].get();
    return truck ? truck->GetComponent<CarManager1>() : nullptr;
}

// Instantiates truck ID at `point` as the preview: held still, engine off, and
// the vehicle package's player vehicle, so that the height panel edits it.
void GarageManager::ShowTruck() {
    // Cleared first, so that an early return below leaves no reference to the previous truck.
    tempCar = nullptr;
    carcode = nullptr;
    vehicleList* list = Cars.get();
    engine::GameObject* prefab = list && ID >= 0 && ID < list->count() ? list->vehicles[static_cast<std::size_t>(ID)].get()
                                                                        : nullptr;
    if (!prefab) {
        engine::Debug::LogError("GarageManager: the catalogue holds no truck " + std::to_string(ID), gameObject());
        return;
    }
    engine::Vector3 pos = engine::math::zero();
    engine::Quaternion rot = engine::math::identity();
    if (engine::Transform* p = point.get()) {
        pos = p->position();
        rot = p->rotation();
    }
    engine::GameObject* car = engine::Instantiate(prefab, pos, rot);
    if (!car) return;
    tempCar = car;
    if (auto* rb = car->GetComponent<engine::Rigidbody>()) {
        rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
    }
    if (auto* controller = car->GetComponent<Rovan_CarControllerV3>()) {
        controller->KillEngine();
        Rovan_API::RegisterPlayerVehicle(controller);
    }
}

// The upper end is the scene's IDarrow, not the catalogue size: with five trucks it has to be 4
// for the next arrow to disappear at the last one. ChangeCar checks the real bounds separately.
void GarageManager::CheckArrow() {
    Show(PrevArrow, ID != 0);
    Show(NextArrow, ID != IDarrow);
}

bool GarageManager::CarChangeAllowed() const { return !DeliveryRunning(); }

bool GarageManager::RolloverLocked() const { return rolloverLock && GarageRolloverPanelPersistence::Locked(); }

void GarageManager::UpdateCarChangeButtons() {
    const bool allowed = CarChangeAllowed() && !RolloverLocked();
    SetInteractable(NextArrow, allowed);
    SetInteractable(PrevArrow, allowed);
}

void GarageManager::NextCar() { ChangeCar(+1); }
void GarageManager::PrevCar() { ChangeCar(-1); }

void GarageManager::ChangeCar(int step) {
    // The rollover lock holds the arrows; a call that reaches here anyway is refused alike.
    if (RolloverLocked()) return;
    if (!CarChangeAllowed()) {
        engine::Debug::Log(kDeliveryLock, this);
        return;
    }
    const int count = Cars ? Cars->count() : 0;
    // With three trucks, a step forward from ID 2 fails 2 < 2 and a step back from ID 0 fails 0 >
    // 0, so both ends stop without wrapping round.
    if (step > 0 ? !(ID < count - 1) : !(ID > 0)) return;
    // Must precede ShowTruck, which overwrites tempCar and with it the reference needed to remove
    // the old preview.
    if (engine::GameObject* old = tempCar.get()) engine::Destroy(old);
    ID += step;
    // The saved pose belongs to the truck being left, so it is dropped together with the change of
    // selection.
    GameManager::DeleteCarSave();
    PlayerPrefs::SetInt(prefkeys::kCarID, ID);
    PlayerPrefs::Save();
    ShowTruck();
    StartCoroutine(panel());
    CheckArrow();
    getCarInfo();
    CheckUpgrades();
}

engine::Routine GarageManager::panel() {
    Show(Panel_ShowCar, true);
    co_await engine::WaitForSeconds{Time};
    Show(Panel_ShowCar, false);
}

void GarageManager::getCarInfo() {
    engine::GameObject* car = tempCar.get();
    carcode = car ? car->GetComponent<CarManager1>() : nullptr;
    CarManager1* info = CurrentInfo();
    if (!info) return;
    // The figures come from the prefab's controller, so changes made to the preview instance do
    // not show in them.
    engine::GameObject* prefab = info->gameObject();
    if (auto* controller = prefab->GetComponent<Rovan_CarControllerV3>()) {
        SetText(Speed, engine::fmt::Float(controller->maxspeed));
        SetText(Brake, engine::fmt::Float(controller->brakeTorque));
        SetText(Torque, engine::fmt::Float(controller->maxEngineTorque));
    }
    SetText(CarName, info->Name);
    SetText(TxtPnlShow, info->Name);
    if (TruckOdometerText)
        SetText(TruckOdometerText, TruckOdometer::FormatKilometers(TruckOdometer::GetSavedKilometers(info->NameLogo)));
    if (IsOwned(Cars.get(), ID)) {
        Show(buyButton, false);
        Show(StartButton, true);
        Show(customizeButton, true);
        Show(upgradeButton, true);
        return;
    }
    Show(buyButton, true);
    Show(StartButton, false);
    Show(customizeButton, false);
    Show(upgradeButton, false);
    SetText(price, std::to_string(info->Price));
    SetText(currency, std::to_string(Gold));
}

void GarageManager::BuyButton() {
    CarManager1* info = CurrentInfo();
    if (!info) return;
    const int cost = info->Price;
    // Covers trucks priced -1, which are owned already, and a price of zero; neither is bought
    // through this button.
    if (cost <= 0) return;
    // The balance as it is now: coins spent elsewhere during the visit count.
    LoadPlayerBasicValues();
    if (Gold < cost) {
        Show(Panel_GoToShop, true);
        return;
    }
    // Set immediately before the debit, because gsstbdinnfts does nothing without it and clears it
    // on entry.
    kajsd = true;
    gsstbdinnfts(false, cost);
    PlayerPrefs::SetInt(prefkeys::CarBought(IdToname(ID)), 1);
    // With the purchase flag now set, IsOwned returns true and this call swaps the buy button for
    // the start, customise and upgrade buttons.
    getCarInfo();
}

// Compares the balance before and after, since the debit reports no result: with 100 coins and a
// price of 30, only a reading of 70 counts as paid.
bool GarageManager::TryBuyHeight() {
    if (pricceheight < 0 || FakeGold() < pricceheight) return false;
    const int before = FakeGold();
    kajsd = true;
    gsstbdinnfts(false, pricceheight);
    return FakeGold() == before - pricceheight;
}

void GarageManager::BuyHeight() { TryBuyHeight(); }

// Tests ownership itself instead of relying on the start button being hidden. A saved pose without
// a truck index counts as this truck's, because the lookup falls back to ID; a pose stored for
// truck 2 is deleted when truck 0 leaves.
void GarageManager::DriveOff() {
    if (!IsOwned(Cars.get(), ID)) {
        engine::Debug::LogWarning("GarageManager: truck " + std::to_string(ID) + " is not yours; it cannot drive off",
                                  this);
        return;
    }
    if (drivingScene.empty()) {
        engine::Debug::LogError("GarageManager: no driving scene is set", this);
        return;
    }
    // The truck that leaves is the one shown: a pose kept for another truck
    // (one that took the road in place of a truck then still for sale) goes.
    if (PlayerPrefs::GetInt(prefkeys::kHasCarSave, 0) == 1 && PlayerPrefs::GetInt(prefkeys::kSavedCarID, ID) != ID)
        GameManager::DeleteCarSave();
    engine::SceneManager::LoadScene(drivingScene);
}

void GarageManager::ShowPanelCustomization() {
    Show(GaragePanel, false);
    Show(CustomizationPanelMain, true);
    Show(CloseButton, true);
}

// The exact reverse of ShowPanelCustomization; an object added to one has to be added to the
// other, or it stays in the wrong state after closing.
void GarageManager::dontShowPanelCustomization() {
    Show(GaragePanel, true);
    Show(CustomizationPanelMain, false);
    Show(CloseButton, false);
}

void GarageManager::StartShop() { Show(Panel_GoToShop, true); }
void GarageManager::EndShop() { Show(Panel_GoToShop, false); }
// The prompt closes as the shop opens, so BackShop leads straight back to the garage and not to
// the prompt.
void GarageManager::GoToShop() {
    Show(Panel_GoToShop, false);
    Show(Panel_Shop, true);
}
void GarageManager::BackShop() { Show(Panel_Shop, false); }
void GarageManager::StartPanelGame() { Show(StartPanel, true); }
void GarageManager::EndPanelGame() { Show(StartPanel, false); }
void GarageManager::StartPanelNot() { Show(Panel_NotOpened, true); }
void GarageManager::EndPanelNot() { Show(Panel_NotOpened, false); }
