/*
 * Times how long the truck lies tipped over, offers a repair and carries it out as a coroutine
 * that steps through a small state machine. A click picks the station and fixes the price, the
 * loading routine holds the time scale at 0, and then BeginMove, PlaceTrailerAtSpawn (with a
 * trailer) and FinishMove run in that order, ending in PayAndSave. `move_` records how far the
 * move has come, so that an application pause or quit can run the remaining steps at once and the
 * waiting routine then stops. The target pose, the trailer and its body settings are taken in
 * BeginMove and shared by the later steps.
 */
#include "game/cargo/TruckRolloverRepairTeleport.h"

#include <algorithm>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/vehicle/Rovan_CarControllerV3.h"
#include "game/app/PuaseButton.h"
#include "game/cargo/BAR.h"
#include "game/cargo/BodyPlacement.h"
#include "game/cargo/CargoManager.h"
#include "game/cargo/InterfaceLookup.h"
#include "game/cargo/TruckAttach.h"
#include "game/cargo/TruckRolloverStatePersistence.h"
#include "game/garage/GameManager.h"

using namespace engine;

namespace {

// Looked up in two places, first under the chosen station and then in the loaded scenes; an
// assigned `trailerRepairSpawn` goes before both.
constexpr const char* kSpawnName = "TrailerRepairSpawn";

// Whether `t` is `root` or lies under it.
bool Under(const Transform* t, const Transform* root) {
    // Climbs the parent links from `t`, so `root` counts as under itself, and a null `t` or a null
    // `root` gives false.
    for (; t; t = t->parent())
        if (t == root) return true;
    return false;
}

BAR* TrailerAround(GameObject* go) {
    // The trailer component may sit above the object that carries the joint or body, or below it.
    // Upwards is tried first, then downwards with inactive children included.
    if (IsNone(go)) return nullptr;
    if (BAR* b = go->GetComponentInParent<BAR>()) return b;
    return go->GetComponentInChildren<BAR>(true);
}

// The game's truck manager: the first active one of the loaded scenes.
GameManager* ActiveGameManager() {
    // With no active manager this returns null; PayAndSave then skips the truck's pose with a
    // warning but still writes the preferences.
    for (GameManager* gm : FindObjectsOfType<GameManager>())
        if (gm->isActiveAndEnabled()) return gm;
    return nullptr;
}

// A rotation about the world's vertical axis only, by the heading of `t`.
Quaternion HeadingOf(const Transform* t) { return math::Euler(0, t->eulerAngles().y, 0); }

// Whether the player has paused the game: a pause button's panel is shown.
bool PausedByPlayer() {
    // The panel is asked and not the time scale, because the loading wait itself holds the scale
    // at 0 and would look just like a pause.
    for (PuaseButton* p : FindObjectsOfType<PuaseButton>())
        if (GameObject* panel = p->Panel_Puase.get(); panel && panel->activeInHierarchy()) return true;
    return false;
}

}  // namespace

// The body settings a trailer keeps through the teleport (the fall-backs are a
// plain trailer's, for a trailer that has no body of its own).
TruckRolloverRepairTeleport::TrailerBodySettings TruckRolloverRepairTeleport::TrailerBodySettings::Of(
    const Rigidbody* rb) {
    TrailerBodySettings s;
    if (!rb) return s;
    s.mass = rb->mass();
    s.drag = rb->drag();
    s.angularDrag = rb->angularDrag();
    s.useGravity = rb->useGravity();
    s.interpolation = rb->interpolation();
    s.detection = rb->collisionDetectionMode();
    s.constraints = rb->constraints();
    s.maxAngularVelocity = rb->maxAngularVelocity();
    s.solverIterations = rb->solverIterations();
    s.solverVelocityIterations = rb->solverVelocityIterations();
    return s;
}

// Velocities, the kinematic flag and collision detection on or off are not among these settings;
// PlaceTrailerAtSpawn sets those itself after this call.
void TruckRolloverRepairTeleport::TrailerBodySettings::ApplyTo(Rigidbody* rb) const {
    rb->SetMass(mass);
    rb->SetDrag(drag);
    rb->SetAngularDrag(angularDrag);
    rb->SetUseGravity(useGravity);
    rb->SetInterpolation(interpolation);
    rb->SetCollisionDetectionMode(detection);
    rb->SetConstraints(constraints);
    rb->SetMaxAngularVelocity(maxAngularVelocity);
    rb->SetSolverIterations(solverIterations);
    rb->SetSolverVelocityIterations(solverVelocityIterations);
}

// ------------------------------------------------------------------ set-up

