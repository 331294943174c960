#include <iostream>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/capture/ScreenCapture.h"

namespace tollvane::cli {

void AddShotCommands(Driver& d) {
    d.AddCommand("shot", "shot [FILE]         capture the screen as PNG (default Tollvane.png in the profile folder)",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.size() > 1) { err = "shot takes at most one file name"; return false; }
                     const std::string name = a.empty() ? "Tollvane.png" : a[0];
                     const auto path = engine::ScreenCapture::CaptureScreenshot(name);
                     if (path.empty()) {
                         err = "the screen could not be captured to '" + engine::ScreenCapture::PathFor(name).string() + "'";
                         return false;
                     }
                     std::cout << "shot " << path.string() << std::endl;
                     return true;
                 });
}

}  // namespace tollvane::cli
