// The world layer of the screen capture: everything that stands in the world,
// drawn from above under the main camera, lowest first.

#include <optional>

#include "engine/Engine.h"
#include "engine/capture/CaptureStyle.h"
#include "engine/capture/Drawing.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine::capture {

namespace {

// Convex hull of the points: after sorting by x, then y, one pass builds the lower chain and a
// second, running backwards, the upper one. Fewer than three points come back just sorted, and
// points all on one line shrink to the two ends, so an outline can have fewer than three corners.
std::vector<Vector2> Hull(std::vector<Vector2> p) {
    std::sort(p.begin(), p.end(), [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3) return p;
    auto cross = [](const Vector2& o, const Vector2& a, const Vector2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Vector2> h(2 * p.size());
    std::size_t k = 0;
    // A last point that makes no strict turn towards the new one is dropped. With (0,0), (1,0),
    // (2,0) the cross product is 0, so (1,0) gives way to (2,0).
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // t keeps the finished lower chain from being popped by the upper pass.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on p[0], which already opens the hull, so the repeat is cut off.
    h.resize(k - 1);
    return h;
}

struct Shape {
    std::vector<Vector2> outline;  // picture pixels
    Color fill, line;
    float top = 0;                 // highest world y: lower shapes are drawn first
    int layer = 0;                 // 0 ground, 1 flat scenery, 2 everything standing
    std::string name;
};

// The eight corners of a box (centre and size in the local space of `m`), in world space.
std::vector<Vector3> BoxCorners(const Matrix4x4& m, const Vector3& center, const Vector3& size) {
    std::vector<Vector3> out;
    // The three bits of i pick the side on x, y and z: i = 5 gives +x, -y, +z. The corners are in
    // no outline order; Hull sorts that out later.
    for (int i = 0; i < 8; ++i) {
        const Vector3 local = center + Vector3((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                               (i & 4 ? 0.5f : -0.5f) * size.z);
        out.push_back(Vector3(m * Vector4(local, 1)));
    }
    return out;
}

bool HasRendererBelow(const GameObject* go) {
    for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>(false))
        if (r->enabled() && !r->sharedMaterials().empty()) return true;
    return false;
}

MapView ViewOf(const Camera* cam, int width, int height) {
    MapView v;
    v.width = width;
    v.height = height;
    v.scale = static_cast<float>(height) / 90.0f;  // 90 m from the bottom edge to the top
    if (!cam) return v;
    const Vector3 pos = cam->transform()->position();
    Vector3 f = cam->transform()->forward();
    f.y = 0;
    // A camera looking straight up or down has no heading on the ground, and a near-zero vector
    // cannot be normalised usefully, so +z is taken as the heading.
    if (glm::length(f) < 1e-4f) f = Vector3(0, 0, 1);
    f = glm::normalize(f);
    v.yaw = std::atan2(f.x, f.z) * math::Rad2Deg;
    // What the camera looks at: where its view meets the ground (6 m to 40 m
    // out), drawn left of the middle and below it, where a right-to-left
    // interface leaves the screen free; the camera itself sits lower still.
    const Vector3 look = cam->transform()->forward();
    // -pos.y / look.y is the distance along the view to y = 0: 5 m up with look.y = -0.25 gives 20
    // m, while 1 m up with -0.5 gives 2 m, raised to 6. A view close to level or rising takes 25 m
    // instead.
    const float reach = look.y < -0.02f ? std::clamp(-pos.y / look.y, 6.0f, 40.0f) : 25.0f;
    const Vector3 r(f.z, 0, -f.x);  // the camera's right on the ground
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Vector3 at = pos + f * (reach * std::sqrt(std::max(0.0f, 1 - look.y * look.y)));
    // Moving the centre right and ahead shifts the looked-at point left and down. In a picture of
    // 1000 x 900 at 10 pixels per metre the centre moves 8 m and 10.8 m, so that point lands at
    // (420, 558).
    const Vector3 c = at + r * (0.08f * w / v.scale) + f * (0.12f * h / v.scale);
    v.centerX = c.x;
    v.centerZ = c.z;
    return v;
}

void AddShape(std::vector<Shape>& shapes, const MapView& view, const std::vector<Vector3>& corners, Color fill,
              Color line, int layer, const std::string& name) {
    std::vector<Vector2> pts;
    float top = -1e30f;
    for (const Vector3& c : corners) {
        pts.push_back(view.Project(c));
        top = std::max(top, c.y);
    }
    shapes.push_back(Shape{Hull(pts), fill, line, top, layer, name});
}

void CollectWorld(const MapView& view, std::vector<Shape>& shapes) {
    for (GameObject* go : AllGameObjects()) {
        if (!go->alive() || !go->activeInHierarchy()) continue;
        const Matrix4x4 m = go->transform()->localToWorldMatrix();
        if (auto* r = go->GetComponent<MeshRenderer>(); r && r->enabled() && !r->sharedMaterials().empty()) {
            const MaterialPtr& mat = r->sharedMaterials()[0];
            const Color c = mat ? mat->color : palette::body;
            const auto corners = BoxCorners(m, Vector3(0), Vector3(1));
            // Starting from 0 makes things below the ground count as flat too. A slab topping out
            // at 0.1 m goes to layer 1, a crate 1 m high to layer 2.
            float height = 0;
            for (const auto& p : corners) height = std::max(height, p.y);
            AddShape(shapes, view, corners, c, Darker(c, 0.55f), height < 0.12f ? 1 : 2, go->name());
        }
        for (Collider* col : go->GetComponentsInChildren<Collider>(false)) {
            // The search also returns colliders further down; those get their turn with their own
            // object, and here would be drawn a second time with the wrong matrix.
            if (col->gameObject() != go || !col->enabled() || dynamic_cast<WheelCollider*>(col)) continue;
            if (go->GetComponent<MeshRenderer>()) continue;  // drawn by its renderer
            // Every body is drawn at its size; one that carries renderers (a
            // truck's cab, a trailer's lamps) is drawn under them, as their footing.
            Rigidbody* body = col->attachedRigidbody();
            const bool underRenderers = body && HasRendererBelow(body->gameObject());
            std::vector<Vector3> corners;
            if (auto* b = dynamic_cast<BoxCollider*>(col)) corners = BoxCorners(m, b->center(), b->size());
            else if (auto* s = dynamic_cast<SphereCollider*>(col))
                corners = BoxCorners(m, s->center(), Vector3(2 * s->radius()));
            else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
                Vector3 size(2 * cap->radius());
                // direction() indexes the long axis, whose side is kept from falling below the
                // diameter: radius 0.5 with height 0.4 gives 1.
                size[cap->direction()] = std::max(cap->height(), 2 * cap->radius());
                corners = BoxCorners(m, cap->center(), size);
            } else if (auto* mc = dynamic_cast<MeshCollider*>(col)) {
                if (mc->isHull())
                    for (const Vector3& p : mc->points()) corners.push_back(Vector3(m * Vector4(p, 1)));
                else corners = BoxCorners(m, mc->boxCenter(), mc->boxSize());
            }
            // A collider of another type, or a hull without points, leaves no corners. It must not
            // get through: DrawGrid reads the first outline point of the ground, and DrawWorld
            // builds a box from the points.
            if (corners.empty()) continue;
            const Bounds bb = col->bounds();
            Color fill = palette::wall;
            int layer = 2;
            // The order of the tests decides: a trigger on a body is still a zone, and a body does
            // not become ground however large it is. Ground must exceed 200 m both ways, so a wall
            // of 300 x 1 m stays a wall.
            if (col->isTrigger()) {
                const std::optional<CaptureLook> look = CaptureStyle::Of(*go);
                fill = look ? look->zone : palette::zone;
                layer = 1;
            } else if (body) {
                fill = palette::body;
            } else if (bb.size().x > 200 && bb.size().z > 200) {
                fill = palette::ground;
                layer = 0;
            }
            AddShape(shapes, view, corners, fill, Darker(fill, 0.6f), layer, go->name());
            if (underRenderers) {
                // Sorting by the lowest corner puts the body under its renderers: one reaching
                // from 0.5 m to 3 m sorts at 0.5, before a standing part that tops out at 2 m.
                float low = 1e30f;
                for (const Vector3& c : corners) low = std::min(low, c.y);
                shapes.back().top = low;
            }
        }
    }
    // DrawWorld and DrawGrid rely on this order. Being stable, the sort leaves shapes of equal
    // layer and height in the order they were found.
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.top < b.top;
    });
}