void TruckRolloverRepairTeleport::Awake() {
    // These two panels are found and hidden before the truck is tested, so they are out of sight
    // even when the component disables itself below.
    FindInsufficientCoinsPanelAutomatically();
    if (GameObject* p = insufficientCoinsPanel.get()) p->SetActive(false);
    FindRolloverPanelAutomatically();
    if (GameObject* p = rolloverWarningPanel.get()) p->SetActive(false);
    if (!repairButton) FindRepairButtonAutomatically();
    FindLoadingUIAutomatically();
    FindTruckAutomatically();
    if (!truckBody) {
        Debug::LogError("TruckRolloverRepairTeleport: Rigidbody کامیون پیدا نشد. اسکریپت را روی کامیون قرار بده.", this);
        SetEnabled(false);
        return;
    }
    // The root is the transform that carries the body, not necessarily this component's own. Tilt,
    // distance to the stations and the final pose are all measured on it.
    truckRoot = truckBody->transform();
    if (Button* b = repairButton.get()) {
        // Removing before adding keeps a single registration, so one click starts one request. The
        // button is then hidden to agree with `buttonVisible`, which starts out false.
        b->onClick.RemoveListener(this, &TruckRolloverRepairTeleport::TeleportToNearestStation);
        b->onClick.AddListener(this, &TruckRolloverRepairTeleport::TeleportToNearestStation);
        b->gameObject()->SetActive(false);
    } else {
        Debug::LogWarning("دکمه تعمیر پیدا نشد. آن را در Inspector به Repair Button وصل کن یا نامش را تنظیم کن.", this);
    }
    if (GameObject* p = loadingPanel.get()) p->SetActive(false);
    if (Slider* s = loadingSlider.get()) s->SetValue(0);
}

void TruckRolloverRepairTeleport::OnDestroy() {
    // The button is a separate object and may outlive this component, so its callback must not go
    // on pointing here.
    if (Button* b = repairButton.get())
        b->onClick.RemoveListener(this, &TruckRolloverRepairTeleport::TeleportToNearestStation);
    // Destroyed during the loading wait: the game must not stay paused for good.
    if (Time::timeScale == 0) Time::timeScale = previousTimeScale;
}

void TruckRolloverRepairTeleport::OnApplicationPause(bool paused) {
    if (paused) FinishMoveNow();
}

void TruckRolloverRepairTeleport::OnApplicationQuit() { FinishMoveNow(); }

// The body belonging to the vehicle controller wins: on the controller's object, then above it,
// then below it. Only when there is no controller, or it has no body, is the search repeated from
// this component's own object. This matters where several bodies hang in one hierarchy, since the
// one chosen here is the one that is teleported.
void TruckRolloverRepairTeleport::FindTruckAutomatically() {
    auto* controller = GetComponentInChildren<Rovan_CarControllerV3>(true);
    if (!controller) controller = GetComponentInParent<Rovan_CarControllerV3>();
    if (controller) {
        Rigidbody* rb = controller->GetComponent<Rigidbody>();
        if (!rb) rb = controller->GetComponentInParent<Rigidbody>();
        if (!rb) rb = controller->GetComponentInChildren<Rigidbody>(true);
        truckBody = rb;
    }
    if (truckBody) return;
    Rigidbody* rb = GetComponent<Rigidbody>();
    if (!rb) rb = GetComponentInChildren<Rigidbody>(true);
    if (!rb) rb = GetComponentInParent<Rigidbody>();
    truckBody = rb;
}

// ------------------------------------------------------------------ detection

void TruckRolloverRepairTeleport::Update() {
    Transform* root = truckRoot.get();
    if (!truckBody || !root || teleportInProgress) return;
    // The dot product of two unit vectors is the cosine of the tilt: 1 upright, 0 on the side, -1
    // on the roof. With the default threshold of 0.15 the truck counts as overturned from a tilt
    // of about 81 degrees.
    const float d = glm::dot(root->up(), math::up());
    bool due = false;
    if (d < overturnedDotThreshold) {
        // Game time adds up only over consecutive overturned frames; one frame at or above the
        // threshold starts again from 0. At 0.02 s a frame, the default 1.5 s takes about 75
        // frames.
        overturnedTimer += Time::deltaTime;
        due = overturnedTimer >= overturnedDelay;
    } else {
        overturnedTimer = 0;
    }
    // `buttonVisible` remembers the last state set, so the button is switched only on a change. It
    // must follow each switch made elsewhere too, or this comparison would miss the next one.
    if (Button* b = repairButton.get(); b && buttonVisible != due) {
        buttonVisible = due;
        b->gameObject()->SetActive(due);
    }
    if (GameObject* p = rolloverWarningPanel.get(); p && p->activeSelf() != due) p->SetActive(due);
}

