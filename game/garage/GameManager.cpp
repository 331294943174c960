/*
 * Puts the player's stored truck on the road, dresses it from the preferences and keeps its pose
 * saved. Awake reads the truck index and calls SpawnCar, which settles the pose and the final
 * index, creates the truck, then applies colours, accessories and suspension. That index, ID, also
 * selects the key suffix under which colours and accessories are looked up, so it must be final
 * before they are applied. The spawned transform is kept in instancet; saving and resetting do
 * nothing while it is empty. Coins are read through GarageManager::FakeGold and changed through
 * wallet.
 */
#include "game/garage/GameManager.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/cargo/BAR.h"
#include "game/cargo/BodyPlacement.h"
#include "game/cargo/FreePlace.h"
#include "game/cargo/TruckAttach.h"
#include "engine/vehicle/Rovan_Customizer.h"
#include "game/cargo/TruckRolloverStatePersistence.h"
#include "game/garage/CarCode.h"
#include "game/garage/GarageManager.h"
#include "game/garage/Wallet.h"

using engine::PlayerPrefs;

namespace {

constexpr const char* kRigMissing = "GameManager: CarCode / CarManager1 / Model / Position روی کامیون پیدا نشد.";
constexpr const char* kRestored = "GameManager: لوازم ذخیرهشده کامیون بازیابی شدند: ";
constexpr const char* kInvalidIndex = "GameManager: مقدار نامعتبر برای ";
constexpr const char* kPlayerTag = "CarPlayer";

// The order in which the stored accessories are fitted at spawn.
constexpr std::array<AccessoryKind, kAccessoryKindCount> kRestoreOrder = {
    AccessoryKind::Wheel, AccessoryKind::Wheelr,  AccessoryKind::pich, AccessoryKind::pichJ, AccessoryKind::Egzoz,
    AccessoryKind::Plack, AccessoryKind::Farman,  AccessoryKind::Barband, AccessoryKind::topy, AccessoryKind::topyJ,
    AccessoryKind::light, AccessoryKind::Meh,     AccessoryKind::Police,
};

bool Finite(const engine::Vector3& v) { return engine::math::IsFinite(v); }

// Switches the truck's engine off, when it has a vehicle controller.
void EngineOff(engine::GameObject* car) {
    if (auto* controller = car->GetComponentInChildren<Rovan_CarControllerV3>(true)) controller->KillEngine();
}

// Puts a truck or trailer at a pose, body included, and stops it.
void Place(engine::GameObject* root, const engine::Vector3& p, const engine::Quaternion& q) {
    // The root moves first and the body's pose is read afterwards, so a body sitting on a child
    // object is placed where the moved hierarchy now puts it.
    root->transform()->SetPositionAndRotation(p, q);
    if (auto* rb = root->GetComponentInChildren<engine::Rigidbody>(true))
        bodyplace::PlaceAndStop(*rb, rb->transform()->position(), rb->transform()->rotation());
}

// Takes all linear and angular velocity off the truck's body, when it has one.
void StopBody(engine::GameObject* car) {
    if (auto* rb = car->GetComponentInChildren<engine::Rigidbody>(true)) bodyplace::Stop(*rb);
}

}  // namespace

void GameManager::Awake() {
    if (auto* label = Currency.get()) label->text = std::to_string(GarageManager::FakeGold());
    // ID has to be read before SpawnCar, which uses it as the fallback for SavedCarID and may
    // replace it with the saved, the first or an owned truck.
    ID = PlayerPrefs::GetInt(prefkeys::kCarID, 0);
    SpawnCar();
}

void GameManager::Update() {
    auto* label = Currency.get();
    if (!label) return;
    // Unchanged preferences hold the same balance: a label that shows it needs nothing.
    const std::uint64_t changes = PlayerPrefs::Changes();
    // Comparing the label's own text as well catches a label that something else rewrote while the
    // preferences stayed the same.
    if (currencyKnown_ && changes == currencyChanges_ && label->text == currencyText_) return;
    std::string text = std::to_string(GarageManager::FakeGold());
    if (label->text != text) label->text = text;
    currencyText_ = std::move(text);
    // This is the counter read before FakeGold was called, so a preference write made during that
    // call still shows up as a change on the next frame.
    currencyChanges_ = changes;
    // While the wallet's copies disagree the cache is not relied on, and the balance is read again
    // every frame.
    currencyKnown_ = wallet::CopiesAgree();
}

