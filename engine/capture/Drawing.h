#pragma once
// What the parts of the screen capture share: the palette of things without a
// colour of their own, drawing helpers, the text layout, and the layers the
// picture is drawn in (the world from above, then the interface over it).
// Only the capture's own sources include this.

#include <cairo.h>
#include <fribidi.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/capture/ScreenCapture.h"
#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace engine {

class Camera;

namespace capture {

// ------------------------------------------------------------------ colours

// The colours of things that carry no material of their own.
namespace palette {
constexpr Color background{0.13f, 0.15f, 0.18f, 1};
constexpr Color ground{0.42f, 0.55f, 0.32f, 1};
constexpr Color grid{1, 1, 1, 0.07f};
constexpr Color wall{0.73f, 0.70f, 0.62f, 1};
constexpr Color zone{0.96f, 0.77f, 0.19f, 0.35f};
constexpr Color body{0.36f, 0.50f, 0.64f, 1};
constexpr Color footprint{1, 1, 1, 0.16f};
constexpr Color panel{0.09f, 0.11f, 0.15f, 0.86f};
constexpr Color button{0.16f, 0.47f, 0.91f, 1};
constexpr Color buttonOff{0.45f, 0.47f, 0.51f, 0.75f};
constexpr Color track{0.30f, 0.33f, 0.38f, 1};
constexpr Color accent{0.30f, 0.78f, 0.47f, 1};
constexpr Color worldLabel{0.05f, 0.06f, 0.08f, 0.75f};
}  // namespace palette

inline float Luminance(const Color& c) {
    auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

// A text colour that can be read on `backdrop`: its own when the contrast is
// enough, else black or white, whichever reads better.
inline Color Readable(const Color& text, const Color& backdrop) {
    const float lt = Luminance(text), lb = Luminance(backdrop);
    const float ratio = (std::max(lt, lb) + 0.05f) / (std::min(lt, lb) + 0.05f);
    if (ratio >= 3.0f) return text;
    return lb > 0.35f ? Color(0.05f, 0.05f, 0.07f, text.a) : Color(0.97f, 0.97f, 0.98f, text.a);
}

inline Color Darker(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, std::min(1.0f, c.a + 0.3f)}; }

inline void SetColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                          std::clamp(c.a, 0.0f, 1.0f));
}

