#pragma once
// The preference store: typed values under string keys, kept in memory and
// written to the profile folder atomically on Save.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "engine/math/Math.h"

namespace engine {

class PlayerPrefs {
public:
    using Value = std::variant<int, float, std::string>;
    using Snapshot = std::map<std::string, Value>;

    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    // A vector as three floats under prefix + "X", prefix + "Y", prefix + "Z" (absent ones read 0).
    static void SetVector3(const std::string& prefix, const Vector3& v);
    static Vector3 GetVector3(const std::string& prefix);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the whole store: a temporary file in the same folder, flushed,
    // renamed over the old one. Returns false (and logs) when it could not.
    static bool Save();

    // Uses `dir` as the profile folder and loads its store; a corrupt file is
    // moved aside, reported, and the store starts empty.
    static void Open(const std::filesystem::path& dir);
    // Forgets the folder and every value: a memory-only store (tests).
    static void UseMemoryOnly();
    static std::filesystem::path DefaultProfileDir();
    static std::optional<std::filesystem::path> filePath();

    // Test view: the values as last saved, and the number of saves.
    static Snapshot LastSaved();
    static Snapshot Current();
    static std::uint64_t SaveCount();
    // The number of saves that could not be written since the store was opened.
    static std::uint64_t FailedSaves();

    static constexpr const char* kFileName = "prefs.json";
};

}  // namespace engine
