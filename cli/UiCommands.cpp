/*
 * Lets commands act on the interface as a player would and lists what there is to act on. The
 * object commands find an active object by name and then look for the component they need, while
 * type and drag address the GUI by the numbers that ui prints. A handler that cannot act fills err
 * and returns false. Type and drag step one frame after they succeed; no other handler here steps
 * one.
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
    // Goes byte by byte, yet UTF-8 text comes through whole: the bytes of its longer characters
    // are all 0x80 or above and match none of the cases. For example, a"b becomes "a\"b", with the
    // comma joining both appends under the one if.
    for (char c : s) {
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
    // The logical form comes first in either case, so it is the one to compare with the game's own
    // text; the visual form is extra.
    std::string out = Quoted(s);
    if (RtlShaper::NeedsShaping(s)) out += " visual " + Quoted(RtlShaper::Fix(s, true, false));
    return out;
}

std::string RectText(const Rect& r) {
    return "(" + fmt::Float(r.x) + ", " + fmt::Float(r.y) + ", " + fmt::Float(r.width) + ", " + fmt::Float(r.height) +
           ")";
}

// Fills err when nothing is found, so that callers only have to return false.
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
    // From here on the list comes from the record of the last GUI pass and not from live
    // components, so it shows the GUI as it stood in that pass.
    const GUIPass& pass = GUIInput::LastPass();
    for (const auto& w : pass.windows)
        std::cout << "gui window " << w.id << " " << RectText(w.rect) << " " << Quoted(w.title)
                  << " draggable=" << fmt::Bool(w.draggable) << "\n";
    for (const auto& l : pass.labels) std::cout << "gui label " << RectText(l.rect) << " " << TextWithVisual(l.text) << "\n";
    // The position in pass.fields is the number that type takes, so it has to be printed from the
    // same order; drag takes the window ids printed above.
    for (std::size_t i = 0; i < pass.fields.size(); ++i)
        std::cout << "gui field " << i << " " << RectText(pass.fields[i].rect) << " " << Quoted(pass.fields[i].text)
                  << "\n";
    std::cout << std::flush;
}

bool Click(const Args& a, std::string& err) {
    const std::string& name = a.text(0);
    GameObject* go = FindActive(name, err);
    if (!go) return false;
    // The button is tried first. On an object with both components the toggle is never reached,
    // even when the button refuses the click.
    if (Button* b = go->GetComponent<Button>()) {
        if (!b->Click()) {
            err = "the button '" + name + "' is not interactable";
            return false;
        }
        return true;
    }
    if (Toggle* t = go->GetComponent<Toggle>()) {
        if (!t->Click()) {
            err = "the toggle '" + name + "' is not interactable";
            return false;
        }
        return true;
    }
    err = "'" + name + "' has no button";
    return false;
}

// Puts the pointer down on (or lifts it from) the active object named by the arguments.
bool Point(const Args& a, std::string& err, GameObject* (*send)(GameObject*, PointerEventData&), const char* what) {
    // send is pointer::Down or pointer::Up, and what is the word for it in the error. Nothing
    // pairs the two: a release with no press before it is sent all the same.
    const std::string& name = a.text(0);
    GameObject* go = FindActive(name, err);
    if (!go) return false;
    PointerEventData e;
    // The object that send returns is only tested: null means that nothing took the event.
    if (!send(go, e)) {
        err = "'" + name + "' does not answer a " + what;
        return false;
    }
    return true;
}

bool Press(const Args& a, std::string& err) { return Point(a, err, pointer::Down, "press"); }
bool Release(const Args& a, std::string& err) { return Point(a, err, pointer::Up, "release"); }

bool Slide(const Args& a, std::string& err) {
    const std::string& name = a.text(0);
    GameObject* go = FindActive(name, err);
    if (!go) return false;
    Slider* s = go->GetComponent<Slider>();
    if (!s) {
        err = "'" + name + "' has no slider";
        return false;
    }
    // Tested before the value is touched, so a refused command leaves the slider where it was.
    if (!s->IsInteractable()) {
        err = "the slider '" + name + "' is not interactable";
        return false;
    }
    s->SetValue(a.single(1));
    return true;
}

bool Ui(const Args&, std::string&) {
    ListInterface();
    return true;
}

bool Network(const Args& a, std::string&) {
    const std::string& mode = a.text(0);
    // The pattern lets only none, carrier and lan through, so the last branch stands for lan. A
    // mode added to the pattern needs its own branch here, or it would act as lan.
    if (mode == "none") Platform::SetInternetReachability(NetworkReachability::NotReachable);
    else if (mode == "carrier") Platform::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    else Platform::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    return true;
}

// The GUI's field and window numbers.
constexpr long long kMaxIndex = 1000000;

}  // namespace

// type and drag are lambdas because they need the Driver to step a frame. They hold d by
// reference, so the Driver must outlive the commands returned.
std::vector<Command> UiCommands(Driver& d) {
    auto type = [&d](const Args& a, std::string& err) {
        // The slot limits the number to kMaxIndex, 1000000, which fits an int, so the cast loses
        // nothing. Whether such a field exists is left to Type, and a refusal returns before the
        // frame step, so it costs no game time.
        if (!GUIInput::Type(static_cast<int>(a.whole(0)), a.text(1), err)) return false;
        d.Frames(1);
        return true;
    };
    auto drag = [&d](const Args& a, std::string& err) {
        // Follows the same order as type: the window is moved first, and the frame runs only if
        // that worked.
        if (!GUIInput::Drag(static_cast<int>(a.whole(0)), a.single(1), a.single(2), err)) return false;
        d.Frames(1);
        return true;
    };
    // Shared by the three commands that take just a name, so they accept and refuse the same
    // arguments.
    const Pattern name{{Slot::Text(1)}, "an object name"};
    return {
        {"click", name, "NAME", "click the button (or flip the toggle) of the active object NAME", Click},
        {"press", name, "NAME", "put the pointer down on the active object NAME", Press},
        {"release", name, "NAME", "lift the pointer from the active object NAME", Release},
        {"slide", {{Slot::Text(1), Slot::Float()}, "an object name and a number"}, "NAME VALUE",
         "move the slider of the active object NAME to VALUE", Slide},
        {"ui", {}, "", "list the active buttons, toggles, sliders, texts and the GUI", Ui},
        {"type", {{Slot::Whole(0, kMaxIndex), Slot::Text(0)}, "a field number and a text"}, "N TEXT",
         "replace the text of GUI text field N (from 0) and step a frame", type},
        {"drag", {{Slot::Whole(0, kMaxIndex), Slot::Float(), Slot::Float()}, "a window number and two distances"},
         "N DX DY", "drag GUI window N by DX, DY pixels and step a frame", drag},
        {"network", {{Slot::OneOf({"none", "carrier", "lan"})}, "none, carrier or lan"}, "MODE",
         "set the device's internet reachability: none, carrier or lan", Network},
    };
}

}  // namespace tollvane::cli
