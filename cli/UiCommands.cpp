/*
 * Lets console commands operate the interface and read it back. A handler checks its arguments
 * first, and on failure puts a message in err and returns false. Commands on scene objects find
 * their target by name through FindActive, while `type` and `drag` address the GUI by number and
 * then step one frame. The `ui` listing prints the names and field numbers that the other commands
 * take, and `network` sets the reachability that the platform layer reports.
 */
#include <cmath>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Driver.h"
#include "engine/Engine.h"
#include "engine/core/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GUI.h"
#include "engine/ui/RtlShaper.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace tollvane::cli {

using namespace engine;

namespace {

// A text on one line in double quotes: quotes, backslashes and line breaks escaped.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // The loop works on bytes. In UTF-8 no byte of a multi-byte character equals an ASCII one, so
    // Persian or Arabic text passes through unchanged.
    for (char c : s) {
        // The comma keeps both appends under the if: the backslash goes first, then the character
        // itself, so a"b comes out as "a\"b".
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

// A text as the game holds it (logical order), and for right-to-left text also
// the form a plain terminal shows right: joined letters in visual order.
std::string TextWithVisual(const std::string& s) {
    std::string out = Quoted(s);
    if (RtlShaper::NeedsShaping(s)) out += " visual " + Quoted(RtlShaper::Fix(s, true, false));
    return out;
}

// Joins the words from `from` up to but not including `to` with single spaces, which lets object
// names contain spaces. For the words Low, Beam, 3 and the range 0 to 2 the result is "Low Beam".
// An empty range, or one that starts past the end, gives an empty string.
std::string Join(const std::vector<std::string>& a, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < a.size(); ++i) s += (i == from ? "" : " ") + a[i];
    return s;
}

std::string RectText(const Rect& r) {
    return "(" + fmt::Float(r.x) + ", " + fmt::Float(r.y) + ", " + fmt::Float(r.width) + ", " + fmt::Float(r.height) +
           ")";
}

// This only settles that the word is a usable number. Whether a field or window with that number
// can be acted on is decided by GUIInput::Type and GUIInput::Drag, which get err to explain a
// refusal.
bool ParseIndex(const std::string& s, int& out) { return ParseInt(s, out, 0, 1000000); }
bool ParseNumber(const std::string& s, float& out) { return ParseFloat(s, out); }

// Fills err when it returns null, so a caller only has to return false.
GameObject* FindActive(const std::string& name, std::string& err) {
    GameObject* go = GameObject::Find(name);
    if (!go) err = "no active object named '" + name + "'";
    return go;
}

void ListInterface() {
    for (Button* b : FindObjectsOfType<Button>())
        std::cout << "button " << Quoted(b->name()) << " interactable=" << fmt::Bool(b->interactable) << "\n";
    for (Toggle* t : FindObjectsOfType<Toggle>())
        std::cout << "toggle " << Quoted(t->name()) << " isOn=" << fmt::Bool(t->isOn())
                  << " interactable=" << fmt::Bool(t->interactable) << "\n";
    for (Slider* s : FindObjectsOfType<Slider>())
        std::cout << "slider " << Quoted(s->name()) << " value=" << fmt::Float(s->value())
                  << " min=" << fmt::Float(s->minValue()) << " max=" << fmt::Float(s->maxValue())
                  << " interactable=" << fmt::Bool(s->interactable) << "\n";
    for (Text* t : FindObjectsOfType<Text>()) std::cout << "text " << Quoted(t->name()) << " " << TextWithVisual(t->text) << "\n";
    // Windows, labels and fields are read from the last GUI pass, not from scene objects. A change
    // made since that pass shows up only after another one, which is why `type` and `drag` step a
    // frame.
    const GUIPass& pass = GUIInput::LastPass();
    for (const auto& w : pass.windows)
        std::cout << "gui window " << w.id << " " << RectText(w.rect) << " " << Quoted(w.title)
                  << " draggable=" << fmt::Bool(w.draggable) << "\n";
    for (const auto& l : pass.labels) std::cout << "gui label " << RectText(l.rect) << " " << TextWithVisual(l.text) << "\n";
    // The printed position is the number that `type` expects, so the order of pass.fields must not
    // be changed here.
    for (std::size_t i = 0; i < pass.fields.size(); ++i)
        std::cout << "gui field " << i << " " << RectText(pass.fields[i].rect) << " " << Quoted(pass.fields[i].text)
                  << "\n";
    std::cout << std::flush;
}

}  // namespace

