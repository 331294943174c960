#pragma once
// The screen capture: a picture of what the player sees. The world under the
// main camera is drawn from above (ground, roads and walls, vehicles, trailers
// and trigger zones, each in its material's colour, the look the content gave
// it (CaptureStyle) or the colour of its kind, and the camera's footprint on
// the ground), with the interface canvases over
// it: panels, buttons (dimmed when not interactable), sliders, toggles, images
// and labels. Text is laid out by Pango (HarfBuzz shaping, FriBidi order), so
// Persian labels are joined and run right to left.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/RtlShaper.h"

namespace engine {

class GameObject;
class Text;

// How the world maps onto the picture: the camera's heading points up.
struct MapView {
    float centerX = 0, centerZ = 0;  // world point at the middle of the picture
    float yaw = 0;                   // degrees about y of the direction drawn upwards
    float scale = 12;                // pixels per metre
    int width = 0, height = 0;
    // Picture pixel (x right, y down) of a world point.
    Vector2 Project(const Vector3& p) const;
};

// One thing drawn, with its box in picture pixels.
struct PictureItem {
    std::string kind;  // "panel", "button", "label", "slider", "toggle", "image", "world", "world-label", "camera",
                       // "window", "gui-label" (the immediate-mode interface)
    std::string name;  // the object's name
    Rect box;
    std::string text;  // the label's text, if any
};

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

class Picture {
public:
    int width = 0, height = 0;
    MapView view;
    std::vector<PictureItem> items;
    // The pixel at (x, y); transparent black outside the picture.
    Pixel At(int x, int y) const;
    // Items of a kind and name (every kind when `kind` is empty).
    std::vector<const PictureItem*> Find(const std::string& kind, const std::string& name) const;

    // Premultiplied 32-bit ARGB, row after row (Cairo's image format).
    std::vector<std::uint32_t> argb;
};

class ScreenCapture {
public:
    // Draws the loaded scenes as the main camera and the interface show them.
    static Picture Render(int width, int height);
    // Writes a picture as PNG (a temporary file in the same folder, then renamed). False with `error` on failure.
    static bool WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error);
    // Captures the screen (Screen::width x Screen::height) into `filename`; a
    // relative name lands in the profile folder (the working folder when the
    // preferences live in memory only), and a symbolic link is written through
    // to its file (TargetOf). Returns the path written; logs an error and
    // returns an empty path on failure. A name refused by TargetOf is not
    // touched, and its reason goes to `refused` when given.
    static std::filesystem::path CaptureScreenshot(const std::string& filename, std::string* refused = nullptr);
    // Where CaptureScreenshot puts `filename`: a full path (a path it gave is given back unchanged).
    static std::filesystem::path PathFor(const std::string& filename);
    // The file a picture named `file` is written into. The picture is written
    // next to that file and renamed over it, which would replace whatever
    // stands there: so a symbolic link is followed to the file it names (the
    // link stays), and a name that leads to anything but a regular file or
    // nothing is refused, with the reason in `why`.
    static std::optional<std::filesystem::path> TargetOf(const std::filesystem::path& file, std::string& why);
    // Whether a line of text fits on one line of `label` as the capture draws
    // it (the label's size, the width of its place): for the shaper, which
    // breaks too long a text in reading order before it orders each line.
    static RtlShaper::Fits LineFits(const Text& label);
};

}  // namespace engine
