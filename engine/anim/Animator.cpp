#include "engine/anim/Animator.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// Table-driven, reflected CRC-32, one byte per step. The text "123456789" gives 0xCBF43926, which
// StringToHash returns as the negative number -873187034.
std::uint32_t Crc32(const std::string& s) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Advances every enabled animator of the running world once per frame, after LateUpdate.
class AnimatorTicker : public WorldModule {
public:
    void Add(Animator* a) {
        for (auto& r : list)
            if (r.get() == a) return;
        list.emplace_back(a);
        ++listChanges;
    }
    void Remove(Animator* a) {
        std::erase_if(list, [a](const Ref<Animator>& r) { return r.get() == a || !r; });
        ++listChanges;
    }
    void OnBeginGUI() override {
        // Only an enabled animator advances: the enabled ones are picked out
        // of the list again only after the list or some animator's enabled
        // flag changed. Animator::Update runs no code but the animator's own,
        // so no animator is added, removed or switched during the tick, and
        // the list is walked again only to let go of an animator found gone.
        if (pickedList != listChanges || pickedToggles != Animator::EnabledChanges()) Pick();
        bool gone = false;
        for (std::size_t i : enabledOnes) {
            Animator* a = list[i].get();
            if (!a) {
                gone = true;
                continue;
            }
            if (!a->enabled() || !a->hasController()) continue;
            a->Update(a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime : Time::deltaTime);
        }
        if (gone) {
            std::erase_if(list, [](const Ref<Animator>& r) { return !r; });
            ++listChanges;
        }
    }
    void OnReset() override {
        list.clear();
        ++listChanges;
    }
    std::vector<Ref<Animator>> list;

private:
    // The places in `list` of the animators enabled when the list and the
    // count of enabled changes were as noted (an animator gone since is let go).
    void Pick() {
        std::erase_if(list, [](const Ref<Animator>& r) { return !r; });
        enabledOnes.clear();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get()->enabled()) enabledOnes.push_back(i);
        pickedList = listChanges;
        pickedToggles = Animator::EnabledChanges();
    }
    std::uint64_t listChanges = 0, pickedList = ~std::uint64_t{0}, pickedToggles = 0;
    std::vector<std::size_t> enabledOnes;
};

AnimatorTicker& Ticker() {
    static AnimatorTicker* t = [] {
        auto* k = new AnimatorTicker();  // lives as long as the world
        World::Get().AddModule(k);
        return k;
    }();
    return *t;
}

}  // namespace

// The first layer exists from the start, so AddState's default layer 0 is valid at once.
AnimatorController::AnimatorController() { layers_.push_back(Layer{"Base Layer", {}}); }

int AnimatorController::AddLayer(const std::string& name) {
    layers_.push_back(Layer{name, {}});
    return static_cast<int>(layers_.size()) - 1;
}

void AnimatorController::AddState(const std::string& name, float length, int layer, bool loop) {
    if (layer < 0 || layer >= static_cast<int>(layers_.size()))
        throw std::out_of_range("AnimatorController::AddState: no layer " + std::to_string(layer));
    // A length of 0 marks a state that never advances: Update skips it, which also keeps the
    // division there defined.
    if (!std::isfinite(length) || length < 0) length = 0;
    layers_[static_cast<std::size_t>(layer)].states.push_back(State{name, length, loop});
}

bool AnimatorStateInfo::IsName(const std::string& name) const {
    const int h = Animator::StringToHash(name);
    return h == fullPathHash || h == shortNameHash;
}

int Animator::StringToHash(const std::string& name) { return static_cast<int>(Crc32(name)); }

bool Animator::isActiveAndEnabled() const { return enabled_ && gameObject() && gameObject()->activeInHierarchy(); }

int Animator::layerCount() const {
    return runtimeAnimatorController ? static_cast<int>(runtimeAnimatorController->layers().size()) : 0;
}

// Matches playing_ to the current controller. It returns early while both the controller and its
// layer count are unchanged; a swapped controller or an added layer puts every layer back to its
// default state at time 0. The weak reference notices the swap without keeping the old controller
// alive.
void Animator::Bind() {
    const AnimatorController* c = runtimeAnimatorController.get();
    if (boundTo_.lock() == runtimeAnimatorController && playing_.size() == (c ? c->layers().size() : 0)) return;
    boundTo_ = runtimeAnimatorController;
    playing_.assign(c ? c->layers().size() : 0, Playing{});
    // -1 marks a layer without states; StateOf turns it into null.
    if (c)
        for (std::size_t i = 0; i < playing_.size(); ++i)
            playing_[i].state = c->layers()[i].states.empty() ? -1 : 0;
}