void DrawShape(cairo_t* cr, const Shape& s) {
    if (s.outline.size() < 2) return;
    cairo_new_path(cr);
    cairo_move_to(cr, s.outline[0].x, s.outline[0].y);
    for (std::size_t i = 1; i < s.outline.size(); ++i) cairo_line_to(cr, s.outline[i].x, s.outline[i].y);
    cairo_close_path(cr);
    SetColor(cr, s.fill);
    cairo_fill_preserve(cr);
    SetColor(cr, s.line);
    cairo_set_line_width(cr, s.layer == 0 ? 0 : 1.5);
    if (s.layer != 0) cairo_stroke(cr);
    else cairo_new_path(cr);
}

void DrawGrid(cairo_t* cr, const MapView& view, const std::vector<Shape>& shapes) {
    // Metre lines every 10 m over the ground, for scale.
    const Shape* ground = nullptr;
    // The shapes are sorted, so the last match is the highest ground; the grid is clipped to that
    // one.
    for (const Shape& s : shapes)
        if (s.layer == 0) ground = &s;
    if (!ground) return;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, ground->outline[0].x, ground->outline[0].y);
    for (const auto& p : ground->outline) cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
    cairo_clip(cr);
    SetColor(cr, palette::grid);
    cairo_set_line_width(cr, 1);
    // The longer side in metres. Half the picture's diagonal is at most about 0.71 of it, so the
    // lines span the picture at any yaw.
    const float reach = static_cast<float>(std::max(view.width, view.height)) / view.scale;
    // Rounding down to tens pins the lines to the world while the camera moves: centre 37 and
    // reach 100 start at -70.
    const float x0 = std::floor((view.centerX - reach) / 10) * 10, z0 = std::floor((view.centerZ - reach) / 10) * 10;
    for (float x = x0; x <= view.centerX + reach; x += 10) {
        const Vector2 a = view.Project({x, 0, view.centerZ - reach}), b = view.Project({x, 0, view.centerZ + reach});
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
    }
    for (float z = z0; z <= view.centerZ + reach; z += 10) {
        const Vector2 a = view.Project({view.centerX - reach, 0, z}), b = view.Project({view.centerX + reach, 0, z});
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Where the camera's view meets the ground (cut off 150 m out): its light
// fill goes under everything standing on the ground; its dashed edge and the
// camera itself go over the world.
void DrawFootprint(cairo_t* cr, const MapView& view, const Camera* cam, Picture& pic, bool fill) {
    if (!cam) return;
    const Transform* t = cam->transform();
    const Vector3 pos = t->position();
    const float aspect = static_cast<float>(view.width) / static_cast<float>(view.height);
    const float ty = std::tan(cam->fieldOfView * 0.5f * math::Deg2Rad), tx = ty * aspect;
    constexpr float kFar = 150.0f;
    std::vector<Vector2> pts;
    for (const Vector2 corner : {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}) {
        const Vector3 dir = glm::normalize(t->forward() + t->right() * (corner.x * tx) + t->up() * (corner.y * ty));
        // Rays that do not go down, or reach the ground too far out, keep the 150 m point. From 6
        // m up, dir.y = -0.3 gives 20 m and counts; -0.03 gives 200 m and is cut off.
        Vector3 hit = pos + dir * kFar;
        if (dir.y < -1e-4f) {
            const float d = -pos.y / dir.y;
            if (d < kFar) hit = pos + dir * d;
        }
        hit.y = 0;
        pts.push_back(view.Project(hit));
    }
    cairo_new_path(cr);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (const auto& p : pts) cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
    if (fill) {
        SetColor(cr, palette::footprint);
        cairo_fill(cr);
        return;
    }
    const double dash[] = {10, 6};
    cairo_set_dash(cr, dash, 2, 0);
    SetColor(cr, Color(1, 1, 1, 0.8f));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The context is shared, so without this the strokes that follow, such as the scale bar, would
    // be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    // The camera: a small wedge pointing along its view.
    const Vector2 c = view.Project(pos);
    cairo_new_path(cr);
    cairo_move_to(cr, c.x, c.y - 14);
    cairo_line_to(cr, c.x - 9, c.y + 8);
    cairo_line_to(cr, c.x + 9, c.y + 8);
    cairo_close_path(cr);
    SetColor(cr, Color(1, 1, 1, 0.95f));
    cairo_fill(cr);
    // Recorded in the edge pass alone, since the fill pass has returned by now; the camera is thus
    // listed once per capture.
    pic.items.push_back(PictureItem{"camera", cam->gameObject()->name(), Rect{c.x - 9, c.y - 14, 18, 22}, ""});
}

// The first text of each interface group that stands in the world (a
// destination's marker, a trailer's own panel): those drawn from above.
void WorldTexts(GameObject* go, std::vector<Text*>& out) {
    if (!go->activeInHierarchy()) return;
    // A group gives one text at most, and the search does not go below it. Objects that are not
    // canvases, such as a truck carrying a panel, are searched child by child.
    if (IsCanvas(go)) {
        for (Text* t : go->GetComponentsInChildren<Text>(false))
            if (t->enabled() && !t->text.empty()) {
                out.push_back(t);
                break;
            }
        return;
    }
    for (int i = 0; i < go->transform()->childCount(); ++i) WorldTexts(go->transform()->GetChild(i)->gameObject(), out);
}

// Texts that stand in the world: a small plate at their place.
void DrawWorldLabels(cairo_t* cr, TextStack& text, const MapView& view, const std::vector<GameObject*>& roots,
                     Picture& pic) {
    for (GameObject* root : roots) {
        if (IsCanvas(root) || !root->activeInHierarchy()) continue;
        std::vector<Text*> texts;
        WorldTexts(root, texts);
        for (Text* t : texts) {
            const Vector2 at = view.Project(t->transform()->position());
            if (at.x < 0 || at.y < 0 || at.x > static_cast<float>(view.width) || at.y > static_cast<float>(view.height))
                continue;
            // The text is laid out centred in 360 pixels; box adds 10 on each side and places it,
            // while plate hugs the measured size. A text 100 wide gets a plate of 116.
            const Vector2 size = text.Prepare(t->text, 20, 360, TextStack::Align::Center);
            const Rect box{at.x - 190, at.y - size.y / 2 - 4, 380, size.y + 8};
            const Rect plate{at.x - size.x / 2 - 8, box.y, size.x + 16, box.height};
            // A plate is shown whole or not at all: one cut by the picture's edge would read as another text.
            if (plate.x < 0 || plate.y < 0 || plate.x + plate.width > static_cast<float>(view.width) ||
                plate.y + plate.height > static_cast<float>(view.height))
                continue;
            SetColor(cr, palette::worldLabel);
            RoundedRect(cr, plate, 6);
            cairo_fill(cr);
            text.Draw(box.x + 10, box.y + 4, Color(1, 1, 1, 1));
            pic.items.push_back(PictureItem{"world-label", t->gameObject()->name(), plate, t->text});
        }
    }
}
void DrawScaleBar(cairo_t* cr, TextStack& text, const MapView& view) {
    const float len = 10 * view.scale;
    const float x = 380, y = static_cast<float>(view.height) - 36;
    SetColor(cr, Color(1, 1, 1, 0.85f));
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + len, y);
    cairo_move_to(cr, x, y - 6);
    cairo_line_to(cr, x, y + 6);
    cairo_move_to(cr, x + len, y - 6);
    cairo_line_to(cr, x + len, y + 6);
    cairo_stroke(cr);
    text.Prepare("10 m", 16, 120, TextStack::Align::Center);
    // The label is centred in 120 pixels, so it starts 60 left of the bar's middle.
    text.Draw(x + len / 2 - 60, y - 28, Color(1, 1, 1, 0.85f));
}

}  // namespace