void AddUiCommands(Driver& d) {
    d.AddCommand("click", "click NAME          click the button (or flip the toggle) of the active object NAME",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.empty()) { err = "click takes an object name"; return false; }
                     // All the words form one name, so a name with spaces needs no quotes.
                     const std::string name = Join(a, 0, a.size());
                     GameObject* go = FindActive(name, err);
                     if (!go) return false;
                     // The button is tried before the toggle. An object that has both is treated
                     // as a button, and a button that refuses the click ends the command without
                     // trying the toggle.
                     if (Button* b = go->GetComponent<Button>()) {
                         if (!b->Click()) { err = "the button '" + name + "' is not interactable"; return false; }
                         return true;
                     }
                     if (Toggle* t = go->GetComponent<Toggle>()) {
                         if (!t->Click()) { err = "the toggle '" + name + "' is not interactable"; return false; }
                         return true;
                     }
                     err = "'" + name + "' has no button";
                     return false;
                 });
    // `press` and `release` are separate commands so that frames can pass between them. That is
    // what a held control needs, such as HornButton, whose trigger starts the horn on pointer down
    // and stops it on pointer up.
    d.AddCommand("press", "press NAME          put the pointer down on the active object NAME",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.empty()) { err = "press takes an object name"; return false; }
                     const std::string name = Join(a, 0, a.size());
                     GameObject* go = FindActive(name, err);
                     if (!go) return false;
                     PointerEventData e;
                     // Finding the object is not enough: if Down reports that nothing took the
                     // event, the command fails rather than appear to have worked.
                     if (!pointer::Down(go, e)) { err = "'" + name + "' does not answer a press"; return false; }
                     return true;
                 });
    d.AddCommand("release", "release NAME        lift the pointer from the active object NAME",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.empty()) { err = "release takes an object name"; return false; }
                     const std::string name = Join(a, 0, a.size());
                     GameObject* go = FindActive(name, err);
                     if (!go) return false;
                     // The release carries a new event object; nothing is kept from the earlier
                     // press, and no check is made that there was one.
                     PointerEventData e;
                     if (!pointer::Up(go, e)) { err = "'" + name + "' does not answer a release"; return false; }
                     return true;
                 });
    d.AddCommand("slide", "slide NAME VALUE    move the slider of the active object NAME to VALUE",
                 [](const std::vector<std::string>& a, std::string& err) {
                     float v = 0;
                     // The size test has to come first, because back() on an empty vector is
                     // undefined. The last word is always the value and the words before it are
                     // the name: "slide Fuel Amount 40" gives the name "Fuel Amount" and the value
                     // 40.
                     if (a.size() < 2 || !ParseNumber(a.back(), v)) {
                         err = "slide takes an object name and a number";
                         return false;
                     }
                     const std::string name = Join(a, 0, a.size() - 1);
                     GameObject* go = FindActive(name, err);
                     if (!go) return false;
                     Slider* s = go->GetComponent<Slider>();
                     if (!s) { err = "'" + name + "' has no slider"; return false; }
                     // SetValue is reached only for a slider that a player could move. A display
                     // such as FuelGauge, built with interactable set to false, is meant to be
                     // refused here.
                     if (!s->IsInteractable()) { err = "the slider '" + name + "' is not interactable"; return false; }
                     s->SetValue(v);
                     return true;
                 });
    d.AddCommand("ui", "ui                  list the active buttons, toggles, sliders, texts and the GUI",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (!a.empty()) { err = "ui takes no arguments"; return false; }
                     ListInterface();
                     return true;
                 });
    d.AddCommand("type", "type N TEXT         replace the text of GUI text field N (from 0) and step a frame",
                 [&d](const std::vector<std::string>& a, std::string& err) {
                     int n = 0;
                     if (a.empty() || !ParseIndex(a[0], n)) {
                         err = "type takes a field number and a text";
                         return false;
                     }
                     // The words after the number are joined into the text. With none, Join
                     // returns an empty string, so "type 0" asks for field 0 to be emptied.
                     if (!GUIInput::Type(n, Join(a, 1, a.size()), err)) return false;
                     // Reached only after the text was accepted; a refused command lets no game
                     // time pass.
                     d.Frames(1);
                     return true;
                 });
    d.AddCommand("drag", "drag N DX DY        drag GUI window N by DX, DY pixels and step a frame",
                 [&d](const std::vector<std::string>& a, std::string& err) {
                     int n = 0;
                     float dx = 0, dy = 0;
                     // The count must be exactly three. It is tested first, which keeps a[0] to
                     // a[2] in range.
                     if (a.size() != 3 || !ParseIndex(a[0], n) || !ParseNumber(a[1], dx) || !ParseNumber(a[2], dy)) {
                         err = "drag takes a window number and two distances";
                         return false;
                     }
                     if (!GUIInput::Drag(n, dx, dy, err)) return false;
                     d.Frames(1);
                     return true;
                 });
    d.AddCommand("network", "network MODE        set the device's internet reachability: none, carrier or lan",
                 [](const std::vector<std::string>& a, std::string& err) {
                     if (a.size() != 1) { err = "network takes none, carrier or lan"; return false; }
                     // The mode is compared exactly, including case. Any other word fails and
                     // leaves the reachability as it was.
                     if (a[0] == "none") Platform::SetInternetReachability(NetworkReachability::NotReachable);
                     else if (a[0] == "carrier")
                         Platform::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
                     else if (a[0] == "lan")
                         Platform::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
                     else { err = "network takes none, carrier or lan"; return false; }
                     return true;
                 });
}

}  // namespace tollvane::cli
