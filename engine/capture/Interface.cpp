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
        const float margin = 24, gap = 14;
        if (right_ < 0) {
            right_ = static_cast<float>(pic_.width) - margin;
            y_ = margin;
        }
        float& right = right_;
        float& y = y_;
        float& columnWidth = columnWidth_;
        for (GameObject* child : Children(root)) {
            if (const Rect* placed = Placed(child)) {
                DrawNode(child, *placed);
                continue;
            }
            const Vector2 size = Measure(child);
            if (y + size.y > static_cast<float>(pic_.height) - margin && y > margin) {
                right -= columnWidth + gap;
                y = margin;
                columnWidth = 0;
            }
            DrawNode(child, Rect{right - size.x, y, size.x, size.y});
            y += size.y + gap;
            columnWidth = std::max(columnWidth, size.x);
        }
    }

private:
    static constexpr float kPad = 14, kGap = 10;
    static constexpr float kButtonW = 340, kButtonH = 62, kTextW = 440, kSliderW = 360, kSliderH = 44;
    static constexpr float kImageW = 320, kImageH = 168;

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
    static float FontPx(const Text* t) { return std::max(18.0f, static_cast<float>(t->fontSize) * 1.15f); }

    Vector2 Measure(GameObject* go) {
        if (const Rect* placed = Placed(go)) return {placed->width, placed->height};
        const auto children = Children(go);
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
            return {w + 2 * kPad, h - kGap + kPad};
        }
        if (go->GetComponent<Button>() || go->GetComponent<Toggle>()) return {kButtonW, kButtonH};
        if (go->GetComponent<Slider>()) return {kSliderW, kSliderH};
        if (Text* t = go->GetComponent<Text>()) {
            const Vector2 s = text_.Prepare(t->text.empty() ? " " : t->text, FontPx(t), kTextW, TextStack::Align::Start);
            return {kTextW, s.y + 8};
        }
        return {kImageW, kImageH};  // an image or a raw image
    }

    void DrawNode(GameObject* go, const Rect& box) {
        const auto children = Children(go);
        Button* button = go->GetComponent<Button>();
        Slider* slider = go->GetComponent<Slider>();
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
        float y = box.y + kPad;
        if (Text* t = go->GetComponent<Text>(); t && !t->text.empty()) {
            const Vector2 s = text_.Prepare(t->text, FontPx(t), box.width - 2 * kPad, TextStack::Align::Start);
            DrawLabel(*t, Rect{box.x + kPad, y, box.width - 2 * kPad, s.y + 8}, fill);
            y += s.y + 8 + kGap;
        }
        for (GameObject* c : children) {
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
        if (!t.enabled()) return;
        text_.Prepare(t.text, FontPx(&t), box.width, TextStack::Align::Start);
        text_.Draw(box.x, box.y + 4, Readable(t.color, backdrop));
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
            const Vector2 s = text_.Prepare(t->text, std::max(22.0f, FontPx(t)), box.width - 20, TextStack::Align::Center,
                                            true);
            Color c = Readable(on ? t->color : Color(0.85f, 0.86f, 0.88f, 1), fill);
            if (!on) c.a = 0.7f;
            text_.Draw(box.x + 10, box.y + (box.height - s.y) / 2, c);
            pic_.items.push_back(PictureItem{"label", go->name(), Rect{box.x + 10, box.y + (box.height - s.y) / 2,
                                                                       box.width - 20, s.y},
                                             t->text});
        }
    }

    void DrawToggle(GameObject* go, Toggle& t, const Rect& box) {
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
        if (Text* label = go->GetComponent<Text>(); label && !label->text.empty())
            DrawLabel(*label, Rect{box.x, box.y + 8, box.width - 52, box.height - 8}, backdrop_);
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

// The immediate-mode interface of the last pass: windows in the GUI colour, their labels.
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
