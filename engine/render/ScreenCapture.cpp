/*
 * Paints the scene as a map seen from above, with the interface over it, and saves the result as a
 * PNG. CaptureScreenshot resolves the path, Render paints and WritePng stores the pixels. Render
 * works from back to front: background, ground, grid, view footprint, standing shapes, world
 * labels, scale bar, canvases, immediate-mode windows. Along the way the drawing helpers add
 * PictureItem records to the picture, so that its contents can be looked up without reading
 * pixels. One Pango layout serves all texts, so a Draw must follow its own Prepare before another
 * text is prepared.
 */
#include "engine/render/ScreenCapture.h"

#include <cairo.h>
#include <fribidi.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <typeinfo>
#include <unistd.h>

#include "engine/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLLVANE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by this macro, Clang by __has_feature above. A compiler that
// offers both defines the name twice with the same value, which the preprocessor accepts.
#define TOLLVANE_LEAK_CHECKED 1
#endif
#ifdef TOLLVANE_LEAK_CHECKED
// Fontconfig keeps the font configuration and the font patterns it has read
// for the life of the process, on purpose; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace engine {

namespace {

// ------------------------------------------------------------------ colours

// The colours of things that carry no material of their own.
namespace palette {
constexpr Color background{0.13f, 0.15f, 0.18f, 1};
constexpr Color ground{0.42f, 0.55f, 0.32f, 1};
constexpr Color grid{1, 1, 1, 0.07f};
constexpr Color wall{0.73f, 0.70f, 0.62f, 1};
// The two trigger colours are see-through, so that the ground and the grid stay visible under a
// zone.
constexpr Color zone{0.96f, 0.77f, 0.19f, 0.35f};
constexpr Color station{0.90f, 0.48f, 0.14f, 0.55f};
constexpr Color body{0.36f, 0.50f, 0.64f, 1};
constexpr Color footprint{1, 1, 1, 0.16f};
constexpr Color panel{0.09f, 0.11f, 0.15f, 0.86f};
constexpr Color button{0.16f, 0.47f, 0.91f, 1};
constexpr Color buttonOff{0.45f, 0.47f, 0.51f, 0.75f};
constexpr Color track{0.30f, 0.33f, 0.38f, 1};
constexpr Color accent{0.30f, 0.78f, 0.47f, 1};
constexpr Color worldLabel{0.05f, 0.06f, 0.08f, 0.75f};
}  // namespace palette

// Relative luminance as the web contrast guidelines define it: the sRGB curve is undone per
// channel, then the channels are weighted by how bright the eye finds them. Black gives 0, white
// 1, and a grey of 0.5 about 0.21. Alpha plays no part.
float Luminance(const Color& c) {
    auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

// A text colour that can be read on `backdrop`: its own when the contrast is
// enough, else black or white, whichever reads better.
Color Readable(const Color& text, const Color& backdrop) {
    const float lt = Luminance(text), lb = Luminance(backdrop);
    // The ratio runs from 1 (same luminance) to 21 (black on white). White on the button blue
    // gives 1.05 / 0.247, about 4.3, and is kept; black on the panel colour gives about 1.2 and is
    // replaced by near-white. The replacement keeps the text's own alpha.
    const float ratio = (std::max(lt, lb) + 0.05f) / (std::min(lt, lb) + 0.05f);
    if (ratio >= 3.0f) return text;
    return lb > 0.35f ? Color(0.05f, 0.05f, 0.07f, text.a) : Color(0.97f, 0.97f, 0.98f, text.a);
}

// Used for outlines: alpha rises by 0.3, so the edge of a zone filled at 0.35 is drawn at 0.65 and
// stands out from its fill.
Color Darker(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, std::min(1.0f, c.a + 0.3f)}; }

// Channels are cut to 0..1 here, so callers may pass a material's or a text's colour as the game
// set it.
void SetColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                          std::clamp(c.a, 0.0f, 1.0f));
}

