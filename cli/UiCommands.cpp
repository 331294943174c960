#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"

namespace tollvane::cli {

using namespace engine;

void AddUiCommands(Driver& d) {
    d.AddCommand("click", "click NAME          click the button of the active object NAME",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.empty()) { err = "click takes an object name"; return false; }
                     std::string name = a[0];
                     for (std::size_t i = 1; i < a.size(); ++i) name += " " + a[i];
                     GameObject* go = GameObject::Find(name);
                     if (!go) { err = "no active object named '" + name + "'"; return false; }
                     Button* b = go->GetComponent<Button>();
                     if (!b) { err = "'" + name + "' has no button"; return false; }
                     if (!b->Click()) { err = "the button '" + name + "' is not interactable"; return false; }
                     return true;
                 });
}

}  // namespace tollvane::cli
