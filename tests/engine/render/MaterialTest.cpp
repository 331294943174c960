// Materials are shared assets: a renderer's own materials are copies, and the
// program can list every material alive.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/render/Renderer.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

// Checks when a renderer copies a material and when it hands back the very object it was given.
// Shared setters followed by material() or materials() must yield a copy, while SetMaterial and
// SetMaterials must not cause one. Pointer comparisons show whether a copy was made, and colours,
// keywords and instance IDs show what it carries.
class MaterialTest : public testing_support::CoreWorldTest {};

TEST_F(MaterialTest, ChangingARenderersOwnMaterialLeavesTheSharedOneAlone) {
    auto shared = std::make_shared<Material>("Lamp");
    shared->color = Color::red();
    shared->SetColor("_EmissionColor", Color(1, 1, 0, 1));
    shared->EnableKeyword("_EMISSION");
    MeshRenderer* a = GameObject::Create("A")->AddComponent<MeshRenderer>();
    MeshRenderer* b = GameObject::Create("B")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);

    // This first read makes the copy and puts it in a's slot, so from here on a and b draw with
    // different materials.
    MaterialPtr own = a->material();
    ASSERT_NE(own, shared);
    EXPECT_NE(own->GetInstanceID(), shared->GetInstanceID());
    EXPECT_EQ(own->color, Color::red()) << "a copy starts with everything of the original";
    EXPECT_EQ(own->GetColor("_EmissionColor"), Color(1, 1, 0, 1));
    EXPECT_TRUE(own->IsKeywordEnabled("_EMISSION"));

    // Colour property, keyword and main colour are each changed on the copy, since a copy sharing
    // storage for just one of them would alter the original.
    own->SetColor("_EmissionColor", Color(0, 0, 0, 1));
    own->DisableKeyword("_EMISSION");
    own->color = Color::green();
    EXPECT_EQ(shared->GetColor("_EmissionColor"), Color(1, 1, 0, 1));
    EXPECT_TRUE(shared->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(shared->color, Color::red());
    EXPECT_EQ(b->sharedMaterial(), shared) << "the other renderer still shares the asset";
    EXPECT_EQ(a->material(), own) << "the copy is made once";
    EXPECT_EQ(a->sharedMaterial(), own) << "after the copy the renderer draws with it";

    shared->color = Color::white();  // the garage tints the shared asset: every sharer sees it
    EXPECT_EQ(b->sharedMaterial()->color, Color::white());
}

TEST_F(MaterialTest, EverySlotOfARendererIsCopiedOnceAndGivenMaterialsAreItsOwn) {
    auto body = std::make_shared<Material>("Body");
    auto glass = std::make_shared<Material>("Glass");
    body->color = Color(0, 0, 1, 1);
    MeshRenderer* r = GameObject::Create("Truck")->AddComponent<MeshRenderer>();
    // The null sits in the middle so that a copy which skipped empty slots would shift glass from
    // index 2 to 1 and fail the size check.
    r->SetSharedMaterials({body, nullptr, glass});

    auto& own = r->materials();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_NE(own[0], body);
    EXPECT_EQ(own[1], nullptr) << "an empty slot stays empty";
    EXPECT_NE(own[2], glass);
    own[0]->color = Color::red();
    EXPECT_EQ(body->color, Color(0, 0, 1, 1));
    // Held by value because own is a reference: a second copy made in place would change own[0] as
    // well and go unnoticed.
    const MaterialPtr first = own[0];
    EXPECT_EQ(r->materials()[0], first) << "read again, no second copy";

    // Materials handed to the renderer as its own are used as they are.
    auto mine = std::make_shared<Material>("Mine");
    r->SetMaterial(mine);
    EXPECT_EQ(r->material(), mine);
    r->SetMaterials({mine, glass});
    EXPECT_EQ(r->materials()[1], glass);
    // Going back to a shared asset copies it again on the next read.
    r->SetSharedMaterial(body);
    EXPECT_NE(r->material(), body);
    // Still blue, because the red above went to an earlier copy and never to body.
    EXPECT_EQ(r->material()->color, Color(0, 0, 1, 1));
}

TEST_F(MaterialTest, AllLoadedListsLiveMaterialsInCreationOrder) {
    auto first = std::make_shared<Material>("First");
    auto second = first->Copy();
    auto gone = std::make_shared<Material>("Gone");
    // Read before the reset, which drops the only pointer this test holds to the material.
    const auto goneId = gone->GetInstanceID();
    gone.reset();

    std::vector<std::int64_t> ids;
    // Skips materials that were alive before this test; this works because IDs grow in creation
    // order.
    for (const auto& m : Material::AllLoaded())
        if (m->GetInstanceID() >= first->GetInstanceID()) ids.push_back(m->GetInstanceID());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{first->GetInstanceID(), second->GetInstanceID()}));
    // Gone has the highest ID of the three, so the filter would have let it through; it is missing
    // from ids because it no longer lives.
    EXPECT_LT(second->GetInstanceID(), goneId);
}

}  // namespace