void GameManager::OnApplicationPause(bool paused) {
    // An application in the background can be ended without a quit call, so the pose is stored on
    // pause too.
    if (paused) SaveCarPosition();
}

void GameManager::OnApplicationQuit() { SaveCarPosition(); }

// Works in a fixed order: pose, truck index, ownership, instance, look. Each failure in the pose
// stage falls back to StartPosition and then to the origin, whereas an empty catalogue or an empty
// entry ends the spawn and leaves instancet unset.
void GameManager::SpawnCar() {
    using namespace engine;
    Vector3 position = math::zero();
    Quaternion rotation = math::identity();
    bool posed = false;
    if (PlayerPrefs::GetInt(HasCarSave, 0) == 1) {
        const Vector3 p{PlayerPrefs::GetFloat(CarPosX, 0), PlayerPrefs::GetFloat(CarPosY, 0),
                        PlayerPrefs::GetFloat(CarPosZ, 0)};
        const Vector3 e{PlayerPrefs::GetFloat(CarRotX, 0), PlayerPrefs::GetFloat(CarRotY, 0),
                        PlayerPrefs::GetFloat(CarRotZ, 0)};
        // The saved index is taken even if the pose is then rejected, so the same truck returns
        // but begins at the start pose.
        ID = PlayerPrefs::GetInt(SavedCarID, ID);
        // The number test has to come before OnGround, which accepts any position when no Ground
        // is set and would then let a NaN pose through.
        if (!Finite(p) || !Finite(e)) {
            Debug::LogWarning("GameManager: the saved truck pose is not a number; the truck starts at the start pose",
                              gameObject());
        } else if (!OnGround(p)) {
            Debug::LogWarning("GameManager: the saved truck pose " + fmt::Vec(p, 2) +
                                  " lies off the ground; the truck starts at the start pose",
                              gameObject());
        } else {
            position = p;
            rotation = math::Euler(e);
            posed = true;
        }
    }
    if (!posed) {
        if (GameObject* start = StartPosition.get()) {
            position = start->transform()->position();
            rotation = start->transform()->rotation();
        } else {
            Debug::LogWarning("GameManager: no StartPosition is set; the truck starts at the origin", gameObject());
        }
    }

    // A stale index falls back to the first truck: with five entries, both -1 and 7 become 0. The
    // emptiness check must still follow, because index 0 needs at least one entry.
    if (ID < 0) ID = 0;
    vehicleList* catalogue = list.get();
    if (!catalogue || ID >= catalogue->count()) ID = 0;
    if (!catalogue || catalogue->count() == 0) {
        Debug::LogError("GameManager: the truck catalogue is empty; no truck spawned", gameObject());
        return;
    }
    // Only a truck the player owns takes the road: a truck merely browsed in
    // the garage gives way to the first owned truck of the catalogue.
    if (catalogue->vehicles[static_cast<std::size_t>(ID)] && !GarageManager::IsOwned(catalogue, ID)) {
        for (int i = 0; i < catalogue->count(); ++i)
            if (GarageManager::IsOwned(catalogue, i)) {
                Debug::LogWarning("GameManager: truck " + std::to_string(ID) + " is not owned; truck " +
                                      std::to_string(i) + " takes the road",
                                  gameObject());
                // Changing ID itself makes the accessories, the colours and the next saved
                // SavedCarID all follow the replacement truck.
                ID = i;
                break;
            }
    }
    GameObject* prefab = catalogue->vehicles[static_cast<std::size_t>(ID)].get();
    // An empty entry skipped the ownership search above, so it arrives here unchanged and is
    // reported.
    if (!prefab) {
        Debug::LogError("GameManager: catalogue entry " + std::to_string(ID) + " holds no truck; no truck spawned",
                        gameObject());
        return;
    }

    GameObject* car = Instantiate(prefab, position, rotation);
    if (!car) return;
    instancet = car->transform();
    // The watcher is added only when the template does not already carry one, so that a single
    // component writes the rollover flag.
    if (!car->GetComponentInChildren<TruckRolloverStatePersistence>(true))
        car->AddComponent<TruckRolloverStatePersistence>();
    EngineOff(car);
    StopBody(car);
    // Despite its name, carcode holds the CarManager1 with the price and names, not the CarCode
    // rig.
    carcode = car->GetComponent<CarManager1>();
    // Colours go first because fitting some kinds records the colour codes, which should already
    // be those of the painted materials. The accessory step also reports an unknown truck on
    // behalf of both.
    ApplySavedColours(car);
    ApplySavedAccessories(car);

    // The player's truck: found by its tag and known to the vehicle package.
    if (engine::Tags::IsDefined(kPlayerTag)) car->SetTag(kPlayerTag);
    else Debug::LogError(std::string("GameManager: the tag ").append(kPlayerTag).append(" is not defined"), car);
    if (auto* controller = car->GetComponentInChildren<Rovan_CarControllerV3>(true)) {
        Rovan_Customizer::ApplyStored(*controller);  // the suspension set in the garage
        Rovan_API::RegisterPlayerVehicle(controller);
    }
}