// ------------------------------------------------------------------ request

void TruckRolloverRepairTeleport::TeleportToNearestStation() {
    Transform* root = truckRoot.get();
    if (teleportInProgress || !truckBody || !root) return;
    // Tested before the search, so that a tag missing from the project is reported differently
    // from a tag that no object carries.
    if (!Tags::IsDefined(repairStationTag)) {
        Debug::LogError("تگ " + repairStationTag + " تعریف نشده است؛ آن را در فهرست تگ های پروژه بساز.", this);
        return;
    }
    const std::vector<GameObject*> stations = GameObject::FindGameObjectsWithTag(repairStationTag);
    if (stations.empty()) {
        Debug::LogWarning("هیچ نقطه تعمیر با تگ " + repairStationTag + " پیدا نشد.", this);
        return;
    }
    // Squared distances rank the stations just as real ones do and need no square root: 30 m and
    // 40 m compare as 900 and 1600. The strict comparison keeps the first of two equally near
    // stations.
    Transform* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (GameObject* s : stations) {
        if (IsNone(s)) continue;
        const Vector3 d = s->transform()->position() - root->position();
        const float sq = glm::dot(d, d);
        if (sq < bestDistance) {
            bestDistance = sq;
            best = s->transform();
        }
    }
    if (!best) return;

    // The hitch's own record comes first; the joints are searched only when it names no trailer.
    // Either source leads to the higher price, 10000 instead of 5000 by default.
    BAR* trailer = nullptr;
    if (TruckAttach* hitch = FindTruckAttach()) trailer = hitch->attachedCargo.get();
    if (!trailer) trailer = FindTrailerByPhysicalJoint();
    const int price = trailer ? costWithAttachedTrailer : costWithoutTrailer;

    // A trailer that would go to the station but has nowhere to stand there:
    // refused before anything is charged or moved.
    if (trailer && !trailerRepairSpawn && !FindTransformInHierarchy(best, kSpawnName)) {
        // Same places and same order as PlaceTrailerAtSpawn uses later: the assigned field, under
        // the station, then anywhere in a loaded scene. If one search changes, the other has to
        // change with it, or a repair could be accepted here and find no spot there.
        bool anywhere = false;
        for (GameObject* go : AllGameObjects())
            if (BelongsToLoadedScene(go) && go->name() == kSpawnName) { anywhere = true; break; }
        if (!anywhere) {
            Debug::LogError(
                "[Repair] TrailerRepairSpawn پیدا نشد؛ تریلر به محل تعیینشده منتقل نمیشود. در Inspector فیلد Trailer "
                "Repair Spawn را به Empty موردنظر وصل کن.",
                this);
            return;
        }
    }

    // Tested now, paid when the truck stands at the station.
    if (!GameManager::CanSpendCoins(price)) {
        RefuseForCoins(price);
        return;
    }
    // BeginMove tests this same amount again after the wait and PayAndSave debits it, so both work
    // with the figure settled at the click.
    price_ = price;
    StartCoroutine(LoadingThenTeleport(best));
}

void TruckRolloverRepairTeleport::RefuseForCoins(int price) {
    if (GameObject* p = insufficientCoinsPanel.get()) {
        p->SetActive(true);
    } else {
        Debug::LogWarning("سکه کافی نیست. هزینه انتقال: " + std::to_string(price) +
                              "؛ فیلد Insufficient Coins Panel در Inspector تنظیم نشده است.",
                          this);
    }
}

TruckAttach* TruckRolloverRepairTeleport::FindTruckAttach() const {
    // A hitch in the truck's own hierarchy is preferred to the published `ins`, which is the
    // fall-back when none is found there or the root is not set.
    if (Transform* root = truckRoot.get()) {
        if (auto* t = root->gameObject()->GetComponentInChildren<TruckAttach>(true)) return t;
        if (auto* t = root->gameObject()->GetComponentInParent<TruckAttach>()) return t;
    }
    return TruckAttach::ins.get();
}

