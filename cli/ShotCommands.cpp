#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/capture/ScreenCapture.h"

namespace tollvane::cli {

namespace {

// The file a capture named `named` is written into. The picture is written
// next to that file and renamed over it, which would replace whatever stands
// there: so a symbolic link is followed to the file it names (the link stays),
// and a name that leads to anything but a regular file or nothing is refused
// with `why`.
std::optional<std::filesystem::path> ShotTarget(const std::filesystem::path& named, std::string& why) {
    constexpr int kMaxLinks = 40;  // as the system's own path lookup allows
    std::filesystem::path at = named;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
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
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    why = "it leads through too many symbolic links";
    return std::nullopt;
}

bool Shot(const Args& a, std::string& err) {
    const std::string name = a.form() == 0 ? "Tollvane.png" : a.text(0);
    const std::filesystem::path named = engine::ScreenCapture::PathFor(name);
    std::string why;
    const auto target = ShotTarget(named, why);
    if (!target) {
        err = "the screen could not be captured to '" + named.string() + "': " + why;
        return false;
    }
    const auto path = engine::ScreenCapture::CaptureScreenshot(target->string());
    if (path.empty()) {
        err = "the screen could not be captured to '" + named.string() + "'";
        return false;
    }
    std::cout << "shot " << path.string() << std::endl;
    return true;
}

}  // namespace

std::vector<Command> ShotCommands(Driver&) {
    return {
        {"shot", Pattern::Forms({{}, {Slot::Word()}}, "at most one file name"), "[FILE]",
         "capture the screen as PNG (default Tollvane.png in the profile folder); a\n"
         "symbolic link is written through to its file, anything else but a\n"
         "regular file is refused",
         Shot},
    };
}

}  // namespace tollvane::cli
