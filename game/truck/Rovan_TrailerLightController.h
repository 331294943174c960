#pragma once
// A trailer's lamps and wheel brakes follow the truck it is hitched to: tail,
// brake, indicator and reverse lamps (lights and emissive material slots found
// under the trailer and typed by their names) and the strongest brake torque of
// the truck's wheels on every trailer wheel. Unhitched, the lamps are dark and
// the wheels get their own brake torques back.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "game/truck/TrailerWheelBrakes.h"

class BAR;
class TruckAttach;
class Rovan_CarControllerV3;

class Rovan_TrailerLightController : public engine::Behaviour {
public:
    enum class LampType : int { Tail = 0, Brake = 1, LeftIndicator = 2, RightIndicator = 3, Reverse = 4, Unknown = 5 };

    // One light, or one emissive material slot of a renderer.
    class Lamp {
    public:
        engine::Ref<engine::Light> light;
        engine::Ref<engine::Renderer> renderer;
        int materialIndex = 0;
        LampType type = LampType::Unknown;
        bool hasEmission = false;
    };

    // --- settings ---
    float emissionMultiplier = 2.5f;         // factor on a lit slot's colour
    bool tailLightsFollowHeadlights = true;  // false: tail lamps always lit while hitched
    bool reverseUsesRovanDirection = true;   // false: reverse lamps never lit
    bool syncTrailerWheelBrakes = true;

    BAR* trailer() const { return trailer_.get(); }
    Rovan_CarControllerV3* truck() const { return truck_.get(); }
    const std::vector<Lamp>& lamps() const { return lamps_; }
    const std::vector<engine::Ref<engine::WheelCollider>>& trailerWheels() const { return brakes_.wheels(); }

    // The lamp type a name gives (case, spaces, '_' and '-' ignored); Unknown for none.
    static LampType DetectType(const std::string& objectName);

    // Called when created: the trailer, its lamps and its wheels with their brake torques.
    void Awake() override;
    // Called when enabled: looks for the hitched truck.
    void OnEnable() override;
    // Called every frame: lamps and wheel brakes follow the truck, or go dark and back.
    void Update() override;
    // Called when disabled: the trailer wheels get their own brake torques back.
    void OnDisable() override;

private:
    // Lamps and wheel brakes as the truck above the hitch asks, or dark and
    // the own brakes back without one (kept out of line: a parked trailer's
    // frame seldom gets here).
    [[gnu::noinline]] void FollowTruck();
    // The truck's handle let go of and the brakes' check, on a dark frame.
    [[gnu::noinline]] void LetGoOfTruck();
    void ScanLamps();
    void ScanTrailerWheels();
    void FindTruck();
    bool IsAttachedToTruck() const;
    void SyncTrailerWheelBrakes();
    void RestoreTrailerBrakeTorques();
    void SetAllOff();
    bool StillDark() const;
    bool QuietSinceDark() const;
    // What a lamp of `type` shows for the lamp states `states` (the bits
    // kTailOn ... kReverseOn): whether it is lit, and its colour.
    static inline bool LampOn(LampType type, unsigned states);
    static engine::Color LampColor(LampType type);
    void ApplyLamp(std::size_t index, bool on, const engine::Color& color);
    LampType DetectTypeInHierarchy(engine::Transform* item) const;
    engine::GameObject* Root() const;

    engine::Ref<BAR> trailer_;
    engine::Ref<Rovan_CarControllerV3> truck_;
    std::vector<Lamp> lamps_;
    // Per lamp, the emission this controller last wrote to its material slot:
    // while the material has had no other colour write since, writing the same
    // colour again is skipped (every parked trailer asks for dark every frame).
    struct Written {
        engine::MaterialPtr material;  // held, so that its address names it
        std::uint64_t writes = 0;
        engine::Color color;
    };
    std::vector<Written> written_;
    // Dark while parked: every lamp was seen out, unhitched, when the engine's
    // counts of enabled changes, colour writes and material lists were these.
    bool dark_ = false;
    std::uint64_t darkToggles_ = 0;
    std::uint64_t darkColorWrites_ = 0;
    std::uint64_t darkMaterialLists_ = 0;
    // Lit while hitched: every lamp was set for the lamp states `litStates_`
    // at the emission factor `litMultiplier_`, and right after that the
    // engine's counts of enabled changes, colour writes and material lists
    // were these. While they still are, each lamp is as it was set then.
    bool lit_ = false;
    unsigned litStates_ = 0;
    std::uint32_t litMultiplier_ = 0;
    std::uint64_t litToggles_ = 0;
    std::uint64_t litColorWrites_ = 0;
    std::uint64_t litMaterialLists_ = 0;
    // The list begins with the lamps that are lights, this many of them.
    std::size_t lightLamps_ = 0;
    TrailerWheelBrakes brakes_;
    // The truck found above this hitch, kept while the hierarchy and the
    // components are as they were when it was found.
    engine::Ref<TruckAttach> truckHitch_;
    std::uint64_t truckTreeChanges_ = 0;
    std::uint64_t truckComponents_ = 0;
    bool truckAboveHitch_ = false;
};
