#pragma once
// The command sets of the `tollvane` driver, one file each; each gives its
// table of commands for a driver.

#include <string>
#include <vector>

#include "cli/Command.h"

class Rovan_CarControllerV3;

namespace tollvane::cli {

class Driver;

// frames, wait, key, scene, pause, resume, quit, coins: the game's run.
std::vector<Command> GameCommands(Driver& d);
// click NAME, ui, type N TEXT, drag ...: the interface.
std::vector<Command> UiCommands(Driver& d);
// drive THROTTLE BRAKE STEER, drive off, engine, truck, look: the player's truck.
std::vector<Command> DriveCommands(Driver& d);
// status: coins, truck, hitched trailer and mission in one place.
std::vector<Command> StatusCommands(Driver& d);
// net, net wait: the multiplayer session and the remote copies.
std::vector<Command> NetCommands(Driver& d);
// garage, fitted: the garage's shown truck and mode; the player truck's accessories and colours.
std::vector<Command> GarageCommands(Driver& d);
// seed, world: the game's random choices; the cameras, the minimap and the pick-up job of the driving scene.
std::vector<Command> WorldCommands(Driver& d);
// fuel LITRES, lamps: the cab's equipment.
std::vector<Command> CabCommands(Driver& d);
// shot [FILE]: a picture of the screen.
std::vector<Command> ShotCommands(Driver& d);

// The `truck` listing's lines on fuel, cruise, horn, gearbox and lights.
void PrintTruckEquipment(const Rovan_CarControllerV3& car);
// The error line of a save of the preferences that failed: where it went.
std::string SaveFailure();
// The advertising network of a run: answers on a thread of its own, as scripted by `mode`
// ("ok" when empty). With `answerEachFrame` (scripted runs, whose frames take no
// real time) every frame first waits for the answers on their way, so that a script
// sees the same game every time. False with `error` for an unknown mode.
bool ConfigureAds(const std::string& mode, bool answerEachFrame, std::string& error);

}  // namespace tollvane::cli
