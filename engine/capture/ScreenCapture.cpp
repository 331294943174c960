/*
 * Draws the loaded scenes into an in-memory Cairo image, copies the pixels into a Picture and
 * saves it as PNG. CaptureScreenshot ties the steps together: PathFor makes the name a full path,
 * TargetOf follows links to the file to write, Render draws the world and then the interface, and
 * WritePng stores the result through a temporary file. The path is settled before the drawing, so
 * a refused name costs no rendering. LineFits stands apart and lends the capture's text measuring
 * to the line shaper.
 */
#include "engine/capture/ScreenCapture.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "engine/Engine.h"
#include "engine/capture/Drawing.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Screen.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__,
// hence the two checks.
#define TOLLVANE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLLVANE_LEAK_CHECKED 1
#endif
#ifdef TOLLVANE_LEAK_CHECKED
// Fontconfig keeps the font configuration and the font patterns it has read
// for the life of the process, on purpose; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace engine {

void capture::EnsureFonts() {
    static const bool ready = FcInit() == FcTrue;
    (void)ready;  // without a configuration Pango falls back to its own, as it would have anyway
}

Vector2 MapView::Project(const Vector3& p) const {
    const float yr = yaw * math::Deg2Rad;
    const float dx = p.x - centerX, dz = p.z - centerZ;
    // Turns the offset by the yaw so that the heading becomes up. With yaw 90 and scale 12, a
    // point 5 m towards +x gives right 0 and ahead 5, so it lands 60 pixels above the middle.
    const float right = dx * std::cos(yr) - dz * std::sin(yr);
    const float ahead = dx * std::sin(yr) + dz * std::cos(yr);
    return {static_cast<float>(width) / 2 + right * scale, static_cast<float>(height) / 2 - ahead * scale};
}

Pixel Picture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::uint32_t v = argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    Pixel p;
    p.a = static_cast<std::uint8_t>(v >> 24);
    // Undoes the premultiplied alpha: a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha
    // 0 is handled apart to avoid dividing by zero, and the cap keeps a channel larger than its
    // alpha from wrapping in eight bits.
    auto un = [&](std::uint32_t c) {
        return p.a == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, c * 255 / p.a));
    };
    p.r = un((v >> 16) & 0xFF);
    p.g = un((v >> 8) & 0xFF);
    p.b = un(v & 0xFF);
    return p;
}

std::vector<const PictureItem*> Picture::Find(const std::string& kind, const std::string& name) const {
    // The pointers lead into this picture's items, so they hold only while the picture lives and
    // the vector is not changed.
    std::vector<const PictureItem*> out;
    for (const PictureItem& i : items)
        if ((kind.empty() || i.kind == kind) && i.name == name) out.push_back(&i);
    return out;
}

Picture ScreenCapture::Render(int width, int height) {
    Picture pic;
    pic.width = std::max(1, width);
    pic.height = std::max(1, height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
    cairo_t* cr = cairo_create(surface);
    {
        // The enclosing block ends the TextStack before the Cairo context it was built on is
        // destroyed.
        capture::TextStack text(cr);
        capture::SetColor(cr, capture::palette::background);
        cairo_paint(cr);

        const auto roots = capture::Roots();
        capture::DrawWorld(cr, text, Camera::main(), roots, pic);
        capture::DrawInterface(cr, text, roots, pic);
    }
    cairo_destroy(cr);
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so the stride can exceed width * 4; copying row by row leaves argb
    // tightly packed, as At expects.
    pic.argb.resize(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height));
    for (int y = 0; y < pic.height; ++y)
        std::memcpy(&pic.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width)],
                    data + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(pic.width) * 4);
    cairo_surface_destroy(surface);
    return pic;
}

bool ScreenCapture::WritePng(const Picture& picture, const std::filesystem::path& file, std::string& error) {
    if (picture.argb.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        error = "the picture is empty";
        return false;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.width);
    // Cairo works on this buffer without copying it, so it has to outlive the surface.
    std::vector<unsigned char> data(static_cast<std::size_t>(stride) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(data.data() + static_cast<std::ptrdiff_t>(y) * stride,
                    &picture.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)],
                    static_cast<std::size_t>(picture.width) * 4);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, picture.width, picture.height, stride);
    // The process id keeps two running processes from sharing a temporary file, and staying in the
    // same folder keeps the rename within one file system.
    const std::filesystem::path tmp = file.string() + ".tmp-" + std::to_string(::getpid());
    const cairo_status_t status = cairo_surface_write_to_png(surface, tmp.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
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
    if (name.is_absolute()) return name;
    // Always a full path, also for a profile folder given relative to the working folder: the place of a
    // file already found this way is the same place when it is asked for again.
    if (auto prefs = PlayerPrefs::filePath()) {
        const std::filesystem::path folder = prefs->parent_path();
        if (folder.is_absolute()) return folder / name;
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), ec);
        return (ec ? std::filesystem::absolute(folder) : full) / name;
    }
    return std::filesystem::current_path() / name;
}

RtlShaper::Fits ScreenCapture::LineFits(const Text& label) {
    // A surface of one pixel is enough to lay text out on.
    struct Measure {
        // Members are initialised in the order they are declared: the context needs the surface,
        // and the text stack needs the context.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        capture::TextStack text{cr};
        ~Measure() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    const auto* place = label.gameObject() ? label.gameObject()->GetComponent<RectTransform>() : nullptr;
    const float width = place && place->rect.width > 0 ? place->rect.width : capture::kLabelWidth;
    const float px = capture::LabelPx(label.fontSize);
    // Copies of the returned function share one Measure. Width and size are captured by value, so
    // the label itself is not needed later.
    auto measure = std::make_shared<Measure>();
    return [measure, width, px](std::string_view line) {
        return measure->text.Prepare(std::string(line), px, width, capture::TextStack::Align::Left).x <= width;
    };
}

std::optional<std::filesystem::path> ScreenCapture::TargetOf(const std::filesystem::path& file, std::string& why) {
    constexpr int kMaxLinks = 40;  // as the system's own path lookup allows
    std::filesystem::path at = file;
    // Forty links are followed and the last target is still examined; a 41st link ends the loop
    // with a refusal.
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it. A link whose target is
        // missing ends here too, with the missing target as the file to create.
        if (::lstat(at.c_str(), &st) != 0) return at;  // nothing there (or no way there: the write says why)
        if (S_ISREG(st.st_mode)) return at;
        if (!S_ISLNK(st.st_mode)) {
            why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
            return std::nullopt;
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) {
            why = "its link cannot be read: " + ec.message();
            return std::nullopt;
        }
        // A relative link counts from its own folder: /a/b/shot.png linked to ../c.png gives
        // /a/b/../c.png.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    why = "it leads through too many symbolic links";
    return std::nullopt;
}

std::filesystem::path ScreenCapture::CaptureScreenshot(const std::string& filename, std::string* refused) {
    if (filename.empty()) {
        Debug::LogError("Screen capture failed: no file name");
        return {};
    }
    const std::filesystem::path named = PathFor(filename);
    std::string error;
    const auto file = TargetOf(named, error);
    if (!file) {
        Debug::LogError("Screen capture failed: " + named.string() + ": " + error);
        // Set for this refusal alone; an empty name or a failed write leaves it as it was, so the
        // caller can tell them apart.
        if (refused) *refused = error;
        return {};
    }
    if (!WritePng(Render(Screen::width, Screen::height), *file, error)) {
        Debug::LogError("Screen capture failed: " + error);
        return {};
    }
    return *file;
}

}  // namespace engine
