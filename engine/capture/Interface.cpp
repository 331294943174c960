// The interface layer of the screen capture: the canvases' panels, buttons,
// sliders, toggles, images and labels, and the immediate-mode interface over them.

#include "engine/Engine.h"
#include "engine/capture/Drawing.h"
#include "engine/ui/Button.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine::capture {

namespace {

class Canvas {
public:
    Canvas(cairo_t* cr, TextStack& text, Picture& pic) : cr_(cr), text_(text), pic_(pic) {}

    // Lays out and draws one canvas: placed objects where their rectangles say,
    // the others in columns from the top right corner, as a right-to-left screen reads.
    void Draw(GameObject* root) {
        if (right_ < 0) {
            right_ = static_cast<float>(pic_.width) - kMargin;
            y_ = kMargin;
        }
        const float bottom = static_cast<float>(pic_.height) - kMargin;
        for (GameObject* child : Children(root)) {
            if (const Rect* placed = Placed(child)) {
                DrawNode(child, *placed);
                continue;
            }
            const Vector2 size = Measure(child, bottom - kMargin);
            if (y_ + size.y > bottom && y_ > kMargin) {
                right_ -= columnWidth_ + kColumnGap;
                y_ = kMargin;
                columnWidth_ = 0;
            }
            DrawNode(child, Rect{right_ - size.x, y_, size.x, size.y});
            y_ += size.y + kColumnGap;
            columnWidth_ = std::max(columnWidth_, size.x);
        }
    }

private:
    static constexpr float kMargin = 24, kColumnGap = 14;
    static constexpr float kPad = 14, kGap = 10;
    static constexpr float kButtonW = 340, kButtonH = 62, kTextW = kLabelWidth, kSliderW = 360, kSliderH = 44;
    static constexpr float kImageW = 320, kImageH = 168;
    // The smallest text a label is shrunk to before what is left over is cut off at its box.
    static constexpr float kMinTextPx = 11;
    // How far a letter's ink may reach past its text's box before it is cut off.
    static constexpr float kInkSlack = 2;

    // Where a panel puts the children it lays out itself: in columns from its
    // right edge, each child at `box` (x counted from the right edge of the
    // panel's inside leftwards, y from the top of its inside, below the caption).
    struct Slot {
        GameObject* go;
        Rect box;
    };
    struct PanelLayout {
        float caption = 0;  // height taken by the panel's own text, gap included
        std::vector<Slot> slots;
        Vector2 size;
    };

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
        return rt && rt->rect.width > 0 && rt->rect.height > 0 ? &rt->rect : nullptr;
    }
    static float FontPx(const Text* t) { return LabelPx(t->fontSize); }
    // Whether an object with children is drawn as a panel of them: widgets
    // that carry their caption in a child (buttons, sliders, toggles) are not.
    static bool IsPanel(const GameObject* go, const std::vector<GameObject*>& children) {
        return !children.empty() && !go->GetComponent<Button>() && !go->GetComponent<Slider>() &&
               !go->GetComponent<Toggle>();
    }
    bool Inside(const Rect& box) const {
        constexpr float slack = 0.5f;
        return box.x >= -slack && box.y >= -slack && box.x + box.width <= static_cast<float>(pic_.width) + slack &&
               box.y + box.height <= static_cast<float>(pic_.height) + slack;
    }

    // The size of `go` when it may be at most `maxHeight` tall: a panel too
    // tall for it puts its children in more columns.
    Vector2 Measure(GameObject* go, float maxHeight) {
        if (const Rect* placed = Placed(go)) return {placed->width, placed->height};
        const auto children = Children(go);
        if (IsPanel(go, children)) return LayOut(go, children, maxHeight).size;
        if (go->GetComponent<Button>() || go->GetComponent<Toggle>()) return {kButtonW, kButtonH};
        if (go->GetComponent<Slider>()) return {kSliderW, kSliderH};
        if (Text* t = go->GetComponent<Text>()) {
            const Vector2 s = text_.Prepare(t->text.empty() ? " " : t->text, FontPx(t), kTextW, TextStack::Align::Start);
            return {kTextW, s.y + 8};
        }
        return {kImageW, kImageH};  // an image or a raw image
    }

