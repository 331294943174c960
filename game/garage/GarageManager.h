#pragma once
// The garage screen. It owns the game's coin balance (the static FakeGold),
// the garage's one-shot debit and the first-run grant, and shows one truck of
// the catalogue at a time: its figures, odometer and price, the arrows that
// step through the catalogue (locked while a delivery runs), the purchase of
// trucks and of suspension-height changes, and the screen's panels. The
// customisation modes of the shown truck live in GarageCustomization.cpp.

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/garage/AccessoryKind.h"
#include "game/garage/CarManager1.h"
#include "game/garage/GamesData.h"
#include "game/garage/UpgradingType.h"
#include "game/garage/vehicleList.h"

class GarageRolloverPanelPersistence;
class CarCode;
class ColorChanger;

class GarageManager : public engine::Behaviour {
public:
    using Object = engine::Ref<engine::GameObject>;
    using Label = engine::Ref<engine::Text>;

    // The coin balance. Every part of the game reads and changes coins only here.
    static int FakeGold();
    // Writes the shadow, then the balance; does not save the store.
    static void SetFakeGold(int value);
    // Whether truck `carid` of `list` is the player's: bought, or priced -1
    // (available without coins). False for an index outside the catalogue.
    static bool IsOwned(const vehicleList* list, int carid);
    // Whether a delivery mission runs: the mission manager's state, or the
    // stored mission flag while no manager lives (the game started here).
    static bool DeliveryRunning();

    // --- the screen (scene data) ---
    // Pose at which the preview truck is placed.
    engine::Ref<engine::Transform> point;
    // The garage's truck catalogue.
    engine::Ref<vehicleList> Cars;
    Object NextArrow, PrevArrow;
    // The scene's rollover lock: while it holds, the arrows stay locked too
    // (the arrow rule below runs every frame and must not undo the lock).
    engine::Ref<GarageRolloverPanelPersistence> rolloverLock;
    // Whether the scene's rollover lock holds the garage now.
    bool RolloverLocked() const;
    // Shown for a truck not owned.
    Object buyButton;
    Object GaragePanel, CustomizationPanelMain;
    // The garage menu; hidden while a customisation mode or the height panel is open.
    Object MenuItem;
    // Shown only for an owned truck.
    Object customizeButton, upgradeButton, StartButton;
    Object StartPanel, Panel_NotOpened;
    // The prompt shown when the player lacks coins, and the shop.
    Object Panel_GoToShop, Panel_Shop;
    // Back button of a customisation mode; close button of the customisation panel.
    Object BackButton, CloseButton;
    // The garage's main camera.
    Object MainCamera;
    // Catalogue component of the preview truck.
    engine::Ref<CarManager1> carcode;
    // Price in coins of a suspension-height change.
    int pricceheight = 0;
    // The current customisation mode.
    UpgradingType upgradingType = UpgradingType::None;
    // The data asset of the first-run grant.
    GamesDataPtr gameData;
    // Figures and name of the shown truck.
    Label Speed, Brake, Torque, CarName;
    // Kilometres of the shown truck (optional).
    Label TruckOdometerText;
    // The garage's coin label.
    Label currency;
    // Price of a truck not owned.
    Label price;
    // Truck id at which the next arrow is hidden.
    int IDarrow = 0;
    // s the new-truck panel stays shown.
    float Time = 2.0f;
    // Name label on the new-truck panel, and the panel.
    Label TxtPnlShow;
    Object Panel_ShowCar;
    // The scene the start button leads to.
    std::string drivingScene;

    // --- customisation (scene data; GarageCustomization.cpp) ---
    // The glass colour picker, driven by CheckUpgrades.
    engine::Ref<ColorChanger> glass;
    // The section of variant buttons of each kind.
    Object upgradeWheelsSections, upgradeWheelrsSections, upgradepichsSections, upgradepichJsSections,
        upgradeColorSections, upgradeEgzozSections, upgradePlackSections, upgradeBarbandSections,
        upgradeFarmanSections, upgradetopySections, upgradetopyJSections, upgradelightSections, upgradeMehSections,
        upgradePoliceSections;
    // The body colours (index = body colour index) and their swatches.
    std::vector<engine::Color> colorUpgradeList;
    std::vector<engine::Ref<engine::Image>> colorPickerImages;
    // Buy button and price text of each kind.
    Object wheelBuyBtn, WheelrBuyBtn, pichBuyBtn, pichJBuyBtn, EgzozBuyBtn, PlackBuyBtn, BarbandBuyBtn, FarmanBuyBtn,
        topyBuyBtn, topyJBuyBtn, lightBuyBtn, MehBuyBtn, PoliceBuyBtn;
    Label wheelBuyText, WheelrBuyText, pichBuyText, pichJBuyText, EgzozBuyText, PlackBuyText, BarbandBuyText,
        FarmanBuyText, topyBuyText, topyJBuyText, lightBuyText, MehBuyText, PoliceBuyText;
    // The body colour's buy button, tinted with the previewed colour.
    Object ColorBuyBtn;