const AnimatorController::State* Animator::StateOf(int layer, int index) const {
    const AnimatorController* c = runtimeAnimatorController.get();
    if (!c || layer < 0 || layer >= static_cast<int>(c->layers().size())) return nullptr;
    const auto& states = c->layers()[static_cast<std::size_t>(layer)].states;
    if (index < 0 || index >= static_cast<int>(states.size())) return nullptr;
    return &states[static_cast<std::size_t>(index)];
}

int Animator::FindState(int layer, int hash) const {
    const AnimatorController* c = runtimeAnimatorController.get();
    if (!c || layer < 0 || layer >= static_cast<int>(c->layers().size())) return -1;
    const auto& l = c->layers()[static_cast<std::size_t>(layer)];
    // The first match wins, so of two states with the same name in a layer only the earlier can be
    // reached by hash.
    for (std::size_t i = 0; i < l.states.size(); ++i)
        if (StringToHash(l.states[i].name) == hash || StringToHash(l.name + "." + l.states[i].name) == hash)
            return static_cast<int>(i);
    return -1;
}

bool Animator::HasState(int layer, int stateHash) const { return FindState(layer, stateHash) >= 0; }

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    if (!runtimeAnimatorController) {
        Debug::LogWarning("Animator has no controller to play a state with", gameObject());
        return;
    }
    // Must precede the lookup: playing_ then has an entry for whichever layer FindState accepts.
    Bind();
    int index = -1;
    if (layer < 0) {
        // The search stops at the first layer that has the state and stores it in `layer`; when
        // none does, `layer` stays negative and the warning prints it as given.
        for (int l = 0; l < layerCount() && index < 0; ++l)
            if ((index = FindState(l, stateHash)) >= 0) layer = l;
    } else {
        index = FindState(layer, stateHash);
    }
    if (index < 0) {
        Debug::LogWarning("Animator.Play: state could not be found (hash " + std::to_string(stateHash) + ", layer " +
                              std::to_string(layer) + ")",
                          gameObject());
        return;
    }
    Playing& p = playing_[static_cast<std::size_t>(layer)];
    if (std::isnan(normalizedTime)) normalizedTime = 0;
    if (std::isinf(normalizedTime)) {
        // The default time: a state that is playing keeps its place, another starts from 0.
        if (p.state != index) p.normalizedTime = 0;
    } else {
        p.normalizedTime = normalizedTime;
    }
    // Set last, because the default-time case above compares the old state with the new one.
    p.state = index;
}

void Animator::Rebind() {
    // Clearing both makes Bind's early return fail when there is a controller with layers, so the
    // defaults are applied again.
    boundTo_.reset();
    playing_.clear();
    Bind();
}

void Animator::Update(float deltaTime) {
    Bind();
    // Comes after Bind, so even a refused or zero step leaves the animator bound. A non-finite
    // value let through would stay in normalizedTime for good.
    if (!std::isfinite(deltaTime)) return;
    const float step = deltaTime * (std::isfinite(speed) ? speed : 0.0f);
    if (step == 0) return;
    for (std::size_t l = 0; l < playing_.size(); ++l) {
        Playing& p = playing_[l];
        const AnimatorController::State* s = StateOf(static_cast<int>(l), p.state);
        if (!s || s->length <= 0) continue;
        // Seconds become runs: 0.5 s at speed 1.5 in a state of length 2 adds 0.375. The value is
        // not wrapped, looping or not, so 2.25 means a quarter into the third run; a negative
        // speed counts down.
        p.normalizedTime += step / s->length;
    }
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    const AnimatorController* c = runtimeAnimatorController.get();
    if (!c || layer < 0 || layer >= static_cast<int>(c->layers().size())) return info;
    const auto& l = c->layers()[static_cast<std::size_t>(layer)];
    // Before the first play or update the layer reads as its default state at 0.
    int index = l.states.empty() ? -1 : 0;
    float t = 0;
    // Recorded progress counts only if it belongs to the present controller; after a swap the
    // defaults above are reported until the next Bind.
    if (boundTo_.lock() == runtimeAnimatorController && static_cast<std::size_t>(layer) < playing_.size()) {
        index = playing_[static_cast<std::size_t>(layer)].state;
        t = playing_[static_cast<std::size_t>(layer)].normalizedTime;
    }
    const AnimatorController::State* s = StateOf(layer, index);
    if (!s) return info;
    info.shortNameHash = StringToHash(s->name);
    info.fullPathHash = StringToHash(l.name + "." + s->name);
    info.normalizedTime = t;
    info.length = s->length;
    info.loop = s->loop;
    return info;
}

void Animator::OnWorldEnable() { Ticker().Add(this); }
void Animator::OnWorldDisable() { Ticker().Remove(this); }
void Animator::OnWorldDestroy() { Ticker().Remove(this); }

}  // namespace engine