// Leaves a closed path as cairo's current path and paints nothing: the caller fills, strokes or
// clips it.
void RoundedRect(cairo_t* cr, const Rect& r, double radius) {
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    // A radius above half the shorter side would make the corner arcs overlap. At exactly half, as
    // for a slider track 10 high with radius 5, the ends become half circles.
    radius = std::min({radius, w / 2, h / 2});
    // Without a new sub-path, cairo would draw a line from the current point to the start of the
    // first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// ------------------------------------------------------------------ text

// Pango lays out every text: shaping, bidirectional order and line breaks.
class TextStack {
public:
    // A paragraph runs in the direction of its first strong letter, right to
    // left when it has none (a Persian screen); every line starts at the right.
    explicit TextStack(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
        // The base direction belongs to the layout's context, and Pango does not notice a change
        // there by itself: the layout has to be told by the call below.
        pango_context_set_base_dir(pango_layout_get_context(layout_), PANGO_DIRECTION_RTL);
        pango_layout_context_changed(layout_);
    }
    // The layout is owned here and released once, which is why copying is forbidden; the cairo
    // context is borrowed and must outlive this object.
    ~TextStack() { g_object_unref(layout_); }
    TextStack(const TextStack&) = delete;
    TextStack& operator=(const TextStack&) = delete;

    enum class Align { Start, Center };

    // Sets the text; returns its size in pixels for a box `maxWidth` wide.
    Vector2 Prepare(const std::string& text, float px, float maxWidth, Align align, bool bold = false) {
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans Arabic UI, DejaVu Sans");
        // An absolute size is in device units, so px means pixels whatever resolution the font map
        // assumes. Pango counts in units of 1 / PANGO_SCALE.
        pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
        if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout_, font);
        // The layout has taken its own copy of the description by now.
        pango_font_description_free(font);
        // The width is both the wrapping limit and the box in which lines are aligned, so it
        // matters for a one-line text too.
        pango_layout_set_width(layout_, static_cast<int>(maxWidth * PANGO_SCALE));
        // Breaks between words where possible, and inside a word that is wider than the box on its
        // own.
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        // Text that a shaper has put in visual order already is drawn as it
        // stands (a left-to-right override); all other text is ordered by Pango.
        const bool shaped = IsShapedAlready(text);
        // The override characters make every letter count as left to right, so Pango does not
        // reorder what is in visual order already. Automatic direction is switched off with it,
        // since the override would otherwise decide the paragraph's direction and so its
        // alignment.
        const std::string shown = shaped ? "\u202D" + text + "\u202C" : text;
        pango_layout_set_auto_dir(layout_, !shaped);
        // Pango mirrors the alignment of a paragraph that runs against the
        // right-to-left base: such a paragraph asks for "left" to start at the right.
        const bool ltr = !shaped && FirstStrongIsLeftToRight(text);
        pango_layout_set_alignment(layout_, align == Align::Center ? PANGO_ALIGN_CENTER
                                            : ltr                  ? PANGO_ALIGN_LEFT
                                                                   : PANGO_ALIGN_RIGHT);
        pango_layout_set_text(layout_, shown.c_str(), static_cast<int>(shown.size()));
        int w = 0, h = 0;
        // This is the size of the text itself, not of the box: world labels fit their plates to
        // it, and buttons centre by its height.
        pango_layout_get_pixel_size(layout_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    // Draws the prepared text with its box's left edge at x (the layout's width is the box).
    void Draw(float x, float y, const Color& color) {
        SetColor(cr_, color);
        // cairo's current point becomes the layout's top left corner. Pango has already placed the
        // lines within the width, so callers pass the edge of the box even for centred or
        // right-aligned text.
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout_);
    }

    // Letters in presentation forms: the text went through a shaper for renderers without shaping.
    static bool IsShapedAlready(const std::string& text) { return ContainsPresentationForms(text); }

private:
    static bool FirstStrongIsLeftToRight(const std::string& text) {
        // g_utf8_next_char trusts the lead byte for its step, so on broken UTF-8 the walk could
        // leave the buffer. Such text counts as not left to right.
        if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return false;
        for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
            // Digits, spaces and punctuation are not strong and are passed over: "10 m" is decided
            // by the "m". A text with no strong letter falls through to false.
            const FriBidiCharType t = fribidi_get_bidi_type(g_utf8_get_char(p));
            if (FRIBIDI_IS_STRONG(t)) return !FRIBIDI_IS_RTL(t);
        }
        return false;
    }
    static bool ContainsPresentationForms(const std::string& s) {
        // UTF-8 of U+FB50..U+FDFF starts EF AD..EF B7; of U+FE70..U+FEFF, EF B9..EF BB.
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
            if (a == 0xEF && ((b >= 0xAD && b <= 0xB7) || (b >= 0xB9 && b <= 0xBB))) return true;
        }
        return false;
    }
    cairo_t* cr_;
    PangoLayout* layout_;
};

// ------------------------------------------------------------------ world

std::vector<Vector2> Hull(std::vector<Vector2> p) {
    // Convex hull by the monotone chain method: sorted by x then y, the points are swept once
    // forwards for one side and once backwards for the other.
    std::sort(p.begin(), p.end(), [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Too few points for an area are returned as they are; DrawShape skips an outline of fewer
    // than two.
    if (p.size() < 3) return p;
    // Positive when o, a, b turn one way, negative for the other, zero on a line. The sweeps drop
    // the middle point at <= 0, which also removes repeated points and points along an edge.
    auto cross = [](const Vector2& o, const Vector2& a, const Vector2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // A point can be entered once in either sweep, so twice the count is room enough.
    std::vector<Vector2> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // t marks where the second side begins, so that its pops cannot eat into the finished first
    // side. The eight corners of an upright box fall on four places seen from above, and the two
    // sweeps leave just those four.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The backward sweep ends on the point the forward one began with; that repeat is dropped.
    h.resize(k - 1);
    return h;
}

// One scene object ready to paint: its hull in the picture plus what is needed to sort it.
// CollectWorld fills and sorts the list, and DrawShape, DrawGrid and Render read it.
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
    // Bits 0, 1 and 2 of i pick the side on x, y and z: i = 5 is binary 101 and gives +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        const Vector3 local = center + Vector3((i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                               (i & 4 ? 0.5f : -0.5f) * size.z);
        // A fourth component of 1 lets the matrix apply its translation as well as rotation and
        // scale.
        out.push_back(Vector3(m * Vector4(local, 1)));
    }
    return out;
}

bool HasRendererBelow(const GameObject* go) {
    // The same test by which CollectWorld decides to draw a renderer: enabled, with at least one
    // material slot. A body whose renderers fail it gets its colliders considered for drawing
    // instead.
    for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>(false))
        if (r->enabled() && !r->sharedMaterials().empty()) return true;
    return false;
}