// Tests the position against the ground's axis-aligned bounds, edges included. Height is measured
// from the top of the box, not from the surface below the truck: with a top of 10, y may lie from
// 10 - kGroundDepth to 10 + kGroundHeadroom. Low terrain therefore has to lie within kGroundDepth
// of the highest point.
bool GameManager::OnGround(const engine::Vector3& position) const {
    const engine::Collider* ground = Ground.get();
    if (!ground) return true;
    const engine::Bounds b = ground->bounds();
    const float top = b.max().y;
    return position.x >= b.min().x && position.x <= b.max().x && position.z >= b.min().z &&
           position.z <= b.max().z && position.y >= top - kGroundDepth && position.y <= top + kGroundHeadroom;
}

void GameManager::SaveCarPosition() {
    engine::Transform* t = instancet.get();
    if (!t) return;
    const engine::Vector3 p = t->position();
    const engine::Vector3 e = t->eulerAngles();
    // Checked before the first write, so a broken pose never leaves a half-replaced save behind.
    if (!Finite(p) || !Finite(e)) {
        engine::Debug::LogWarning("GameManager: the truck's pose is not a number; the saved pose is kept",
                                  t->gameObject());
        return;
    }
    PlayerPrefs::SetFloat(CarPosX, p.x);
    PlayerPrefs::SetFloat(CarPosY, p.y);
    PlayerPrefs::SetFloat(CarPosZ, p.z);
    PlayerPrefs::SetFloat(CarRotX, e.x);
    PlayerPrefs::SetFloat(CarRotY, e.y);
    PlayerPrefs::SetFloat(CarRotZ, e.z);
    PlayerPrefs::SetInt(SavedCarID, ID);
    // SpawnCar reads the pose keys only when this flag is 1, so it belongs with the six values and
    // the truck index in the same save.
    PlayerPrefs::SetInt(HasCarSave, 1);
    PlayerPrefs::Save();
    engine::Debug::Log("Car position saved: " + engine::fmt::Vec(p, 2));
}