// Finds a trailer that is physically joined to the truck though the hitch has no record of it. The
// first pass takes joints that connect to the truck, the form the hitch makes, as its joint sits
// on the trailer; the second takes joints on the truck that lead away from it. A joint with no
// trailer around its far end is passed over.
BAR* TruckRolloverRepairTeleport::FindTrailerByPhysicalJoint() {
    Rigidbody* body = truckBody.get();
    Transform* root = truckRoot.get();
    if (!body || !root) return nullptr;
    Transform* bodyT = body->transform();
    std::vector<Joint*> joints;
    // Joints without a connected body are dropped here, which lets both loops below use
    // `connectedBody()` without testing it.
    for (Joint* j : FindObjectsOfType<Joint>(true))
        if (BelongsToLoadedScene(j->gameObject()) && j->connectedBody()) joints.push_back(j);

    for (Joint* j : joints) {
        Rigidbody* cb = j->connectedBody();
        if (cb == body || Under(cb->transform(), root) || Under(bodyT, cb->transform())) {
            if (BAR* b = TrailerAround(j->gameObject())) {
                Debug::Log("[Repair] Trailer found through physical joint: " + b->name(), this);
                return b;
            }
        }
    }
    for (Joint* j : joints) {
        Transform* own = j->transform();
        // The last condition leaves out joints between two parts of the truck itself, whose
        // connected body also lies under the root.
        if ((Under(own, root) || Under(bodyT, own)) && !Under(j->connectedBody()->transform(), root)) {
            if (BAR* b = TrailerAround(j->connectedBody()->gameObject())) {
                Debug::Log("[Repair] Trailer found from truck-side joint: " + b->name(), this);
                return b;
            }
        }
    }
    return nullptr;
}

// ------------------------------------------------------------------ loading

Routine TruckRolloverRepairTeleport::LoadingThenTeleport(Ref<Transform> station) {
    // Must match the button hidden below. If it stayed true, the next overturn would look already
    // shown to Update and the button would not come back.
    buttonVisible = false;
    // Stops Update from showing the button and panel again, and turns away further clicks until
    // the routine has ended.
    teleportInProgress = true;
    move_ = Move::Loading;
    overturnedTimer = 0;
    if (Button* b = repairButton.get()) b->gameObject()->SetActive(false);
    if (GameObject* p = rolloverWarningPanel.get()) p->SetActive(false);
    if (GameObject* p = loadingPanel.get()) {
        p->SetActive(true);
        PlayLoadingAnimationsAutomatically();
    }
    if (Slider* s = loadingSlider.get()) s->SetValue(0);
    // Saved before the scale is set to 0; OnDestroy also goes back to this value if the component
    // dies during the wait.
    previousTimeScale = Time::timeScale;
    Time::timeScale = 0;

    // Counted in unscaled time, because scaled time stands still at scale 0 and the loop would not
    // end. After 1.25 s of the default 5 s the slider shows 0.25; the clamp catches the last
    // frame, where 5.01 s would give 1.002.
    float elapsed = 0;
    while (elapsed < loadingDuration) {
        elapsed += Time::unscaledDeltaTime;
        if (Slider* s = loadingSlider.get())
            s->SetValue(std::clamp(loadingDuration > 0 ? elapsed / loadingDuration : 1.0f, 0.0f, 1.0f));
        co_await NextFrame{};
        // The wait keeps the game still; a resume meanwhile is what it goes back to.
        if (Time::timeScale != 0) {
            previousTimeScale = Time::timeScale;
            Time::timeScale = 0;
        }
    }
    if (Slider* s = loadingSlider.get()) s->SetValue(1);
    // Paused by the player during the wait, the game stays paused: the repair
    // finishes behind the pause panel and the truck waits there with it.
    Time::timeScale = PausedByPlayer() ? 0 : previousTimeScale;

    // The panel stays up until the move is over. The lines after it also run when the move was
    // refused or broken off, so the next overturn can be offered again.
    co_await TeleportTruckAndTrailer(station);

    if (GameObject* p = loadingPanel.get()) p->SetActive(false);
    if (Slider* s = loadingSlider.get()) s->SetValue(0);
    teleportInProgress = false;
    move_ = Move::None;
}

void TruckRolloverRepairTeleport::PlayLoadingAnimationsAutomatically() {
    GameObject* panel = loadingPanel.get();
    if (!panel) return;
    int prepared = 0;
    for (Animator* a : panel->GetComponentsInChildren<Animator>(true)) {
        // Without a controller there is no state to play, so such an animator is neither touched
        // nor counted.
        if (!a->hasController()) continue;
        a->SetEnabled(true);
        a->cullingMode = AnimatorCullingMode::AlwaysAnimate;
        // The time scale is 0 during the wait, so an animator on normal time would stand still on
        // its first frame.
        a->updateMode = AnimatorUpdateMode::UnscaledTime;
        // Rebind resets the animator and the zero-length update evaluates it, which makes the
        // current state readable. That state is then started again from time 0, and a second
        // zero-length update shows its first pose in this same frame.
        a->Rebind();
        a->Update(0);
        if (a->layerCount() > 0) {
            a->Play(a->GetCurrentAnimatorStateInfo(0).fullPathHash, 0, 0.0f);
            a->Update(0);
        }
        ++prepared;
    }
    if (prepared > 0)
        Debug::Log("[Repair] Loading Animators prepared: " + std::to_string(prepared), panel);
    else
        Debug::LogWarning("پنل لودینگ فعال شد، اما Animator دارای Controller داخل آن پیدا نشد.", panel);
}