bool NameHas(const GameObject* go, const char* word) {
    // Climbs from the object to its root, so a part counts when an ancestor carries the word. The
    // match is a case-sensitive substring.
    for (const GameObject* g = go; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
        if (g->name().find(word) != std::string::npos) return true;
    return false;
}

bool TypeHas(const GameObject* go, const char* word) {
    // The same climb, over the run-time types of the components. typeid names are mangled on GCC
    // and Clang but still contain the class name, so a substring search finds it. The gameObject
    // test leaves out components of descendants, or a sibling further down would count for this
    // object.
    for (const GameObject* g = go; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
        for (Behaviour* b : g->GetComponentsInChildren<Behaviour>(true))
            if (b->gameObject() == g && std::string(typeid(*b).name()).find(word) != std::string::npos) return true;
    return false;
}

// Whether a root object is an interface canvas: it shows interface graphics
// and holds nothing of the world (no renderer, collider, body, camera or light).
bool IsCanvas(const GameObject* root) {
    // The two questions are asked in this order: something to show on the interface, then nothing
    // that belongs to the world. A vehicle with a panel of its own therefore stays part of the
    // world, and its texts go to WorldTexts.
    if (root->GetComponentsInChildren<Graphic>(true).empty() && root->GetComponentsInChildren<Selectable>(true).empty())
        return false;
    return root->GetComponentsInChildren<Renderer>(true).empty() && root->GetComponentsInChildren<Collider>(true).empty() &&
           root->GetComponentsInChildren<Rigidbody>(true).empty() && root->GetComponentsInChildren<Camera>(true).empty() &&
           root->GetComponentsInChildren<Light>(true).empty();
}

std::vector<GameObject*> Roots() {
    // The order of AllGameObjects is kept, and with it the order in which canvases are stacked and
    // laid out.
    std::vector<GameObject*> roots;
    for (GameObject* go : AllGameObjects())
        if (!go->transform()->parent() && go->alive()) roots.push_back(go);
    return roots;
}

MapView ViewOf(const Camera* cam, int width, int height) {
    MapView v;
    v.width = width;
    v.height = height;
    // At a height of 1080 this is 12 pixels to the metre; the width covers whatever follows from
    // that scale.
    v.scale = static_cast<float>(height) / 90.0f;  // 90 m from the bottom edge to the top
    // Without a camera the view keeps its default centre and heading.
    if (!cam) return v;
    const Vector3 pos = cam->transform()->position();
    Vector3 f = cam->transform()->forward();
    f.y = 0;
    // A camera looking straight down has no heading on the ground, and normalizing a zero vector
    // would give NaN; the world's +z is taken instead.
    if (glm::length(f) < 1e-4f) f = Vector3(0, 0, 1);
    f = glm::normalize(f);
    // Zero along +z and 90 degrees along +x, the convention that Project turns back.
    v.yaw = std::atan2(f.x, f.z) * math::Rad2Deg;
    // What the camera looks at: where its view meets the ground (6 m to 40 m
    // out), drawn left of the middle and below it, where a right-to-left
    // interface leaves the screen free; the camera itself sits lower still.
    const Vector3 look = cam->transform()->forward();
    // Distance along the view ray to height 0: a camera 3 m up with look.y = -0.2 gives 15 m. A
    // level or rising view meets no ground, so it takes a fixed 25 m, which also avoids dividing
    // by nearly zero.
    const float reach = look.y < -0.02f ? std::clamp(-pos.y / look.y, 6.0f, 40.0f) : 25.0f;
    const Vector3 r(f.z, 0, -f.x);  // the camera's right on the ground
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The root is the horizontal share of a unit direction, which turns the length along the ray
    // into a distance on the ground: 15 m at look.y = -0.2 becomes about 14.7 m. The max guards
    // against rounding that makes the term slightly negative.
    const Vector3 at = pos + f * (reach * std::sqrt(std::max(0.0f, 1 - look.y * look.y)));
    // Moving the centre right and ahead moves the looked-at point left and down in the picture.
    // Dividing by the scale turns pixels into metres: at 1920 by 1080 the shifts are 12.8 m and
    // 10.8 m.
    const Vector3 c = at + r * (0.08f * w / v.scale) + f * (0.12f * h / v.scale);
    v.centerX = c.x;
    v.centerZ = c.z;
    return v;
}

void AddShape(std::vector<Shape>& shapes, const MapView& view, const std::vector<Vector3>& corners, Color fill,
              Color line, int layer, const std::string& name) {
    std::vector<Vector2> pts;
    // Starts below any real height so that the first corner replaces it. CollectWorld passes no
    // empty corner list; a hull without points would break DrawGrid, which reads outline[0].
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
        // Renderers are drawn as the unit cube of their transform, so the scale gives the size; no
        // mesh is looked at here.
        if (auto* r = go->GetComponent<MeshRenderer>(); r && r->enabled() && !r->sharedMaterials().empty()) {
            const MaterialPtr& mat = r->sharedMaterials()[0];
            // Colour comes from the first slot, read through sharedMaterials() because materials()
            // would make the renderer copy its materials just for being drawn. A null slot gets
            // the palette colour.
            const Color c = mat ? mat->color : palette::body;
            const auto corners = BoxCorners(m, Vector3(0), Vector3(1));
            // Starting at 0 means that anything lying at or under ground level counts as flat.
            // Below 12 cm an object goes to layer 1, such as a surface laid on the ground, and is
            // painted before whatever stands there.
            float height = 0;
            for (const auto& p : corners) height = std::max(height, p.y);
            AddShape(shapes, view, corners, c, Darker(c, 0.55f), height < 0.12f ? 1 : 2, go->name());
        }
        for (Collider* col : go->GetComponentsInChildren<Collider>(false)) {
            // Descendants have their own turn in the outer loop, so their colliders are passed
            // over here or they would be drawn more than once. Wheels are left out altogether.
            if (col->gameObject() != go || !col->enabled() || dynamic_cast<WheelCollider*>(col)) continue;
            if (go->GetComponent<MeshRenderer>()) continue;  // drawn by its renderer
            Rigidbody* body = col->attachedRigidbody();
            // The renderers may sit on other children of the body, so the whole body is searched
            // and not just this object.
            if (body && HasRendererBelow(body->gameObject())) continue;  // a vehicle drawn by its renderers
            std::vector<Vector3> corners;
            // Round shapes are stood in for by the box around them; a sphere of radius 2 becomes a
            // box of side 4.
            if (auto* b = dynamic_cast<BoxCollider*>(col)) corners = BoxCorners(m, b->center(), b->size());
            else if (auto* s = dynamic_cast<SphereCollider*>(col))
                corners = BoxCorners(m, s->center(), Vector3(2 * s->radius()));
            else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
                // The size starts as the diameter on all axes, then the capsule's own axis is
                // stretched: radius 0.5 and height 2 along axis 1 give 1 by 2 by 1. A height below
                // the diameter is raised to it.
                Vector3 size(2 * cap->radius());
                size[cap->direction()] = std::max(cap->height(), 2 * cap->radius());
                corners = BoxCorners(m, cap->center(), size);
            } else if (auto* mc = dynamic_cast<MeshCollider*>(col)) {
                // A hull has its own points, which give a truer outline than the box used for
                // other meshes.
                if (mc->isHull())
                    for (const Vector3& p : mc->points()) corners.push_back(Vector3(m * Vector4(p, 1)));
                else corners = BoxCorners(m, mc->boxCenter(), mc->boxSize());
            }
            // A collider type not handled above, or a hull without points, has nothing to draw.
            if (corners.empty()) continue;
            const Bounds bb = col->bounds();
            Color fill = palette::wall;
            int layer = 2;
            // The order of the cases matters: a trigger is a zone even when it hangs on a body or
            // is very large, and the size test for ground applies to solid colliders without a
            // body.
            if (col->isTrigger()) {
                const bool station = NameHas(go, "Station") || go->CompareTag("RepairStation") || TypeHas(go, "Station");
                fill = station ? palette::station : palette::zone;
                layer = 1;
            } else if (body) {
                // Reached when none of the body's renderers are drawn: the collider then stands
                // for the vehicle.
                fill = palette::body;
            } else if (bb.size().x > 200 && bb.size().z > 200) {
                fill = palette::ground;
                layer = 0;
            }
            AddShape(shapes, view, corners, fill, Darker(fill, 0.6f), layer, go->name());
        }
    }
    // The painter's order: by layer, then by highest point, so that tall things cover low ones.
    // Being stable, it leaves equal shapes in the order they were collected.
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
    // The path is kept for the outline that follows.
    cairo_fill_preserve(cr);
    SetColor(cr, s.line);
    cairo_set_line_width(cr, s.layer == 0 ? 0 : 1.5);
    // Ground gets no outline, and the path kept by the fill has to be dropped by hand, since no
    // stroke consumes it.
    if (s.layer != 0) cairo_stroke(cr);
    else cairo_new_path(cr);
}

