#pragma once
// A truck's customisation rig, on the root of every truck template: the mounts
// of the 13 accessory kinds, their variant models and prices, the preview
// cameras, the body and glass materials, and the fittings. Every kind is
// driven by one row of a table (KindRow); the named fittings are thin calls
// into it. When the truck carries a varnel::LocalOBJ, each fitting also writes
// what peers need to dress their copy of the truck.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/garage/AccessoryKind.h"

class CarCode : public engine::Behaviour {
public:
    using Mounts = std::vector<engine::Ref<engine::Transform>>;
    using Mount = engine::Ref<engine::Transform>;
    using Models = std::vector<engine::Ref<engine::GameObject>>;
    using Prices = std::vector<int>;

    // Mount points. An array kind fits its variant on every mount of its array.
    struct Position {
        Mounts Wheelsposition;
        Mounts Wheelrsposition;
        Mounts pichsposition;
        Mounts pichJsposition;
        Mount Egzozposition;
        Mount Farmanposition;
        Mount Barbandposition;
        Mounts Placksposition;
        Mounts topysposition;
        Mounts topyJsposition;
        Mount lightposition;
        Mount Mehposition;
        Mount Policeposition;
    };
    // Variant model templates of each kind, indexed by variant number.
    struct Model {
        Models WheelModel;
        Models WheelrModel;
        Models pichModel;
        Models pichJModel;
        Models EgzozModel;
        Models FarmanModel;
        Models BarbandModel;
        Models PlackModel;
        Models topyModel;
        Models topyJModel;
        Models lightModel;
        Models MehModel;
        Models PoliceModel;
    };
    // Variant prices in coins (0 = free), the same length as the model arrays.
    struct Price {
        Prices WheelPrice;
        Prices WheelrPrice;
        Prices pichPrice;
        Prices pichJPrice;
        Prices EgzozPrice;
        Prices FarmanPrice;
        Prices BarbandPrice;
        Prices PlackPrice;
        Prices topyPrice;
        Prices topyJPrice;
        Prices lightPrice;
        Prices MehPrice;
        Prices PolicePrice;
    };

    // What a fitting writes into the replication record beyond the variant.
    enum class RecordExtra { None, WheelModels, ColourCodes };

    // One accessory kind: where its mounts, models, prices and camera are,
    // and what its fitting writes into the replication record.
    struct KindRow {
        AccessoryKind kind;
        Mounts Position::*mounts;  // array kinds; nullptr for single kinds
        Mount Position::*mount;    // single kinds; nullptr for array kinds
        Models Model::*models;
        Prices Price::*prices;
        engine::Ref<engine::GameObject> CarCode::*camera;
        std::optional<int> slot;   // accessory slot of the record, none when not replicated
        RecordExtra extra;
        void (CarCode::*fit)(int); // the kind's named fitting
        bool isArray() const { return mounts != nullptr; }
    };
    static const KindRow& Row(AccessoryKind kind);

    engine::MaterialPtr BodyMat;
    engine::MaterialPtr GlassMat;
    std::vector<engine::Ref<engine::MeshRenderer>> bodymat;
    std::vector<engine::Ref<engine::MeshRenderer>> glassmat;
    // Load mounts of the pick-up and drop-off job.
    std::vector<engine::Ref<engine::Transform>> Bar;
    // Set once a peer's look has been applied to this copy.
    bool init = false;
    engine::Ref<engine::GameObject> WheelCamera;
    engine::Ref<engine::GameObject> EgzozCamera;
    engine::Ref<engine::GameObject> FarmanCamera;
    engine::Ref<engine::GameObject> BarbandCamera;
    engine::Ref<engine::GameObject> PlackCamera;
    engine::Ref<engine::GameObject> topyCamera;
    engine::Ref<engine::GameObject> topyJCamera;
    engine::Ref<engine::GameObject> lightCamera;
    engine::Ref<engine::GameObject> MehCamera;
    engine::Ref<engine::GameObject> PoliceCamera;
    engine::Ref<engine::GameObject> BodyCamera;
    engine::Ref<engine::GameObject> WheelrCamera;
    engine::Ref<engine::GameObject> pichCamera;
    engine::Ref<engine::GameObject> pichJCamera;
    Position _position;
    Model _model;
    Price _price;
    // The truck's lights, collected when the component is created.
    std::vector<engine::Ref<engine::Light>> _lensFlare;

    // Collects the lights and gives each lens flare its light's colour.
    void Awake() override;

    // Fits variant n of a kind on all its mounts. A variant outside the model
    // array or an empty model entry fits nothing and is reported.
    void Fit(AccessoryKind kind, int n);
    void ActiveWheelOnThisCar(int wheelNumber);
    void ActiveWheelrOnThisCar(int WheelrNumber);
    void ActivepichOnThisCar(int pichNumber);
    void ActivepichJOnThisCar(int pichJNumber);
    void ActiveEgzozOnThisCar(int EgzozNumber);
    void ActiveFarmanOnThisCar(int FarmanNumber);
    void ActiveBarbandOnThisCar(int BarbandNumber);
    void ActivePlackOnThisCar(int PlackNumber);
    void ActivetopyOnThisCar(int topyNumber);
    void ActivetopyJOnThisCar(int topyJNumber);
    void ActivelightOnThisCar(int lightNumber);
    void ActiveMehOnThisCar(int MehNumber);
    void ActivePoliceOnThisCar(int PoliceNumber);

    // The colour part of a 64-bit colour code (bits 32..63; channels clamped to 0..1).
    static std::uint64_t ulongcolor(const engine::Color& color);
    // The colour of bits 32..63 of a code.
    static engine::Color colorulong(std::uint64_t bin);
    // The full code of a material: its colour part or its instance id (low 32 bits); 0 for none.
    static std::uint64_t ColourCodeOf(const engine::MaterialPtr& m);
    // Writes the body and glass materials' colour codes into the truck's
    // replicated-object record, if it has one, so that copies wear its colours.
    void RecordColours();

    // Apply a peer's body or glass material: a copy of the material whose
    // instance id is the code's low 31 bits, coloured from the code, given to
    // every renderer of bodymat / glassmat. Throws std::runtime_error, before
    // any renderer changes, when no loaded material has that id.
    void setmat(std::uint64_t mat);
    void setglassmat(std::uint64_t mat);

private:
    void ApplyMaterial(std::uint64_t code, std::vector<engine::Ref<engine::MeshRenderer>>& renderers,
                       const char* what);
};