// ------------------------------------------------------------------ teleport

namespace {

// The next physics step; while the game is paused no step comes, so a repair
// started at time scale 0 goes on in the next frame instead of waiting for good.
Routine NextPhysicsStep() {
    if (Time::timeScale > 0) co_await WaitForFixedUpdate{};
    else co_await NextFrame{};
}

}  // namespace

// With a trailer the move takes three steps: unhitch and stop, place both a frame later, then
// place the truck again after a physics step. Without one, the truck is placed in the first step
// and again in the last.
Routine TruckRolloverRepairTeleport::TeleportTruckAndTrailer(Ref<Transform> station) {
    if (!BeginMove(station.get())) co_return;  // frame A
    if (withTrailer_) {
        co_await NextFrame{};
        // The state is tested after the wait because a pause may have run FinishMoveNow meanwhile;
        // `move_` is then Ended, and going on would place and pay a second time.
        if (move_ != Move::TruckPlaced || !PlaceTrailerAtSpawn()) co_return;  // frame B
    } else if (!truckBody) {
        // Only the transform was moved, so there is no body to wait a physics step for.
        FinishMove();
        co_return;
    }
    co_await NextPhysicsStep();
    // Frame C, unless a pause or the quit finished the move meanwhile.
    if (move_ == Move::TruckPlaced || move_ == Move::TrailerPlaced) FinishMove();
}

bool TruckRolloverRepairTeleport::BeginMove(Transform* station) {
    // The coins may have gone on something else during the wait: nothing moves unpaid.
    if (!GameManager::CanSpendCoins(price_)) {
        RefuseForCoins(price_);
        move_ = Move::Ended;
        return false;
    }
    TurnOffTruckEngine();
    // The station may have been destroyed during the wait. The move ends before anything is placed
    // or charged.
    if (IsNone(station)) {
        move_ = Move::Ended;
        return false;
    }
    station_ = station;
    // A station at height 10 puts the truck at 10.25 with the default offset. Only the station's
    // heading is used: one pitched by 5 degrees and facing 90 gives an upright truck facing 90.
    targetPos_ = station->position() + math::up() * verticalOffset;
    targetRot_ = HeadingOf(station);
    // Looked up afresh, as the hitch may have changed since the click. `withTrailer_` then fixes
    // the course of the later steps, and clearing `placedTrailerBody_` keeps FinishMove from
    // acting on the body of an earlier repair.
    hitch_ = FindTruckAttach();
    trailer_ = hitch_ ? hitch_->attachedCargo.get() : nullptr;
    if (!trailer_) trailer_ = FindTrailerByPhysicalJoint();
    withTrailer_ = static_cast<bool>(trailer_);
    placedTrailerBody_ = nullptr;
    // From here on a pause or quit completes the move. With a trailer the truck has not moved yet
    // in this state; PlaceTrailerAtSpawn moves it.
    move_ = Move::TruckPlaced;

    if (!withTrailer_) {
        Debug::Log("[Repair] تریلر متصل نیست؛ فقط کامیون به تعمیرگاه منتقل میشود.");
        if (Rigidbody* body = truckBody.get()) {
            bodyplace::PlaceAndStop(*body, targetPos_, targetRot_);
        } else if (truckRoot) {
            truckRoot->SetPositionAndRotation(targetPos_, targetRot_);
        }
        Physics::SyncTransforms();
        return true;
    }

    BAR* trailer = trailer_.get();
    Rigidbody* trailerBody = trailer->GetComponent<Rigidbody>();
    if (!trailerBody) trailerBody = trailer->GetComponentInChildren<Rigidbody>(true);
    // Read before the body is made kinematic, and applied again at the spawn point, where the
    // trailer may be given a new body.
    trailerSettings_ = TrailerBodySettings::Of(trailerBody);
    if (Rigidbody* body = truckBody.get()) bodyplace::Stop(*body);
    CharacterJoint* joint = trailer->GetComponent<CharacterJoint>();
    if (!joint) joint = trailer->GetComponentInChildren<CharacterJoint>(true);
    if (joint) {
        // The joint has to be gone before either body is moved, or it would pull the other one
        // along. Immediate destruction removes it in this frame and not at the frame's end.
        joint->SetConnectedBody(nullptr);
        DestroyImmediate(joint);
    }
    if (TruckAttach* hitch = hitch_.get(); hitch && hitch->attachedCargo.get() == trailer) hitch->attachedCargo = nullptr;
    if (trailerBody) {
        // Kinematic, the trailer ignores gravity and forces while it waits a frame for its
        // placing; it can still be hit.
        trailerBody->SetIsKinematic(true);
        trailerBody->SetDetectCollisions(true);
    }
    return true;
}