// Tells interface from world by content: some graphic or selectable must be found, and no
// renderer, collider, rigidbody, camera or light. A single collider under a panel is enough to
// make it a world object.
bool IsCanvas(const GameObject* root) {
    if (root->GetComponentsInChildren<Graphic>(true).empty() && root->GetComponentsInChildren<Selectable>(true).empty())
        return false;
    return root->GetComponentsInChildren<Renderer>(true).empty() && root->GetComponentsInChildren<Collider>(true).empty() &&
           root->GetComponentsInChildren<Rigidbody>(true).empty() && root->GetComponentsInChildren<Camera>(true).empty() &&
           root->GetComponentsInChildren<Light>(true).empty();
}

// Inactive roots are included; DrawWorldLabels checks for activity itself.
std::vector<GameObject*> Roots() {
    std::vector<GameObject*> roots;
    for (GameObject* go : AllGameObjects())
        if (!go->transform()->parent() && go->alive()) roots.push_back(go);
    return roots;
}

void DrawWorld(cairo_t* cr, TextStack& text, const Camera* cam, const std::vector<GameObject*>& roots, Picture& pic) {
    // Set first, as the later steps project through it; it also stays in the picture for the
    // caller.
    pic.view = ViewOf(cam, pic.width, pic.height);
    std::vector<Shape> shapes;
    CollectWorld(pic.view, shapes);
    bool gridDrawn = false;
    for (const Shape& s : shapes) {
        // Relies on the sort: the first shape above layer 0 marks the end of the ground, the one
        // moment when grid and fill come over the ground and under the rest.
        if (s.layer > 0 && !gridDrawn) {
            DrawGrid(cr, pic.view, shapes);
            DrawFootprint(cr, pic.view, cam, pic, true);
            gridDrawn = true;
        }
        DrawShape(cr, s);
        Rect box{1e9f, 1e9f, 0, 0};
        float x1 = -1e9f, y1 = -1e9f;
        for (const Vector2& p : s.outline) {
            box.x = std::min(box.x, p.x);
            box.y = std::min(box.y, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        box.width = x1 - box.x;
        box.height = y1 - box.y;
        pic.items.push_back(PictureItem{"world", s.name, box, ""});
    }
    // With nothing but ground, or no shapes at all, the loop did not get to draw these.
    if (!gridDrawn) {
        DrawGrid(cr, pic.view, shapes);
        DrawFootprint(cr, pic.view, cam, pic, true);
    }
    DrawFootprint(cr, pic.view, cam, pic, false);
    DrawWorldLabels(cr, text, pic.view, roots, pic);
    if (cam) DrawScaleBar(cr, text, pic.view);
}

}  // namespace engine::capture
