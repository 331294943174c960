#include "engine/core/GameObject.h"

#include "engine/core/Scene.h"
#include "engine/core/Tags.h"
#include "engine/core/World.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}
GameObject::~GameObject() {
    // Children are owned by the world; components go with their object.
    components_.clear();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    auto* go = new GameObject(std::move(name));
    World& w = World::Get();
    // The scene is set before the world hears of the object, and the object is registered before
    // its transform is attached, because Attach reports to the world too. Parenting comes last as
    // it needs that transform.
    go->sceneHandle_ = parent ? parent->gameObject()->sceneHandle_ : w.buildSceneHandle();
    w.OnObjectCreated(go);
    go->transform_ = go->AddComponent<Transform>();
    if (parent) go->transform_->SetParent(parent, false);
    return go;
}

void GameObject::PrepareBehaviour(Behaviour& b, std::uint32_t mask, const std::type_info& type) {
    b.callbacks_ = mask;
    b.order_ = World::Get().ExecutionOrderOf(type);
    // Keeping the address is fine: type_info objects live until the program ends.
    b.type_ = &type;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->go_ = this;
    // Taken before the move empties c; go_ is already set when the world sees the component.
    Component* raw = c.get();
    components_.push_back(std::move(c));
    World::Get().OnComponentAdded(raw);
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    World::Get().OnActiveChanged(this);
}

void GameObject::SetTag(const std::string& t) {
    if (!Tags::IsDefined(t)) throw EngineException("Tag: " + t + " is not defined.");
    if (t == tag_) return;
    std::string old = std::move(tag_);
    tag_ = t;
    ++stateChanges_;
    World::Get().OnTagChanged(this, old);
}

Scene GameObject::scene() const { return Scene{sceneHandle_}; }

GameObject* GameObject::Find(const std::string& name) {
    // Inactive objects are skipped; the first match in the world's order wins.
    for (GameObject* go : World::Get().AllGameObjects())
        if (go->activeInHierarchy() && go->name() == name) return go;
    return nullptr;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
    // Called every frame by followers of the player: the answer for the tag
    // asked last is kept while no object's tag or activity changed since. A
    // tag once defined stays defined; the object found stays first until it
    // goes (its handle tells), as another leaving the world cannot change it.
    struct Answer {
        bool known = false;
        std::string tag;
        std::uint64_t state = 0;
        bool none = false;  // no active object had the tag
        Ref<GameObject> found;
    };
    static Answer kept;
    if (kept.known && kept.state == stateChanges_ && kept.tag == tag) {
        if (kept.none) return nullptr;
        if (GameObject* go = kept.found.get()) return go;
    }
    if (!Tags::IsDefined(tag)) throw EngineException("Tag: " + tag + " is not defined.");
    // The world's list of the tag.
    GameObject* go = World::Get().FirstTagged(tag, [](GameObject* g) { return g->activeInHierarchy(); });
    kept.known = true;
    kept.tag = tag;
    kept.state = stateChanges_;
    kept.none = go == nullptr;
    kept.found = go;
    return go;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    if (!Tags::IsDefined(tag)) throw EngineException("Tag: " + tag + " is not defined.");
    std::vector<GameObject*> out;
    World::Get().FirstTagged(tag, [&out](GameObject* go) {
        if (go->activeInHierarchy()) out.push_back(go);
        // Accepting no object keeps the search going, so every active one is collected.
        return false;
    });
    return out;
}

}  // namespace engine