bool TruckRolloverRepairTeleport::PlaceTrailerAtSpawn() {
    if (Rigidbody* body = truckBody.get()) {
        body->SetPosition(targetPos_);
        body->SetRotation(targetRot_);
    }
    Physics::SyncTransforms();
    // If the trailer no longer exists, only its part is skipped: the truck is still moved and the
    // move goes on to its finish.
    if (BAR* trailer = trailer_.get()) {
        Transform* spawn = trailerRepairSpawn.get();
        if (!spawn && station_) spawn = FindTransformInHierarchy(station_.get(), kSpawnName);
        if (!spawn) {
            for (GameObject* go : AllGameObjects())
                if (BelongsToLoadedScene(go) && go->name() == kSpawnName) { spawn = go->transform(); break; }
        }
        // BeginMove removed one joint; this clears whatever character joints are left anywhere
        // under the trailer, so nothing ties it down when it is moved.
        for (CharacterJoint* j : trailer->GetComponentsInChildren<CharacterJoint>(true)) {
            j->SetConnectedBody(nullptr);
            DestroyImmediate(j);
        }
        if (!spawn) {
            Debug::LogError(
                "[Repair] TrailerRepairSpawn پیدا نشد؛ تریلر به محل تعیینشده منتقل نمیشود. در Inspector فیلد Trailer "
                "Repair Spawn را به Empty موردنظر وصل کن.",
                this);
            move_ = Move::Ended;
            return false;
        }
        Transform* t = trailer->transform();
        // Taken out of its parent with its world pose kept, so that later movement of a former
        // parent does not carry the trailer away from the spawn point.
        t->SetParent(nullptr, true);
        // Unlike the truck, the trailer takes the full rotation of its spawn point, tilt included.
        t->SetPositionAndRotation(spawn->position(), spawn->rotation());
        Debug::Log("[Repair] Trailer placed at TrailerRepairSpawn: " + spawn->name() +
                       " | Position=" + fmt::Vec(spawn->position(), 2),
                   this);
        Physics::SyncTransforms();
        Rigidbody* rb = trailer->GetComponent<Rigidbody>();
        if (!rb) rb = trailer->gameObject()->AddComponent<Rigidbody>();
        trailerSettings_.ApplyTo(rb);
        bodyplace::PlaceAndStop(*rb, spawn->position(), spawn->rotation());
        // Set after the settings and the placing, so the trailer stands fixed at its spot and
        // forces do not push it.
        rb->SetIsKinematic(true);
        rb->SetDetectCollisions(true);
        placedTrailerBody_ = rb;
        if (TruckAttach* hitch = hitch_.get()) {
            hitch->attachedCargo = nullptr;
            // Disarms the hitch; while armed, it could take the trailer again as soon as the two
            // stand within range at the station.
            hitch->at = false;
        }
        // Stored with the price and the truck's pose when the move is paid.
        PlayerPrefs::SetInt(TruckAttach::DetachedAtRepairKey, 1);
        Physics::SyncTransforms();
    }
    Physics::SyncTransforms();
    move_ = Move::TrailerPlaced;
    return true;
}

void TruckRolloverRepairTeleport::FinishMove() {
    Rigidbody* body = truckBody.get();
    // Placed a second time because the physics step in between may have let the truck fall or be
    // pushed. Body and transform are both given the same pose so that they agree when it is saved.
    if (body) bodyplace::PlaceAndStop(*body, targetPos_, targetRot_);
    if (truckRoot) truckRoot->SetPositionAndRotation(targetPos_, targetRot_);
    // A sleeping body is not simulated and would hang at the offset above the station; awake, it
    // settles onto its wheels.
    if (body) body->WakeUp();
    Physics::SyncTransforms();
    if (withTrailer_) {
        if (Rigidbody* rb = placedTrailerBody_.get()) {
            bodyplace::Stop(*rb);
            rb->Sleep();
        }
        Physics::SyncTransforms();
        Physics::SyncTransforms();
    }
    // Set before paying, so that a later FinishMoveNow or the resumed routine finds the move over
    // and the price is taken once.
    move_ = Move::Ended;
    PayAndSave();
}