void DrawGrid(cairo_t* cr, const MapView& view, const std::vector<Shape>& shapes) {
    // Metre lines every 10 m over the ground, for scale.
    const Shape* ground = nullptr;
    // Runs on to the last ground shape; the list is sorted, so that is the one with the highest
    // top.
    for (const Shape& s : shapes)
        if (s.layer == 0) ground = &s;
    if (!ground) return;
    // The clip set below lasts until the restore, so it does not cut off what is painted
    // afterwards.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, ground->outline[0].x, ground->outline[0].y);
    for (const auto& p : ground->outline) cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
    cairo_clip(cr);
    SetColor(cr, palette::grid);
    cairo_set_line_width(cr, 1);
    // The longer side in metres, 160 m for 1920 by 1080, taken both ways from the centre. This is
    // more than half the picture's diagonal, so the lines fill the corners whatever the heading.
    const float reach = static_cast<float>(std::max(view.width, view.height)) / view.scale;
    // Rounded down to a multiple of 10, so that the lines are fixed to the world and do not slide
    // with the camera: -123 becomes -130.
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
    // One stroke for all lines: with a see-through colour, separate strokes would leave brighter
    // dots at the crossings.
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
    // Half the picture's extent at distance 1 from the camera. A vertical field of view of 60
    // degrees gives ty = 0.577, and at 16 to 9 tx is about 1.03.
    const float ty = std::tan(cam->fieldOfView * 0.5f * math::Deg2Rad), tx = ty * aspect;
    constexpr float kFar = 150.0f;
    std::vector<Vector2> pts;
    // The corners go round the screen rectangle in order; any other order would make the outline
    // cross itself.
    for (const Vector2 corner : {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}) {
        const Vector3 dir = glm::normalize(t->forward() + t->right() * (corner.x * tx) + t->up() * (corner.y * ty));
        Vector3 hit = pos + dir * kFar;
        // A ray that does not point down keeps the far cut-off. For one that does, height over
        // slope is the distance: 2 m up with dir.y = -0.1 meets the ground after 20 m.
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
    // Render calls this twice. The fill pass ends here, so the camera's wedge and its item come
    // from the edge pass alone.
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
    // The dash pattern is part of cairo's state and would carry over to later strokes.
    cairo_set_dash(cr, nullptr, 0, 0);
    // The camera: a small wedge pointing along its view.
    const Vector2 c = view.Project(pos);
    // The wedge needs no rotation: the map is turned to the camera's heading, so ahead is up.
    cairo_new_path(cr);
    cairo_move_to(cr, c.x, c.y - 14);
    cairo_line_to(cr, c.x - 9, c.y + 8);
    cairo_line_to(cr, c.x + 9, c.y + 8);
    cairo_close_path(cr);
    SetColor(cr, Color(1, 1, 1, 0.95f));
    cairo_fill(cr);
    // The rectangle encloses the wedge: 9 pixels to either side, 14 above and 8 below its place.
    pic.items.push_back(PictureItem{"camera", cam->gameObject()->name(), Rect{c.x - 9, c.y - 14, 18, 22}, ""});
}

// The first text of each interface group that stands in the world (a
// destination's marker, a trailer's own panel): those drawn from above.
void WorldTexts(GameObject* go, std::vector<Text*>& out) {
    // Walks down from a world object until it meets a group that IsCanvas accepts; the search ends
    // there with at most one text, while other objects are searched child by child.
    if (!go->activeInHierarchy()) return;
    if (IsCanvas(go)) {
        for (Text* t : go->GetComponentsInChildren<Text>(false))
            if (t->enabled() && !t->text.empty()) {
                // Further texts of the same group would be plates on top of one another.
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
        // Root canvases belong to the screen and are laid out later by Canvas.
        if (IsCanvas(root) || !root->activeInHierarchy()) continue;
        std::vector<Text*> texts;
        WorldTexts(root, texts);
        for (Text* t : texts) {
            const Vector2 at = view.Project(t->transform()->position());
            // Labels well outside are neither drawn nor recorded. The margin at the sides exceeds
            // the 190 pixels a plate's box reaches from its middle, so a label partly in view is
            // kept.
            if (at.x < -200 || at.y < -50 || at.x > view.width + 200 || at.y > view.height + 50) continue;
            const Vector2 size = text.Prepare(t->text, 20, 360, TextStack::Align::Center);
            // The box is the 360 wrapping width plus 10 on both sides, centred on the place.
            // Drawing at box.x + 10 therefore puts the middle of the text over it.
            const Rect box{at.x - 190, at.y - size.y / 2 - 4, 380, size.y + 8};
            // The plate follows the real text width with 8 pixels to spare, so a short word does
            // not get a plate 380 wide.
            const Rect plate{at.x - size.x / 2 - 8, box.y, size.x + 16, box.height};
            SetColor(cr, palette::worldLabel);
            RoundedRect(cr, plate, 6);
            cairo_fill(cr);
            text.Draw(box.x + 10, box.y + 4, Color(1, 1, 1, 1));
            pic.items.push_back(PictureItem{"world-label", t->gameObject()->name(), plate, t->text});
        }
    }
}

// ------------------------------------------------------------------ interface

class Canvas {
public:
    // Borrows all three; they must outlive the canvas. Render uses one object for all root
    // canvases, so that the column position carries on from one to the next.
    Canvas(cairo_t* cr, TextStack& text, Picture& pic) : cr_(cr), text_(text), pic_(pic) {}

    // Lays out and draws one canvas: placed objects where their rectangles say,
    // the others in columns from the top right corner, as a right-to-left screen reads.
    void Draw(GameObject* root) {
        const float margin = 24, gap = 14;
        // A negative right_ marks the first canvas, when the picture's width is first needed.
        if (right_ < 0) {
            right_ = static_cast<float>(pic_.width) - margin;
            y_ = margin;
        }
        // References to the members, so that the next canvas goes on below this one instead of
        // over it.
        float& right = right_;
        float& y = y_;
        float& columnWidth = columnWidth_;
        for (GameObject* child : Children(root)) {
            // A placed object takes no room in the columns.
            if (const Rect* placed = Placed(child)) {
                DrawNode(child, *placed);
                continue;
            }
            const Vector2 size = Measure(child);
            // Starts a new column to the left when the object would pass the lower margin. In a
            // picture 720 high the limit is 696: at y = 640 a button 62 high would end at 702 and
            // moves on. At the top of a column the break is skipped, because an object taller than
            // the picture would fit no better in the next one.
            if (y + size.y > static_cast<float>(pic_.height) - margin && y > margin) {
                right -= columnWidth + gap;
                y = margin;
                columnWidth = 0;
            }
            DrawNode(child, Rect{right - size.x, y, size.x, size.y});
            y += size.y + gap;
            // The widest object so far decides how far left the next column starts.
            columnWidth = std::max(columnWidth, size.x);
        }
    }

private:
    static constexpr float kPad = 14, kGap = 10;
    static constexpr float kButtonW = 340, kButtonH = 62, kTextW = 440, kSliderW = 360, kSliderH = 44;
    static constexpr float kImageW = 320, kImageH = 168;

    // Containers without a graphic of their own count when something below them is interface;
    // Children uses this to leave out the rest.
    static bool IsInterface(const GameObject* go) {
        return !go->GetComponentsInChildren<Graphic>(false).empty() ||
               !go->GetComponentsInChildren<Selectable>(false).empty();
    }
    static std::vector<GameObject*> Children(const GameObject* go) {
        std::vector<GameObject*> out;
        const Transform* t = go->transform();
        for (int i = 0; i < t->childCount(); ++i) {
            GameObject* c = t->GetChild(i)->gameObject();
            if (c->activeSelf() && IsInterface(c)) out.push_back(c);
        }
        return out;
    }
    static const Rect* Placed(const GameObject* go) {
        const auto* rt = go->GetComponent<RectTransform>();
        // A rectangle without area means no place was set. The pointer leads into the component
        // and lasts no longer than it; its coordinates are used as picture pixels, not relative to
        // the parent.
        return rt && rt->rect.width > 0 && rt->rect.height > 0 ? &rt->rect : nullptr;
    }
    // Slightly enlarged and never under 18 pixels: size 14 gives 18, size 20 gives 23.
    static float FontPx(const Text* t) { return std::max(18.0f, static_cast<float>(t->fontSize) * 1.15f); }

    // Works out the size a node will be given, from its contents upwards. Its choice between panel
    // and single control has to match DrawNode's, or things would be drawn in boxes meant for
    // something else. It uses the shared text layout, so text prepared earlier is gone afterwards.
    Vector2 Measure(GameObject* go) {
        if (const Rect* placed = Placed(go)) return {placed->width, placed->height};
        const auto children = Children(go);
        // A button or slider with children is one control and not a panel; its children are parts
        // of it.
        if (!children.empty() && !go->GetComponent<Button>() && !go->GetComponent<Slider>()) {
            float w = 0, h = kPad;
            for (GameObject* c : children) {
                const Vector2 s = Measure(c);
                w = std::max(w, s.x);
                h += s.y + kGap;
            }
            if (Text* t = go->GetComponent<Text>(); t && !t->text.empty()) {
                const Vector2 s = text_.Prepare(t->text, FontPx(t), kTextW, TextStack::Align::Start);
                w = std::max(w, kTextW);
                h += s.y + kGap;
            }
            // The last gap gives way to the bottom padding. Two buttons give 14 + 72 + 72 = 158,
            // then 162 high, and 340 + 28 = 368 wide.
            return {w + 2 * kPad, h - kGap + kPad};
        }
        if (go->GetComponent<Button>() || go->GetComponent<Toggle>()) return {kButtonW, kButtonH};
        if (go->GetComponent<Slider>()) return {kSliderW, kSliderH};
        if (Text* t = go->GetComponent<Text>()) {
            // An empty label is measured as one space, so it holds a line's height and the layout
            // does not jump when text arrives.
            const Vector2 s = text_.Prepare(t->text.empty() ? " " : t->text, FontPx(t), kTextW, TextStack::Align::Start);
            return {kTextW, s.y + 8};
        }
        return {kImageW, kImageH};  // an image or a raw image
    }

    void DrawNode(GameObject* go, const Rect& box) {
        const auto children = Children(go);
        Button* button = go->GetComponent<Button>();
        Slider* slider = go->GetComponent<Slider>();
        // Panels come first, and then the cases go from the specific control to the plain graphic:
        // a button usually has an Image too, and testing that earlier would draw it as a bare
        // rectangle.
        if (!children.empty() && !button && !slider) {
            DrawPanel(go, box, children);
            return;
        }
        if (button) DrawButton(go, *button, box);
        else if (Toggle* toggle = go->GetComponent<Toggle>()) DrawToggle(go, *toggle, box);
        else if (slider) DrawSlider(go, *slider, box);
        else if (Text* t = go->GetComponent<Text>()) DrawLabel(*t, box, backdrop_);
        else if (RawImage* raw = go->GetComponent<RawImage>()) DrawRaw(go, *raw, box);
        else if (Image* image = go->GetComponent<Image>()) {
            SetColor(cr_, image->color);
            RoundedRect(cr_, box, 8);
            cairo_fill(cr_);
            pic_.items.push_back(PictureItem{"image", go->name(), box, ""});
        }
    }

    void DrawPanel(GameObject* go, const Rect& box, const std::vector<GameObject*>& children) {
        Image* image = go->GetComponent<Image>();
        // The panel's own image gives the colour when it is enabled; a container without one still
        // gets a visible plate.
        const Color fill = image && image->enabled() ? image->color : palette::panel;
        SetColor(cr_, fill);
        RoundedRect(cr_, box, 14);
        cairo_fill_preserve(cr_);
        SetColor(cr_, Color(1, 1, 1, 0.18f));
        cairo_set_line_width(cr_, 1.5);
        cairo_stroke(cr_);
        pic_.items.push_back(PictureItem{"panel", go->name(), box, ""});
        // Labels choose a readable colour against backdrop_, so it is this panel's fill while the
        // children are drawn and is put back at the end. Nested panels work because each call
        // saves the outer value.
        const Color outer = backdrop_;
        backdrop_ = fill;
        float y = box.y + kPad;
        if (Text* t = go->GetComponent<Text>(); t && !t->text.empty()) {
            const Vector2 s = text_.Prepare(t->text, FontPx(t), box.width - 2 * kPad, TextStack::Align::Start);
            DrawLabel(*t, Rect{box.x + kPad, y, box.width - 2 * kPad, s.y + 8}, fill);
            y += s.y + 8 + kGap;
        }
        for (GameObject* c : children) {
            // As on the canvas, a placed child goes where its rectangle says and does not move the
            // others down.
            if (const Rect* placed = Placed(c)) {
                DrawNode(c, *placed);
                continue;
            }
            const Vector2 s = Measure(c);
            // Right-aligned inside the panel: the start of a right-to-left line.
            DrawNode(c, Rect{box.x + box.width - kPad - s.x, y, s.x, s.y});
            y += s.y + kGap;
        }
        backdrop_ = outer;
    }

    void DrawLabel(Text& t, const Rect& box, const Color& backdrop) {
        // A disabled text is neither drawn nor recorded, though Measure still leaves room for it.
        if (!t.enabled()) return;
        // Prepared again although Measure did so before: other texts have used the layout since,
        // and the box may have another width.
        text_.Prepare(t.text, FontPx(&t), box.width, TextStack::Align::Start);
        // The 4 pixels are half of the 8 that Measure adds to a label's height.
        text_.Draw(box.x, box.y + 4, Readable(t.color, backdrop));
        pic_.items.push_back(PictureItem{"label", t.gameObject()->name(), box, t.text});
    }

    void DrawButton(GameObject* go, Button& b, const Rect& box) {
        const bool on = b.IsInteractable();
        const Color fill = on ? palette::button : palette::buttonOff;
        SetColor(cr_, fill);
        RoundedRect(cr_, box, 12);
        cairo_fill_preserve(cr_);
        // An enabled button gets a darker rim of its own colour, a disabled one a faint light rim.
        SetColor(cr_, on ? Darker(fill, 0.7f) : Color(1, 1, 1, 0.15f));
        cairo_set_line_width(cr_, 2);
        cairo_stroke(cr_);
        pic_.items.push_back(PictureItem{"button", go->name(), box, ""});
        // The caption is looked for below the button as well, because DrawNode does not go into a
        // button's children.
        if (Text* t = go->GetComponentInChildren<Text>(); t && !t->text.empty()) {
            const Vector2 s = text_.Prepare(t->text, std::max(22.0f, FontPx(t)), box.width - 20, TextStack::Align::Center,
                                            true);
            Color c = Readable(on ? t->color : Color(0.85f, 0.86f, 0.88f, 1), fill);
            if (!on) c.a = 0.7f;
            // Centred by height: text 30 high in a button of 62 starts 16 below its top. Across,
            // the layout centres it within the box less 10 on both sides.
            text_.Draw(box.x + 10, box.y + (box.height - s.y) / 2, c);
            pic_.items.push_back(PictureItem{"label", go->name(), Rect{box.x + 10, box.y + (box.height - s.y) / 2,
                                                                       box.width - 20, s.y},
                                             t->text});
        }
    }

    void DrawToggle(GameObject* go, Toggle& t, const Rect& box) {
        // The square sits at the right, where a right-to-left line starts: 28 wide, beginning 40
        // from the edge, which leaves 12 beside it.
        const Rect check{box.x + box.width - 40, box.y + (box.height - 28) / 2, 28, 28};
        SetColor(cr_, Color(1, 1, 1, 0.9f));
        RoundedRect(cr_, check, 6);
        cairo_fill(cr_);
        if (t.isOn()) {
            SetColor(cr_, palette::accent);
            cairo_move_to(cr_, check.x + 6, check.y + 15);
            cairo_line_to(cr_, check.x + 12, check.y + 22);
            cairo_line_to(cr_, check.x + 23, check.y + 7);
            cairo_set_line_width(cr_, 4);
            cairo_stroke(cr_);
        }
        pic_.items.push_back(PictureItem{"toggle", go->name(), box, ""});
        // The label's width stops 52 short of the right edge, 12 pixels before the square.
        if (Text* label = go->GetComponent<Text>(); label && !label->text.empty())
            DrawLabel(*label, Rect{box.x, box.y + 8, box.width - 52, box.height - 8}, backdrop_);
    }

    void DrawSlider(GameObject* go, Slider& s, const Rect& box) {
        // The clamp keeps the knob on the track for a value outside the slider's range.
        const float t = std::clamp(s.normalizedValue(), 0.0f, 1.0f);
        const Rect track{box.x + 12, box.y + box.height / 2 - 5, box.width - 24, 10};
        SetColor(cr_, palette::track);
        RoundedRect(cr_, track, 5);
        cairo_fill(cr_);
        // A right-to-left screen fills its sliders from the right.
        const Rect fill{track.x + track.width * (1 - t), track.y, track.width * t, track.height};
        // At zero there is nothing to fill, and the knob stands at the right end.
        if (fill.width > 0) {
            SetColor(cr_, s.IsInteractable() ? palette::accent : Color(0.6f, 0.7f, 0.65f, 1));
            RoundedRect(cr_, fill, 5);
            cairo_fill(cr_);
        }
        SetColor(cr_, Color(0.96f, 0.97f, 0.98f, 1));
        cairo_arc(cr_, fill.x, track.y + track.height / 2, 12, 0, 2 * M_PI);
        cairo_fill(cr_);
        pic_.items.push_back(PictureItem{"slider", go->name(), box, ""});
    }

    void DrawRaw(GameObject* go, RawImage& raw, const Rect& box) {
        // Recorded before the texture test, so an empty image can still be found in the picture's
        // items.
        pic_.items.push_back(PictureItem{"image", go->name(), box, ""});
        if (!raw.texture) return;  // shows nothing
        // The texture's pixels are not kept headless: a picture frame of its size and name stands for it.
        cairo_save(cr_);
        // Clipping to the rounded path gives the gradient its corners, since cairo_paint covers
        // everything the clip allows.
        RoundedRect(cr_, box, 8);
        cairo_clip(cr_);
        cairo_pattern_t* g = cairo_pattern_create_linear(box.x, box.y, box.x + box.width, box.y + box.height);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.55, 0.20);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.55, 0.20, 0.55);
        cairo_set_source(cr_, g);
        cairo_paint(cr_);
        // cairo holds its own reference while the pattern is the source; this gives up ours.
        cairo_pattern_destroy(g);
        cairo_restore(cr_);
        const std::string caption =
            raw.texture->name() + " " + std::to_string(raw.texture->width()) + "\u00D7" + std::to_string(raw.texture->height());
        // Prepared after the restore, so the caption is drawn free of the clip and with its own
        // colour.
        text_.Prepare(caption, 16, box.width - 12, TextStack::Align::Center);
        text_.Draw(box.x + 6, box.y + box.height - 28, Color(1, 1, 1, 0.9f));
    }

    cairo_t* cr_;
    TextStack& text_;
    Picture& pic_;
    // The colour behind what is being drawn: the picture's background at the top, the panel's fill
    // inside a panel.
    Color backdrop_ = palette::background;
    // Where the next object without a place goes, shared by all canvases.
    float right_ = -1, y_ = 0, columnWidth_ = 0;
};

