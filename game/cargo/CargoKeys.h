#pragma once
// Every preference key of the delivery mission and of the trailers' saved
// records. The per-trailer keys are built here and only here: callers name
// the trailer by its cargoID and the field by its function, and never
// assemble key text themselves. A trailer's record is "Cargo_" + id + "_" +
// field; the pose fields are vectors, stored by PlayerPrefs::SetVector3 as
// the stem + "X", "Y" and "Z".

#include <string>
#include <vector>

namespace cargokeys {

// The mission's global keys.
inline constexpr const char* kCargoActive = "CargoActive";             // 1 while a mission runs
inline constexpr const char* kCurrentCargoId = "Cargo_CurrentCargoId";  // cargoID of the mission trailer

// "Cargo_" + id + "_": the prefix of every key of trailer `id`'s record.
std::string Prefix(int id);

// Integer flags (1 = set).
std::string Active(int id);        // the trailer is shown
std::string Attached(int id);      // it is hitched to the player's truck
std::string Delivered(int id);     // it was delivered and stays hidden
std::string HasLocalPose(int id);  // LocalPos and LocalRot hold its pose relative to the truck

// Vector stems.
std::string Pos(int id);       // world position
std::string Rot(int id);       // world rotation, Euler angles in degrees
std::string LocalPos(int id);  // position in the frame of the truck that hitched it
std::string LocalRot(int id);  // rotation in that frame, Euler angles in degrees

// Every key of the record that a delivery or a cancel forgets, in deletion
// order; "Delivered" is kept apart.
std::vector<std::string> RecordKeys(int id);

}  // namespace cargokeys