void TruckRolloverRepairTeleport::FinishMoveNow() {
    // During the loading wait, or once the move has ended, neither condition holds and nothing
    // happens. A pause right after BeginMove with a trailer runs the trailer step and then the
    // finish in one go; a pause after the trailer step runs only the finish.
    if (move_ == Move::TruckPlaced && withTrailer_ && !PlaceTrailerAtSpawn()) return;
    if (move_ == Move::TruckPlaced || move_ == Move::TrailerPlaced) FinishMove();
}

// The one frame that takes the price and stores what it bought: the coins,
// the truck upright at the station, a trailer left at its spawn point and
// the mission, in one save.
void TruckRolloverRepairTeleport::PayAndSave() {
    if (!GameManager::TrySpendCoins(price_))
        Debug::LogWarning("[Repair] the coins no longer cover the repair; " + std::to_string(price_) + " not charged",
                          this);
    PlayerPrefs::SetInt(TruckRolloverStatePersistence::RolloverKey, 0);
    GameManager* gm = ActiveGameManager();
    if (!withTrailer_) {
        if (gm && truckRoot) {
            gm->instancet = truckRoot.get();
            gm->SaveCarPosition();
            Debug::Log("[Repair] موقعیت کامیون بدون تریلر ذخیره شد.");
        } else {
            Debug::LogWarning("[Repair] GameManager یا truckRoot پیدا نشد؛ موقعیت کامیون ذخیره نشد.");
        }
        PlayerPrefs::Save();
        return;
    }
    // Each part is saved if its manager exists, and a missing one only logs a warning.
    // PlayerPrefs::Save comes last on each path, after all values have been set.
    if (gm) {
        gm->instancet = truckRoot.get();
        gm->SaveCarPosition();
        Debug::Log("[Repair] Truck position/rotation saved through GameManager.");
    } else {
        Debug::LogWarning("[Repair] GameManager پیدا نشد؛ موقعیت کامیون ذخیره نشد.");
    }
    if (CargoManager* manager = CargoManager::Instance.get()) {
        BAR* trailer = trailer_.get();
        // Cleared before the cargo states are saved, so the trailer left behind is no longer the
        // current cargo at that point. A different current cargo is left alone.
        if (trailer && manager->currentCargo.get() == trailer) manager->currentCargo = nullptr;
        manager->SaveAllCargoStates();
        Debug::Log("[Repair] Detached trailer pose saved after repair teleport.");
        PlayerPrefs::Save();
    } else {
        Debug::LogWarning("[Repair] CargoManager.Instance پیدا نشد؛ وضعیت تریلر ذخیره نشد.");
        PlayerPrefs::Save();
    }
}

// A truck without a controller only gives a warning; the move itself does not depend on the engine
// being off.
void TruckRolloverRepairTeleport::TurnOffTruckEngine() {
    Transform* root = truckRoot.get();
    if (!root) return;
    auto* controller = root->gameObject()->GetComponentInChildren<Rovan_CarControllerV3>(true);
    if (!controller) controller = root->gameObject()->GetComponentInParent<Rovan_CarControllerV3>();
    if (!controller) {
        Debug::LogWarning("[Repair] Rovan_CarControllerV3 پیدا نشد؛ موتور خاموش نشد.", this);
        return;
    }
    Rovan_API::SetEngine(controller, false);
    Debug::Log("[Repair] موتور کامیون خاموش شد.");
}

Transform* TruckRolloverRepairTeleport::FindTransformInHierarchy(Transform* root, const std::string& targetName) {
    if (IsNone(root)) return nullptr;
    return root->FindDeep(targetName);
}

// ------------------------------------------------------------------ interface lookups