// The immediate-mode interface of the last pass: windows in the GUI colour, their labels.
void DrawGui(cairo_t* cr, TextStack& text, Picture& pic) {
    const GUIPass& pass = GUIInput::LastPass();
    for (const auto& w : pass.windows) {
        // The window's colour at 12 percent over a dark base: white becomes a grey of 0.16, so
        // bright texts stay readable on it, while the rim below shows the colour in full.
        const Color tint{0.12f * w.color.r + 0.04f, 0.12f * w.color.g + 0.04f, 0.12f * w.color.b + 0.04f,
                         0.78f * w.color.a};
        SetColor(cr, tint);
        RoundedRect(cr, w.rect, 8);
        cairo_fill_preserve(cr);
        SetColor(cr, Color(w.color.r, w.color.g, w.color.b, 0.9f * w.color.a));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        pic.items.push_back(PictureItem{"window", std::to_string(w.id), w.rect, w.title});
    }
    for (const auto& l : pass.labels) {
        // The style's text colour is multiplied by the tint stored with the label, channel by
        // channel and alpha included, so a white tint changes nothing.
        const Color c{l.style.normal.textColor.r * l.color.r, l.style.normal.textColor.g * l.color.g,
                      l.style.normal.textColor.b * l.color.b, l.style.normal.textColor.a * l.color.a};
        // A font size of zero or less is taken as unset and becomes 14.
        const float px = static_cast<float>(l.style.fontSize > 0 ? l.style.fontSize : 14);
        const bool centred = l.style.alignment == TextAnchor::MiddleCenter || l.style.alignment == TextAnchor::UpperCenter ||
                             l.style.alignment == TextAnchor::LowerCenter;
        const Vector2 s = text.Prepare(l.text, px, l.rect.width, centred ? TextStack::Align::Center : TextStack::Align::Start);
        const bool middle = l.style.alignment == TextAnchor::MiddleCenter || l.style.alignment == TextAnchor::MiddleLeft ||
                            l.style.alignment == TextAnchor::MiddleRight;
        // The three middle anchors are centred in the rectangle's height, the others start at its
        // top.
        text.Draw(l.rect.x, middle ? l.rect.y + (l.rect.height - s.y) / 2 : l.rect.y, c);
        pic.items.push_back(PictureItem{"gui-label", std::to_string(l.window), l.rect, l.text});
    }
}

