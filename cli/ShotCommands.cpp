/*
 * Provides the shot command, which captures the screen to a PNG file and answers with the path
 * written.
 */
#include <iostream>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/capture/ScreenCapture.h"

namespace tollvane::cli {

namespace {

bool Shot(const Args& a, std::string& err) {
    // Form 0 is the empty form of the pattern below and form 1 the one with a file name, so
    // text(0) is read only when a name was given.
    const std::string name = a.form() == 0 ? "Tollvane.png" : a.text(0);
    std::string refused;
    const auto path = engine::ScreenCapture::CaptureScreenshot(name, &refused);
    // An empty path means failure; refused adds a reason only when the capture gave one.
    if (path.empty()) {
        err = "the screen could not be captured to '" + engine::ScreenCapture::PathFor(name).string() + "'" +
              (refused.empty() ? "" : ": " + refused);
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