void GameManager::resetpos() {
    engine::Transform* t = instancet.get();
    if (!t) return;
    engine::GameObject* start = StartPosition.get();
    if (!start) {
        engine::Debug::LogWarning("GameManager: no StartPosition is set; the truck stays where it is", gameObject());
        return;
    }
    const engine::Vector3 p = start->transform()->position();
    const engine::Quaternion q = start->transform()->rotation();
    // A hitched trailer goes along, straight behind the truck and still hitched:
    // moving the truck alone would leave the joint to yank it back across the map.
    TruckAttach* hitch = t->gameObject()->GetComponentInChildren<TruckAttach>(true);
    BAR* trailer = hitch ? hitch->attachedCargo.get() : nullptr;
    // These lookups form a chain: a non-null truckPoint implies that the hitch, the trailer and
    // trailerPoint were all found. That is why the code below tests truckPoint alone.
    engine::Transform* trailerPoint =
        trailer ? TruckAttach::FindTransformInHierarchy(trailer->transform(), TruckAttach::TrailerAttachPointName) : nullptr;
    engine::Transform* truckPoint = trailerPoint ? hitch->FindTruckAttachPoint() : nullptr;
    engine::Vector3 truckPointLocal{0, 0, 0}, trailerPointLocal{0, 0, 0};
    if (truckPoint) {
        // Both offsets must be measured before Place moves the truck, while the two points still
        // have their old positions. Each is expressed relative to its own vehicle, so it can be
        // reused at the new pose.
        truckPointLocal = t->InverseTransformPoint(truckPoint->position());
        trailerPointLocal = engine::math::Inverse(trailer->transform()->rotation()) *
                            (trailerPoint->position() - trailer->transform()->position());
    }
    Place(t->gameObject(), p, q);
    std::vector<engine::GameObject*> rig{t->gameObject()};
    if (truckPoint) {
        // The trailer's origin is chosen so that the two hitch points coincide. With the start at
        // the origin and unrotated, a truck point at (0, 1, -3) and a trailer point at (0, 1, 4)
        // put the trailer at (0, 0, -7).
        const engine::Vector3 hitchAt = p + q * truckPointLocal;
        Place(trailer->gameObject(), hitchAt - q * trailerPointLocal, q);
        rig.push_back(trailer->gameObject());
    }
    // The start may be taken (a trailer left there, a parked one behind it): the
    // rig is put down beside it instead, never inside another body.
    if (!freeplace::MoveToFreePlace(rig, q * engine::math::right()))
        engine::Debug::LogWarning("GameManager: no free place near StartPosition; the truck is reset onto it", gameObject());
    EngineOff(t->gameObject());
}

// With the flag gone, the next SpawnCar uses the start pose and the index under CarID. Colours and
// accessories have their own keys and are kept. A truck still in the scene is stored again at the
// next pause or quit.
void GameManager::DeleteCarSave() {
    for (const char* key : {HasCarSave, CarPosX, CarPosY, CarPosZ, CarRotX, CarRotY, CarRotZ, SavedCarID})
        PlayerPrefs::DeleteKey(key);
    PlayerPrefs::Save();
    engine::Debug::Log("Car Save Deleted");
}

void GameManager::ApplySavedColours(engine::GameObject* carObject) {
    if (engine::IsNone(carObject)) return;
    auto* code = carObject->GetComponent<CarCode>();
    if (!code) return;
    std::string suffix;
    try {
        suffix = IdToname(ID);
    } catch (const std::out_of_range&) {
        return;  // ApplySavedAccessories reports the unknown truck
    }
    // With four colours, index 2 paints the third, -1 means nothing chosen and quietly gives the
    // unset colour, and 9 gives the same colour with a warning. An empty colour list leaves the
    // material untouched.
    auto paint = [&](const engine::MaterialPtr& mat, const std::vector<engine::Color>& colours, int n,
                     const engine::Color& unset, const char* what) {
        if (!mat || colours.empty()) return;
        if (n >= 0 && static_cast<std::size_t>(n) < colours.size()) {
            mat->color = colours[static_cast<std::size_t>(n)];
            return;
        }
        if (n != -1)
            engine::Debug::LogWarning("GameManager: there is no " + std::string(what) + " colour " + std::to_string(n),
                                      carObject);
        // The default is written rather than skipped, since the material may still carry a colour
        // set earlier.
        mat->color = unset;
    };
    paint(code->BodyMat, bodyColours, PlayerPrefs::GetInt(prefkeys::SelectedCarColor(suffix), -1),
          engine::Color(1, 1, 1, 1), "body");
    // Glass with no stored choice reads index 0, so the first glass colour is its default, and an
    // invalid index falls back to it as well. The body instead defaults to -1 and plain white.
    const engine::Color tint0 = glassColours.empty() ? engine::Color(1, 1, 1, 1) : glassColours.front();
    paint(code->GlassMat, glassColours, PlayerPrefs::GetInt(prefkeys::CarGlass(suffix), 0), tint0, "glass");
    // Copies on other devices wear what the road shows, not what the last fitting recorded.
    if (!bodyColours.empty() || !glassColours.empty()) code->RecordColours();
}

