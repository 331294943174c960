#pragma once
// The preference store: typed values under string keys, kept in memory and
// written to the profile folder by a writer thread, so that no frame waits for
// the disk.
//
// A save takes a snapshot of the store on the calling frame. The writer writes
// it atomically: a temporary file in the same folder, written, fsynced and
// closed, renamed over the old file, and the folder fsynced; a process killed
// at any moment leaves the old file or the new one, never a broken one. Saves
// asked for within one frame become one write (the frame's last snapshot,
// handed to the writer at the end of the frame); a save outside any frame is
// handed over at once. Once a store is opened (Open, UseMemoryOnly), the
// application's pause and quit save it and wait until the save is on disk.
//
// Loading keeps what can be kept: a file that was read and is not a preferences
// file at all (not JSON, another document, larger than kMaxFileBytes) is moved
// aside and reported as an error, and the store starts empty; a single entry of
// the wrong type or out of range is dropped alone, with a warning naming its key.
// A file that cannot be opened or read (permission denied, an I/O error, not a
// regular file) is another matter: it may hold the player's progress, so it is
// left as it is and the store is not opened on it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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
    // Counts every change of the values (a set, a deletion, a load): a reader
    // that remembers it knows whether what it read is still current.
    static std::uint64_t Changes() { return changes_.load(std::memory_order_acquire); }
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Takes a snapshot of the whole store for the writer and returns at once
    // (true). A write that fails is logged as an error and counted in
    // FailedSaves(); Flush() tells whether the last one reached the disk.
    static bool Save();
    // Hands the last snapshot to the writer and waits until it is on disk (or
    // failed); false when the last write failed. Pause and quit call it.
    static bool Flush();

    // Uses `dir` as the profile folder and loads its store (after the writes
    // still pending for the previous folder are done). When the folder's file
    // is there but cannot be opened or read, nothing changes (the store keeps
    // its folder and values, and the file is not touched) and Open returns
    // false with the reason in `error` (logged as an error when `error` is null).
    static bool Open(const std::filesystem::path& dir, std::string* error = nullptr);
    // Forgets the folder and every value: a memory-only store (tests). What was
    // saved for the folder is written first.
    static void UseMemoryOnly();
    static std::filesystem::path DefaultProfileDir();
    static std::optional<std::filesystem::path> filePath();

    // Test view: the values as last saved (for a store on disk, as last written
    // there: it waits for the writer), the number of saves asked for, the number
    // of writes that reached the disk, and the number of writes that failed
    // since the store was opened.
    static Snapshot LastSaved();
    static Snapshot Current();
    static std::uint64_t SaveCount();
    static std::uint64_t WriteCount();
    static std::uint64_t FailedSaves();

    // The file's text for a snapshot, and the snapshot back from a text (the
    // entries that could be read; `problems` gets one line per dropped entry).
    // Throws when the text is not a preferences file at all.
    static std::string Encode(const Snapshot& values);
    static Snapshot Decode(const std::string& text, std::vector<std::string>* problems = nullptr);

    static constexpr const char* kFileName = "prefs.json";
    // A larger file is not read (moved aside as not a preferences file).
    static constexpr std::uintmax_t kMaxFileBytes = 8u << 20;

private:
    // Every change of the values, counted under the store's lock (read by
    // Changes() without it).
    static inline std::atomic<std::uint64_t> changes_{0};
};

// An int preference as the store holds it, read from the store again only
// after its values have changed: for keys asked every frame, where a read is
// a lock and a search of the store.
class PrefIntReader {
public:
    PrefIntReader(std::string key, int defaultValue) : key_(std::move(key)), default_(defaultValue) {}
    int Get() {
        const std::uint64_t changes = PlayerPrefs::Changes();  // before the read: a change during it is seen next time
        if (changes != seen_) {
            value_ = PlayerPrefs::GetInt(key_, default_);
            seen_ = changes;
        }
        return value_;
    }

private:
    std::string key_;
    int default_;
    std::uint64_t seen_ = UINT64_MAX;  // no count yet: the first call reads
    int value_ = 0;
};

}  // namespace engine
