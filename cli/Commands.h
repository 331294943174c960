#pragma once
// Command sets of the `tollvane` driver, one file each.

#include <string>
#include <vector>
class Rovan_CarControllerV3;

namespace tollvane::cli {

class Driver;

// click NAME, ui, type N TEXT, drag ...: the interface.
void AddUiCommands(Driver& d);
// drive THROTTLE BRAKE STEER, drive off, truck, look: the player's truck.
void AddDriveCommands(Driver& d);
// status: coins, truck, hitched trailer and mission in one place.
void AddStatusCommands(Driver& d);
// net, net wait: the multiplayer session and the remote copies.
void AddNetCommands(Driver& d);
// garage, fitted: the garage's shown truck and mode; the player truck's accessories and colours.
void AddGarageCommands(Driver& d);
// world: the cameras, the minimap and the pick-up job of the driving scene.
void AddWorldCommands(Driver& d);

// `tollvane host ...`: hosts multiplayer rooms headless (args[0] is "host").
int HostMain(const std::vector<std::string>& args);
// fuel LITRES, lamps: the cab's equipment.
void AddCabCommands(Driver& d);
// The `truck` listing's lines on fuel, cruise, horn, gearbox and lights.
void PrintTruckEquipment(const Rovan_CarControllerV3& car);
// shot [FILE]: a picture of the screen.
void AddShotCommands(Driver& d);
// The advertising network of a run: answers on a thread of its own, as scripted by `mode`
// ("ok" when empty). With `answerEachFrame` (scripted runs, whose frames take no
// real time) every frame first waits for the answers on their way, so that a script
// sees the same game every time. False with `error` for an unknown mode.
bool ConfigureAds(const std::string& mode, bool answerEachFrame, std::string& error);

}  // namespace tollvane::cli