void GameManager::ApplySavedAccessories(engine::GameObject* carObject) {
    if (engine::IsNone(carObject)) return;
    auto* code = carObject->GetComponent<CarCode>();
    auto* info = carObject->GetComponent<CarManager1>();
    if (!code || !info) {
        engine::Debug::LogWarning(kRigMissing, carObject);
        return;
    }
    std::string suffix;
    try {
        suffix = IdToname(ID);
    } catch (const std::out_of_range& e) {
        engine::Debug::LogWarning(std::string("GameManager: no accessories restored: ") + e.what(), carObject);
        return;
    }
    for (AccessoryKind kind : kRestoreOrder) {
        const CarCode::KindRow& row = CarCode::Row(kind);
        const std::string key = prefkeys::SelectedCar(kind, suffix);
        // Binds the rig and the row's named fitting into one callable, so RestorePart needs no
        // knowledge of kinds. It is used only within this loop pass, while the truck pointer is
        // still good.
        const Apply apply = [code, fit = row.fit](int n) { (code->*fit)(n); };
        // The row's other mount pointer is null and must not be applied, so isArray decides which
        // overload is called.
        if (row.isArray()) RestorePart(key, code->_model.*row.models, code->_position.*row.mounts, apply);
        else RestorePart(key, code->_model.*row.models, code->_position.*row.mount, apply);
    }
    engine::Debug::Log(kRestored + info->Name, carObject);
}

void GameManager::RestorePart(const std::string& prefKey, const std::vector<engine::Ref<engine::GameObject>>& models,
                              const std::vector<engine::Ref<engine::Transform>>& positions, const Apply& apply) {
    // A missing key means no choice was stored, and the template's own model stays. Without this
    // test GetInt's default of 0 would fit variant 0 on every such truck.
    if (!PlayerPrefs::HasKey(prefKey) || models.empty() || positions.empty() || !apply) return;
    RestoreIndex(prefKey, models, apply);
}

void GameManager::RestorePart(const std::string& prefKey, const std::vector<engine::Ref<engine::GameObject>>& models,
                              const engine::Ref<engine::Transform>& position, const Apply& apply) {
    if (!PlayerPrefs::HasKey(prefKey) || models.empty() || !position || !apply) return;
    RestoreIndex(prefKey, models, apply);
}

void GameManager::RestoreIndex(const std::string& prefKey, const std::vector<engine::Ref<engine::GameObject>>& models,
                               const Apply& apply) {
    const int n = PlayerPrefs::GetInt(prefKey, 0);
    // With three models, a stored 3 or -1 fits nothing, and neither does an index whose entry is
    // empty. Checking here, ahead of Fit, lets the warning name the preference key.
    if (n >= 0 && static_cast<std::size_t>(n) < models.size() && models[static_cast<std::size_t>(n)]) {
        apply(n);
        return;
    }
    engine::Debug::LogWarning(kInvalidIndex + prefKey + " = " + std::to_string(n), gameObject());
}

bool GameManager::CanSpendCoins(int amount) { return amount >= 0 && GarageManager::FakeGold() >= amount; }

bool GameManager::TrySpendCoins(int amount) {
    // A negative amount would turn the charge into a payment, so it is refused before the balance
    // is read.
    if (amount < 0) return false;
    const int balance = GarageManager::FakeGold();
    if (balance < amount) return false;
    wallet::Change(-static_cast<std::int64_t>(amount));
    // Success is judged by reading the balance back: with 1000 coins and a price of 300, the
    // result is true only if 700 is now reported. Callers can hand over the goods on true alone.
    return GarageManager::FakeGold() == balance - amount;
}

// An index the catalogue cannot name surfaces as std::out_of_range, which both restore steps catch
// so that the truck still spawns undressed.
std::string GameManager::IdToname(int carid) const { return prefkeys::TruckSuffix(list.get(), carid); }