    PanelLayout LayOut(GameObject* go, const std::vector<GameObject*>& children, float maxHeight) {
        PanelLayout l;
        float width = 0;
        if (Text* t = go->GetComponent<Text>(); t && !t->text.empty()) {
            const Vector2 s = text_.Prepare(t->text, FontPx(t), kTextW, TextStack::Align::Start);
            l.caption = s.y + 8 + kGap;
            width = kTextW;
        }
        const float room = std::max(kButtonH, maxHeight - 2 * kPad - l.caption);
        float right = 0, y = 0, column = 0, bottom = 0;
        for (GameObject* c : children) {
            if (Placed(c)) {
                l.slots.push_back(Slot{c, Rect{0, 0, 0, 0}});
                continue;
            }
            const Vector2 s = Measure(c, room);
            if (y > 0 && y + s.y > room) {  // the column is full: the next one starts to its left
                right += column + kGap;
                y = 0;
                column = 0;
            }
            l.slots.push_back(Slot{c, Rect{right, y, s.x, s.y}});
            y += s.y + kGap;
            column = std::max(column, s.x);
            bottom = std::max(bottom, y - kGap);
        }
        l.size = {std::max(width, right + column) + 2 * kPad, l.caption + bottom + 2 * kPad};
        return l;
    }

    // Draws `go` in `box`; what would not lie whole inside the picture is left out.
    void DrawNode(GameObject* go, const Rect& box) {
        if (!Inside(box)) return;
        const auto children = Children(go);
        Button* button = go->GetComponent<Button>();
        Slider* slider = go->GetComponent<Slider>();
        if (IsPanel(go, children)) {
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
        const Color fill = image && image->enabled() ? image->color : palette::panel;
        SetColor(cr_, fill);
        RoundedRect(cr_, box, 14);
        cairo_fill_preserve(cr_);
        SetColor(cr_, Color(1, 1, 1, 0.18f));
        cairo_set_line_width(cr_, 1.5);
        cairo_stroke(cr_);
        pic_.items.push_back(PictureItem{"panel", go->name(), box, ""});
        const Color outer = backdrop_;
        backdrop_ = fill;
        const PanelLayout l = LayOut(go, children, box.height);
        if (Text* t = go->GetComponent<Text>(); t && !t->text.empty())
            DrawLabel(*t, Rect{box.x + kPad, box.y + kPad, box.width - 2 * kPad, l.caption - kGap}, fill);
        for (const Slot& slot : l.slots) {
            if (const Rect* placed = Placed(slot.go)) {
                DrawNode(slot.go, *placed);
                continue;
            }
            // Right-aligned in its column: the start of a right-to-left line.
            DrawNode(slot.go, Rect{box.x + box.width - kPad - slot.box.x - slot.box.width,
                                   box.y + kPad + l.caption + slot.box.y, slot.box.width, slot.box.height});
        }
        backdrop_ = outer;
    }

    // Prepares `text` to be drawn `top` pixels below the top of `box`, at
    // `px` or smaller: as large as its ink still fits the box, down to the
    // smallest size; the text is cut off at the box when even that is too
    // large. `top` < 0 centres it vertically.
    struct Fitted {
        Vector2 size;
        float top;  // below the top of the box
        bool fits;  // false: cut off at the box
    };
    Fitted FitText(const std::string& text, float px, const Rect& box, float top, TextStack::Align align, bool bold) {
        for (;;) {
            const Vector2 s = text_.Prepare(text, px, box.width, align, bold);
            const float drawnTop = top < 0 ? (box.height - s.y) / 2 : top;
            // It fits when its ink lies in the box, or its lines do (a letter's
            // ink may stand a pixel or two beyond its line, which the clip allows for).
            const Rect& ink = text_.Ink();
            const bool across = (ink.x >= -0.5f && ink.x + ink.width <= box.width + 0.5f) || s.x <= box.width + 0.5f;
            const bool down = (drawnTop >= -0.5f && drawnTop + s.y <= box.height + 0.5f) ||
                              (drawnTop + ink.y >= -0.5f && drawnTop + ink.y + ink.height <= box.height + 0.5f);
            const bool fits = ink.width <= 0 || (across && down);
            if (fits || px <= kMinTextPx) return Fitted{s, drawnTop, fits};
            px = std::max(kMinTextPx, px * 0.9f);
        }
    }
    void DrawClipped(const Rect& box, const Fitted& f, const Color& color) {
        const float slack = f.fits ? kInkSlack : 0;
        cairo_save(cr_);
        cairo_rectangle(cr_, box.x - slack, box.y - slack, box.width + 2 * slack, box.height + 2 * slack);
        cairo_clip(cr_);
        text_.Draw(box.x, box.y + f.top, color);
        cairo_restore(cr_);
    }

    void DrawLabel(Text& t, const Rect& box, const Color& backdrop) {
        if (!t.enabled()) return;
        const Fitted f = FitText(t.text, FontPx(&t), box, 4, TextStack::Align::Start, false);
        DrawClipped(box, f, Readable(t.color, backdrop));
        pic_.items.push_back(PictureItem{"label", t.gameObject()->name(), box, t.text});
    }

    void DrawButton(GameObject* go, Button& b, const Rect& box) {
        const bool on = b.IsInteractable();
        const Color fill = on ? palette::button : palette::buttonOff;
        SetColor(cr_, fill);
        RoundedRect(cr_, box, 12);
        cairo_fill_preserve(cr_);
        SetColor(cr_, on ? Darker(fill, 0.7f) : Color(1, 1, 1, 0.15f));
        cairo_set_line_width(cr_, 2);
        cairo_stroke(cr_);
        pic_.items.push_back(PictureItem{"button", go->name(), box, ""});
        if (Text* t = go->GetComponentInChildren<Text>(); t && !t->text.empty()) {
            const Rect inner{box.x + 10, box.y, box.width - 20, box.height};
            const Fitted f = FitText(t->text, std::max(22.0f, FontPx(t)), inner, -1, TextStack::Align::Center, true);
            Color c = Readable(on ? t->color : Color(0.85f, 0.86f, 0.88f, 1), fill);
            if (!on) c.a = 0.7f;
            DrawClipped(inner, f, c);
            pic_.items.push_back(PictureItem{
                "label", go->name(),
                Rect{inner.x, box.y + std::max(0.0f, f.top), inner.width, std::min(f.size.y, box.height)}, t->text});
        }
    }

    // A check box with its state at the right, its caption (its own text or its child's) beside it.
    void DrawToggle(GameObject* go, Toggle& t, const Rect& box) {
        SetColor(cr_, palette::panel);
        RoundedRect(cr_, box, 12);
        cairo_fill(cr_);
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
        Text* label = go->GetComponent<Text>();
        if (!label || label->text.empty()) label = go->GetComponentInChildren<Text>();
        if (label && !label->text.empty())
            DrawLabel(*label, Rect{box.x + 8, box.y + 8, box.width - 60, box.height - 16}, palette::panel);
    }

    void DrawSlider(GameObject* go, Slider& s, const Rect& box) {
        const float t = std::clamp(s.normalizedValue(), 0.0f, 1.0f);
        const Rect track{box.x + 12, box.y + box.height / 2 - 5, box.width - 24, 10};
        SetColor(cr_, palette::track);
        RoundedRect(cr_, track, 5);
        cairo_fill(cr_);
        // A right-to-left screen fills its sliders from the right.
        const Rect fill{track.x + track.width * (1 - t), track.y, track.width * t, track.height};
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
        pic_.items.push_back(PictureItem{"image", go->name(), box, ""});
        if (!raw.texture) return;  // shows nothing
        // The texture's pixels are not kept headless: a picture frame of its size and name stands for it.
        cairo_save(cr_);
        RoundedRect(cr_, box, 8);
        cairo_clip(cr_);
        cairo_pattern_t* g = cairo_pattern_create_linear(box.x, box.y, box.x + box.width, box.y + box.height);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.55, 0.20);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.55, 0.20, 0.55);
        cairo_set_source(cr_, g);
        cairo_paint(cr_);
        cairo_pattern_destroy(g);
        cairo_restore(cr_);
        const std::string caption =
            raw.texture->name() + " " + std::to_string(raw.texture->width()) + "\u00D7" + std::to_string(raw.texture->height());
        text_.Prepare(caption, 16, box.width - 12, TextStack::Align::Center);
        text_.Draw(box.x + 6, box.y + box.height - 28, Color(1, 1, 1, 0.9f));
    }

    cairo_t* cr_;
    TextStack& text_;
    Picture& pic_;
    Color backdrop_ = palette::background;
    // Where the next object without a place goes, shared by all canvases.
    float right_ = -1, y_ = 0, columnWidth_ = 0;
};