void DrawScaleBar(cairo_t* cr, TextStack& text, const MapView& view) {
    // Ten metres at the view's scale, 120 pixels in a picture 1080 high, so one grid square seen
    // along its side has the same length.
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
    // The text box is 120 wide; starting 60 left of the bar's middle centres the caption over it.
    text.Draw(x + len / 2 - 60, y - 28, Color(1, 1, 1, 0.85f));
}

}  // namespace

// Turns the map so that the view's heading points up, then scales about the centre; height is
// ignored. With yaw 90 and scale 12, a point 10 m along +x from the centre has right = 0 and ahead
// = 10, and lands 120 pixels above the middle. Ahead is subtracted because picture y grows
// downwards.
Vector2 MapView::Project(const Vector3& p) const {
    const float yr = yaw * math::Deg2Rad;
    const float dx = p.x - centerX, dz = p.z - centerZ;
    const float right = dx * std::cos(yr) - dz * std::sin(yr);
    const float ahead = dx * std::sin(yr) + dz * std::cos(yr);
    return {static_cast<float>(width) / 2 + right * scale, static_cast<float>(height) / 2 - ahead * scale};
}

Pixel Picture::At(int x, int y) const {
    // Outside the picture a default Pixel is returned, so callers may probe near the edges.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::uint32_t v = argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    Pixel p;
    p.a = static_cast<std::uint8_t>(v >> 24);
    auto un = [&](std::uint32_t c) {
        // cairo stores colours multiplied by alpha, and this divides it out again: a stored 64 at
        // alpha 128 gives 127. Alpha 0 holds no colour and would divide by zero; the min keeps a
        // channel above its alpha from wrapping round in eight bits.
        return p.a == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, c * 255 / p.a));
    };
    p.r = un((v >> 16) & 0xFF);
    p.g = un((v >> 8) & 0xFF);
    p.b = un(v & 0xFF);
    return p;
}

