/*
 * Builds the text of each per-trailer preference key from one shared prefix, so that writers,
 * readers and the deletion list agree on the spelling.
 */
#include "game/cargo/CargoKeys.h"

namespace cargokeys {

namespace {

std::string Field(int id, const char* field) { return Prefix(id) + field; }

}  // namespace

std::string Prefix(int id) { return "Cargo_" + std::to_string(id) + "_"; }

std::string Active(int id) { return Field(id, "Active"); }
std::string Attached(int id) { return Field(id, "Attached"); }
std::string Delivered(int id) { return Field(id, "Delivered"); }
std::string HasLocalPose(int id) { return Field(id, "HasLocalPose"); }

std::string Pos(int id) { return Field(id, "Pos"); }
std::string Rot(int id) { return Field(id, "Rot"); }
std::string LocalPos(int id) { return Field(id, "LocalPos"); }
std::string LocalRot(int id) { return Field(id, "LocalRot"); }

// Yields 15 keys: two flags, four vector stems times three axes, then the pose flag. For id 7 the
// third is Cargo_7_PosX.
std::vector<std::string> RecordKeys(int id) {
    std::vector<std::string> keys = {Active(id), Attached(id)};
    for (const std::string& stem : {Pos(id), Rot(id), LocalPos(id), LocalRot(id)})
        for (const char* axis : {"X", "Y", "Z"}) keys.push_back(stem + axis);
    keys.push_back(HasLocalPose(id));
    return keys;
}

}  // namespace cargokeys