// The immediate-mode interface of the last pass: windows in the GUI colour, text fields, labels.
void DrawGui(cairo_t* cr, TextStack& text, Picture& pic) {
    const GUIPass& pass = GUIInput::LastPass();
    for (const auto& w : pass.windows) {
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
    // Text fields: a light box with the text as typed, from its left edge (addresses and numbers run left to right).
    for (std::size_t i = 0; i < pass.fields.size(); ++i) {
        const auto& f = pass.fields[i];
        SetColor(cr, Color(0.95f, 0.96f, 0.97f, 0.95f));
        RoundedRect(cr, f.rect, 4);
        cairo_fill_preserve(cr);
        SetColor(cr, Color(0.35f, 0.38f, 0.44f, 1));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        const float px = std::clamp(f.rect.height * 0.6f, 10.0f, 28.0f);
        const Vector2 s = text.Prepare(f.text, px, f.rect.width, TextStack::Align::Left);
        cairo_save(cr);
        cairo_rectangle(cr, f.rect.x + 2, f.rect.y, std::max(0.0f, f.rect.width - 4), f.rect.height);
        cairo_clip(cr);
        text.Draw(f.rect.x + 5, f.rect.y + (f.rect.height - s.y) / 2, Color(0.08f, 0.09f, 0.11f, 1));
        cairo_restore(cr);
        pic.items.push_back(PictureItem{"gui-field", std::to_string(i), f.rect, f.text});
    }
    for (const auto& l : pass.labels) {
        const Color c{l.style.normal.textColor.r * l.color.r, l.style.normal.textColor.g * l.color.g,
                      l.style.normal.textColor.b * l.color.b, l.style.normal.textColor.a * l.color.a};
        const float px = static_cast<float>(l.style.fontSize > 0 ? l.style.fontSize : 14);
        const bool centred = l.style.alignment == TextAnchor::MiddleCenter || l.style.alignment == TextAnchor::UpperCenter ||
                             l.style.alignment == TextAnchor::LowerCenter;
        const Vector2 s = text.Prepare(l.text, px, l.rect.width, centred ? TextStack::Align::Center : TextStack::Align::Start);
        const bool middle = l.style.alignment == TextAnchor::MiddleCenter || l.style.alignment == TextAnchor::MiddleLeft ||
                            l.style.alignment == TextAnchor::MiddleRight;
        text.Draw(l.rect.x, middle ? l.rect.y + (l.rect.height - s.y) / 2 : l.rect.y, c);
        pic.items.push_back(PictureItem{"gui-label", std::to_string(l.window), l.rect, l.text});
    }
}

}  // namespace

void DrawInterface(cairo_t* cr, TextStack& text, const std::vector<GameObject*>& roots, Picture& pic) {
    Canvas canvas(cr, text, pic);
    for (GameObject* root : roots)
        if (root->activeInHierarchy() && IsCanvas(root)) canvas.Draw(root);
    DrawGui(cr, text, pic);
}

}  // namespace engine::capture