inline void RoundedRect(cairo_t* cr, const Rect& r, double radius) {
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    radius = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// ------------------------------------------------------------------ text

// Sets fontconfig up, once, on the calling thread. Pango starts that set-up on
// a thread of its own the first time it is asked for fonts, while cairo goes on
// reading fontconfig's state on the calling thread; done here first, Pango's
// thread finds it done.
void EnsureFonts();

// Pango lays out every text: shaping, bidirectional order and line breaks.
class TextStack {
public:
    // A paragraph runs in the direction of its first strong letter, right to
    // left when it has none (a Persian screen); every line starts at the right.
    explicit TextStack(cairo_t* cr) : cr_(cr), layout_((EnsureFonts(), pango_cairo_create_layout(cr))) {
        pango_context_set_base_dir(pango_layout_get_context(layout_), PANGO_DIRECTION_RTL);
        pango_layout_context_changed(layout_);
    }
    ~TextStack() { g_object_unref(layout_); }
    TextStack(const TextStack&) = delete;
    TextStack& operator=(const TextStack&) = delete;

    // Start: where the text's direction starts a line (the right edge for a
    // right-to-left screen); Center; Left: one unbroken line from the left
    // edge, whatever its direction (a typed field).
    enum class Align { Start, Center, Left };

    // Sets the text; returns its size in pixels for a box `maxWidth` wide.
    // Text that a shaper has put in visual order already is drawn as it stands
    // (a left-to-right override on each of its lines) and is never broken
    // here: the shaper broke it into lines in reading order, and breaking its
    // visual order would put the end of a sentence on the first line. All
    // other text is ordered and broken by Pango.
    Vector2 Prepare(const std::string& text, float px, float maxWidth, Align align, bool bold = false) {
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans Arabic UI, DejaVu Sans");
        pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
        if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout_, font);
        pango_font_description_free(font);
        const bool shaped = IsShapedAlready(text);
        const bool unbroken = shaped || align == Align::Left;
        pango_layout_set_width(layout_, unbroken ? -1 : static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        const std::string shown = shaped ? Overridden(text) : text;
        pango_layout_set_auto_dir(layout_, !shaped);
        // Pango mirrors the alignment of a paragraph that runs against the
        // right-to-left base: such a paragraph asks for "left" to start at the right.
        const bool ltr = !shaped && FirstStrongIsLeftToRight(text);
        pango_layout_set_alignment(layout_, align == Align::Center ? PANGO_ALIGN_CENTER
                                            : ltr                  ? PANGO_ALIGN_LEFT
                                                                   : PANGO_ALIGN_RIGHT);
        pango_layout_set_text(layout_, shown.c_str(), static_cast<int>(shown.size()));
        PangoRectangle ink{}, logical{};
        pango_layout_get_pixel_extents(layout_, &ink, &logical);
        const float w = static_cast<float>(logical.width);
        // Unbroken text is placed in its box here: at its right edge (where a
        // right-to-left line starts) or in its middle.
        offset_ = !unbroken || align == Align::Left ? 0 : align == Align::Center ? (maxWidth - w) / 2 : maxWidth - w;
        ink_ = Rect{static_cast<float>(ink.x) + offset_, static_cast<float>(ink.y), static_cast<float>(ink.width),
                    static_cast<float>(ink.height)};
        return {w, static_cast<float>(logical.height)};
    }
    // What the prepared text inks, relative to the point Draw is given.
    const Rect& Ink() const { return ink_; }
    // Draws the prepared text with its box's left edge at x (the layout's width is the box).
    void Draw(float x, float y, const Color& color) {
        SetColor(cr_, color);
        cairo_move_to(cr_, x + offset_, y);
        pango_cairo_show_layout(cr_, layout_);
    }

    // Letters in presentation forms: the text went through a shaper for renderers without shaping.
    static bool IsShapedAlready(const std::string& text) { return ContainsPresentationForms(text); }

private:
    // Each line of `text` inside a left-to-right override: an override ends at a line's end.
    static std::string Overridden(const std::string& text) {
        std::string out = "\u202D";
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t sep = 0;  // bytes of a line separator at i
            if (text.compare(i, 2, "\r\n") == 0) sep = 2;
            else if (text[i] == '\n' || text[i] == '\r') sep = 1;
            else if (text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0) sep = 3;
            if (sep == 0) {
                out += text[i];
                continue;
            }
            out += "\u202C" + text.substr(i, sep) + "\u202D";
            i += sep - 1;
        }
        return out + "\u202C";
    }
    static bool FirstStrongIsLeftToRight(const std::string& text) {
        if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return false;
        for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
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
    float offset_ = 0;
    Rect ink_{0, 0, 0, 0};
};

// ------------------------------------------------------------------ labels

// The width of a label that has no place of its own on the screen.
inline constexpr float kLabelWidth = 440;
// The size in pixels a label's text is drawn at, for its font size.
inline float LabelPx(int fontSize) { return std::max(18.0f, static_cast<float>(fontSize) * 1.15f); }

// ------------------------------------------------------------------ layers

// Whether a root object is an interface canvas: it shows interface graphics
// and holds nothing of the world (no renderer, collider, body, camera or light).
bool IsCanvas(const GameObject* root);
// The live root objects of the loaded scenes, in creation order.
std::vector<GameObject*> Roots();

// The world under `cam` from above, into `pic` (its view is set here), with
// the texts that stand in the world and the scale bar.
void DrawWorld(cairo_t* cr, TextStack& text, const Camera* cam, const std::vector<GameObject*>& roots, Picture& pic);
// The interface canvases among `roots` and the immediate-mode interface over them.
void DrawInterface(cairo_t* cr, TextStack& text, const std::vector<GameObject*>& roots, Picture& pic);

}  // namespace capture
}  // namespace engine