std::vector<const PictureItem*> Picture::Find(const std::string& kind, const std::string& name) const {
    std::vector<const PictureItem*> out;
    // An empty kind matches all kinds. The pointers lead into items and hold until that list
    // changes or the picture goes.
    for (const PictureItem& i : items)
        if ((kind.empty() || i.kind == kind) && i.name == name) out.push_back(&i);
    return out;
}

Picture ScreenCapture::Render(int width, int height) {
    Picture pic;
    // Sizes below 1 are raised, so there is a surface to paint on and no division by a zero
    // height.
    pic.width = std::max(1, width);
    pic.height = std::max(1, height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
    cairo_t* cr = cairo_create(surface);
    {
        // The inner scope ends the TextStack, and with it the layout, before the cairo context is
        // destroyed.
        TextStack text(cr);
        SetColor(cr, palette::background);
        cairo_paint(cr);

        const Camera* cam = Camera::main();
        pic.view = ViewOf(cam, pic.width, pic.height);
        std::vector<Shape> shapes;
        CollectWorld(pic.view, shapes);
        bool gridDrawn = false;
        for (const Shape& s : shapes) {
            // Shapes are sorted by layer, so the first one above 0 marks the end of the ground:
            // grid and footprint fill go in between, once.
            if (s.layer > 0 && !gridDrawn) {
                DrawGrid(cr, pic.view, shapes);
                DrawFootprint(cr, pic.view, cam, pic, true);
                gridDrawn = true;
            }
            DrawShape(cr, s);
            // Starts inside out, so the first outline point sets all four sides; the result is the
            // shape's bounding box in the picture.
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
        // With nothing but ground, or no shapes at all, the loop never reached that point.
        if (!gridDrawn) {
            DrawGrid(cr, pic.view, shapes);
            DrawFootprint(cr, pic.view, cam, pic, true);
        }
        // The edge and the camera go over all world shapes, so a building cannot hide them.
        DrawFootprint(cr, pic.view, cam, pic, false);
        const auto roots = Roots();
        DrawWorldLabels(cr, text, pic.view, roots, pic);
        if (cam) DrawScaleBar(cr, text, pic.view);

        Canvas canvas(cr, text, pic);
        for (GameObject* root : roots)
            if (root->activeInHierarchy() && IsCanvas(root)) canvas.Draw(root);
        DrawGui(cr, text, pic);
    }
    cairo_destroy(cr);
    // Drawing may still be pending inside cairo; the pixels are complete in memory after the
    // flush.
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    pic.argb.resize(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height));
    // Copied row by row: cairo may pad its rows to the stride, while argb holds them end to end as
    // Picture::At expects.
    for (int y = 0; y < pic.height; ++y)
        std::memcpy(&pic.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width)],
                    data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(pic.width) * 4);
    cairo_surface_destroy(surface);
    return pic;
}

