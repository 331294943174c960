#pragma once
// The layout of a replicated object's record, shared by its writer
// (varnel::LocalOBJ) and its reader (the frame receiver of varnel::localhost).
//
//   basegobj (int32) | flags (byte) | position (Vector3, bit 1) | rotation
//   (Quaternion, bit 2) | scale (Vector3, bit 3) | velocity and angular
//   velocity (2 x Vector3, bit 4) | truck block (bit 5)
//
// Truck block: 10 accessory slots | body colour code (u64) | glass colour code
// (u64) | one wheel pose per fitted wheel (Vector3 + Quaternion) | light words.
// Both ends pack the lights 31 to a word (bit 31 always 0); the record carries
// no wheel-pose count: the reader expects one pose per wheel mount of its copy,
// which is made from the same template as the sender.

#include <cstddef>
#include <cstdint>

#include "game/net/AccessorySlots.h"
#include "game/net/ObjBin.h"

namespace varnel::record {

enum Flag : std::uint8_t {
    Alive = 1,
    Position = 2,
    Rotation = 4,
    Scale = 8,
    Velocities = 16,
    Truck = 32,
};

inline constexpr std::size_t kHeaderSize = 5;  // basegobj and the flag byte
inline constexpr std::size_t kFlagsAt = 4;
inline constexpr std::size_t kColourCodeSize = 8;
// Within the truck block: the body's and the glass's colour codes after the slots.
inline constexpr std::size_t kBodyColourAt = kAccessorySlotCount;                    // 10
inline constexpr std::size_t kGlassColourAt = kBodyColourAt + kColourCodeSize;       // 18
inline constexpr std::size_t kTruckFixedSize = kGlassColourAt + kColourCodeSize;     // 26
inline constexpr std::size_t kWheelPoseSize = ObjBin::Vector3::size + ObjBin::Quaternion::size;  // 20
inline constexpr std::size_t kLightsPerWord = 31;
inline constexpr std::size_t kLightWordSize = 4;
// Rotations of the pose part are scaled by this so their codes stay inside the float2 range.
inline constexpr float kRotationScale = 0.999f;
// Velocities travel divided by this.
inline constexpr float kVelocityDivisor = 3.0f;

// Light words for `lights` lights: one at least, then one more per 31.
constexpr std::size_t LightWordCount(std::size_t lights) {
    return lights == 0 ? 1 : (lights + kLightsPerWord - 1) / kLightsPerWord;
}

// Bytes of the pose part that the flags announce (header excluded).
constexpr std::size_t PoseBytes(std::uint8_t flags) {
    std::size_t n = 0;
    if (flags & Position) n += ObjBin::Vector3::size;
    if (flags & Rotation) n += ObjBin::Quaternion::size;
    if (flags & Scale) n += ObjBin::Vector3::size;
    if (flags & Velocities) n += 2 * ObjBin::Vector3::size;
    return n;
}

// Bytes of the truck block of a truck with `wheels` wheel poses and `lights` lights.
constexpr std::size_t TruckBlockSize(std::size_t wheels, std::size_t lights) {
    return kTruckFixedSize + wheels * kWheelPoseSize + LightWordCount(lights) * kLightWordSize;
}

}  // namespace varnel::record