void TruckRolloverRepairTeleport::FindInsufficientCoinsPanelAutomatically() {
    // A panel assigned in the scene is kept. Otherwise the known names are tried first, and the
    // looser keyword search only when none of them is found.
    if (insufficientCoinsPanel) return;
    static const std::vector<std::string> names = {
        "InsufficientCoinsPanel", "NotEnoughCoinsPanel", "NoCoinsPanel",   "PanelInsufficientCoins", "Panel_NotEnoughCoins",
        "PanelNoCoins",           "LowCoinsPanel",       "PanelLowCoins", "Panel_SekeNadari",       "SekeNadariPanel"};
    static const std::vector<std::string> coinWords = {"coin", "coins", "seke", "سکه"};
    static const std::vector<std::string> shortWords = {"insufficient", "notenough", "no coin", "lowcoin",
                                                        "nadari",       "kafi",      "کمبود",   "کافی"};
    const auto objects = uilookup::SceneObjects();
    GameObject* found = uilookup::FindByNames(objects, names);
    if (!found)
        found = uilookup::FindInterfaceByKeywords(objects, [](const std::string& n) {
            // Both lists must match: a coin word alone, as in "coinpanel", would also fit an
            // ordinary coin display.
            return uilookup::HasAny(n, coinWords) && uilookup::HasAny(n, shortWords);
        });
    if (found) insufficientCoinsPanel = found;
    else Debug::LogWarning("پنل سکه کافی نیست پیدا نشد. نام پنل را InsufficientCoinsPanel بگذار تا خودکار شناسایی شود.", this);
}

void TruckRolloverRepairTeleport::FindRolloverPanelAutomatically() {
    if (rolloverWarningPanel) return;
    // Static, so the lambda below can use the list without capturing it, and it is built only
    // once.
    static const std::vector<std::string> words = {"rollover", "overturned", "varonegi", "واژگون"};
    const auto objects = uilookup::SceneObjects();
    // The names come from a public field that a scene can change; the filter passes over objects
    // of the same name that are not interface elements.
    GameObject* found = uilookup::FindByNames(objects, rolloverPanelNames, uilookup::IsInterface);
    if (!found)
        found = uilookup::FindInterfaceByKeywords(objects, [](const std::string& n) { return uilookup::HasAny(n, words); });
    if (found) {
        rolloverWarningPanel = found;
        Debug::Log("[Repair] پنل هشدار واژگونی خودکار پیدا شد: " + found->name(), found);
    } else {
        Debug::LogWarning("پنل هشدار واژگونی پیدا نشد. نام پنل را RolloverWarningPanel بگذار تا خودکار شناسایی شود.", this);
    }
}

void TruckRolloverRepairTeleport::FindRepairButtonAutomatically() {
    const auto objects = uilookup::SceneObjects();
    // Only an object that carries a Button and has exactly this name, case included, is accepted.
    // When none does, the field stays empty and Awake logs the warning.
    GameObject* found = uilookup::FindByNames(
        objects, {repairButtonName}, [](const GameObject* go) { return go->GetComponent<Button>() != nullptr; },
        /*exactCase=*/true);
    if (found) repairButton = found->GetComponent<Button>();
}

void TruckRolloverRepairTeleport::FindLoadingUIAutomatically() {
    static const std::vector<std::string> names = {"LoadingPanel",  "LoadingScreen", "Loading",
                                                   "PanelLoading",  "Panel_Loading", "LoadPanel"};
    static const std::vector<std::string> panelWords = {"loading", "loadingscreen", "panel_load"};
    static const std::vector<std::string> sliderWords = {"loading", "progress", "loadingslider", "loadslider"};
    const auto objects = uilookup::SceneObjects();
    // The panel is settled before the slider, because the slider is looked for inside it first.
    if (!loadingPanel) {
        GameObject* found = uilookup::FindByNames(objects, names);
        if (!found)
            found = uilookup::FindInterfaceByKeywords(objects,
                                                      [](const std::string& n) { return uilookup::HasAny(n, panelWords); });
        loadingPanel = found;
    }
    if (!loadingSlider) {
        Slider* found = nullptr;
        if (GameObject* panel = loadingPanel.get()) {
            // Inside the loading panel the first slider is taken whatever its name. Elsewhere in
            // the scene the name must match one of the slider words, which keeps unrelated sliders
            // such as a volume control out.
            for (GameObject* go : objects)
                if (auto* s = go->GetComponent<Slider>(); s && Under(go->transform(), panel->transform())) {
                    found = s;
                    break;
                }
        }
        if (!found) {
            for (GameObject* go : objects)
                if (auto* s = go->GetComponent<Slider>(); s && uilookup::HasAny(uilookup::Lower(go->name()), sliderWords)) {
                    found = s;
                    break;
                }
        }
        loadingSlider = found;
    }
    if (!loadingPanel)
        Debug::LogWarning("پنل لودینگ بهصورت خودکار پیدا نشد. نام آبجکت را LoadingPanel یا LoadingScreen بگذار.", this);
    if (!loadingSlider)
        Debug::LogWarning("اسلایدر لودینگ بهصورت خودکار پیدا نشد. نام اسلایدر را LoadingSlider یا LoadingProgress بگذار.",
                          this);
}