bool ScreenCapture::WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error) {
    // The row copies below trust the stated size, so a picture whose buffer does not match it is
    // refused.
    if (picture.argb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        error = "the picture is empty";
        return false;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.width);
    // The surface below draws on this memory without copying it, so the buffer has to live until
    // the surface is destroyed.
    std::vector<unsigned char> data(static_cast<std::size_t>(stride) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(data.data() + static_cast<std::ptrdiff_t>(y) * stride,
                    &picture.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)],
                    static_cast<std::size_t>(picture.width) * 4);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, picture.width, picture.height, stride);
    // Written beside the target, so that the rename stays within one file system and a reader
    // never meets a half-written PNG under the final name. The process id keeps two programs
    // writing the same file apart.
    const std::filesystem::path tmp = file.string() + ".tmp-" + std::to_string(::getpid());
    const cairo_status_t status = cairo_surface_write_to_png(surface, tmp.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // A failed removal is ignored, because the write error is what the caller needs to hear
        // about.
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        error = std::string("cannot write ") + file.string() + ": " + cairo_status_to_string(status);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::filesystem::path ScreenCapture::PathFor(const std::string& filename) {
    const std::filesystem::path name(filename);
    // A relative name goes beside the preference file when there is one, otherwise, as with a
    // memory-only store, into the working directory.
    if (name.is_absolute()) return name;
    if (auto prefs = PlayerPrefs::filePath()) return prefs->parent_path() / name;
    return std::filesystem::current_path() / name;
}

std::filesystem::path ScreenCapture::CaptureScreenshot(const std::string& filename) {
    const std::filesystem::path file = PathFor(filename);
    std::string error;
    // The empty name is tested first, which also spares the rendering. After a failure the error
    // is logged and the caller gets an empty path.
    if (filename.empty() || !WritePng(Render(Screen::width, Screen::height), file, error)) {
        Debug::LogError("Screen capture failed: " + (filename.empty() ? std::string("no file name") : error));
        return {};
    }
    return file;
}

}  // namespace engine