    // --- run time ---
    // The garage's copy of the balance.
    int Gold = 0;
    // Catalogue index of the shown truck.
    int ID = 0;
    // The preview truck.
    Object tempCar;
    // One-shot permission for gsstbdinnfts: a purchase sets it right before its debit.
    bool kajsd = false;
    // Previewed indices, kept between modes and truck changes.
    int SelectedColorToBuy = 0, SelectedWheelToBuy = 0, SelectedWheelrToBuy = 0, SelectedpichToBuy = 0,
        SelectedpichJToBuy = 0, SelectedEgzozToBuy = 0, SelectedPlackToBuy = 0, SelectedBarbandToBuy = 0,
        SelectedFarmanToBuy = 0, SelectedtopyToBuy = 0, SelectedtopyJToBuy = 0, SelectedlightToBuy = 0,
        SelectedMehToBuy = 0, SelectedPoliceToBuy = 0;

    void Start() override;
    // Keeps the arrows' interactable state in step with CarChangeAllowed.
    void Update() override;

    // Truck change: the next / previous truck of the catalogue.
    void NextCar();
    void PrevCar();
    // Buys the shown truck.
    void BuyButton();
    // Pays for a suspension-height change (the customiser's confirm calls it).
    void BuyHeight();
    // The same, telling whether the price was debited.
    bool TryBuyHeight();
    // Leaves for the driving scene with the shown truck; only an owned truck drives off.
    void DriveOff();

    // Panels.
    void ShowPanelCustomization();
    void dontShowPanelCustomization();
    void StartShop();
    void EndShop();
    void GoToShop();
    void BackShop();
    void StartPanelGame();
    void EndPanelGame();
    void StartPanelNot();
    void EndPanelNot();

    // Gold and the coin label from the stored balance.
    void LoadPlayerBasicValues();
    // The arrows shown at the ends of the catalogue.
    void CheckArrow();
    // Figures, odometer, price and the owned/not-owned buttons of the shown truck.
    void getCarInfo();
    // The one rule for whether the player may change truck now; the arrows'
    // interactable state and both change operations follow it.
    bool CarChangeAllowed() const;
    void UpdateCarChangeButtons();
    // Puts the saved look back on the shown truck: glass colour, accessories, body colour.
    void CheckUpgrades();

    // Customisation modes: enter one (upgradingType), preview variants, buy
    // the previewed one (which leaves the mode) or leave with the back button.
    void StartCustomization();
    void EndCustomization();
    // Every accessory kind through one row of a table. An index outside the
    // shown truck's arrays is ignored with a warning.
    void ChangePreview(AccessoryKind kind, int variant);
    void BuyThis(AccessoryKind kind);
    void StartWheelCustomization();
    void StartWheelrCustomization();
    void StartpichCustomization();
    void StartpichJCustomization();
    void StartBodyColorCustomization();
    void StartEgzozCustomization();
    void StartPlackCustomization();
    void StartBarbandCustomization();
    void StartFarmanCustomization();
    void StartGlassCustomization();
    void StarttopyCustomization();
    void StarttopyJCustomization();
    void StartlightCustomization();
    void StartMehCustomization();
    void StartPoliceCustomization();
    void ChangeWheelPreview(int selectedWheel);
    void ChangeWheelrPreview(int selectedWheelr);
    void ChangepichPreview(int selectedpich);
    void ChangepichJPreview(int selectedpichJ);
    void ChangeEgzozPreview(int selectedEgzoz);
    void ChangePlackPreview(int selectedPlack);
    void ChangeBarbandPreview(int selectedBarband);
    void ChangeFarmanPreview(int selectedFarman);
    void ChangetopyPreview(int selectedtopy);
    void ChangetopyJPreview(int selectedtopyJ);
    void ChangelightPreview(int selectedlight);
    void ChangeMehPreview(int selectedMeh);
    void ChangePolicePreview(int selectedPolice);
    void BuyThisWheel();
    void BuyThisWheelr();
    void BuyThispich();
    void BuyThispichJ();
    void BuyThisEgzoz();
    void BuyThisPlack();
    void BuyThisBarband();
    void BuyThisFarman();
    void BuyThistopy();
    void BuyThistopyJ();
    void BuyThislight();
    void BuyThisMeh();
    void BuyThisPolice();
    // Body colour: preview on the shown truck's body material, and save (free).
    void ChangeColorPreview(int selectedColor);
    void BuyThisColor();

    // With kajsd set: credits (l true) or debits (l false) `a` coins, clears
    // kajsd and refreshes Gold and the label. Without it: nothing. A debit
    // that would take the balance below zero is refused (the arming is used up).
    void gsstbdinnfts(bool l, int a);
    // A guarded debit through the same one-shot flag: false for a negative
    // amount, without kajsd, or when the balance is below the amount.
    bool TrySpendGoldForMission(int amount);
    // The first-run grant (once per installation).
    void GivePlayerBasicValues();
    // "[" + NameLogo + "]" of catalogue entry `carid` of Cars.
    std::string IdToname(int carid) const;

private:
    void ChangeCar(int step);
    void ShowTruck();
    engine::Routine panel();
    // The catalogue data of truck ID's template (none when the catalogue lacks it).
    CarManager1* CurrentInfo() const;
    // The rig of the shown truck.
    CarCode* ShownRig() const;
    void Enter(UpgradingType type);
};
