#include "engine/prefs/PlayerPrefs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/Debug.h"

namespace engine {

namespace {
struct Store {
    std::mutex mu;
    PlayerPrefs::Snapshot values;
    PlayerPrefs::Snapshot lastSaved;
    std::uint64_t saves = 0;
    std::uint64_t failed = 0;
    std::optional<std::filesystem::path> dir;
};
Store& S() {
    static Store s;
    return s;
}

using nlohmann::json;

std::string Encode(const PlayerPrefs::Snapshot& values) {
    json entries = json::object();
    for (const auto& [k, v] : values) {
        if (auto* i = std::get_if<int>(&v)) entries[k] = {{"int", *i}};
        else if (auto* f = std::get_if<float>(&v)) {
            // JSON has no NaN or infinities; those are written as their names.
            if (std::isfinite(*f)) entries[k] = {{"float", static_cast<double>(*f)}};
            else entries[k] = {{"float", std::isnan(*f) ? "NaN" : (*f > 0 ? "Infinity" : "-Infinity")}};
        }
        else entries[k] = {{"string", std::get<std::string>(v)}};
    }
    json doc = {{"format", "tollvane-preferences"}, {"version", 1}, {"entries", entries}};
    return doc.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

// Throws on anything that is not a whole, well-formed store.
PlayerPrefs::Snapshot Decode(const std::string& text) {
    const json doc = json::parse(text);
    if (!doc.is_object() || doc.value("format", "") != "tollvane-preferences" || !doc.contains("entries") ||
        !doc["entries"].is_object())
        throw std::runtime_error("not a preference store");
    PlayerPrefs::Snapshot out;
    for (const auto& [k, e] : doc["entries"].items()) {
        if (!e.is_object() || e.size() != 1) throw std::runtime_error("bad entry " + k);
        if (e.contains("int") && e["int"].is_number_integer()) {
            const auto i = e["int"].get<std::int64_t>();
            if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                throw std::runtime_error("bad entry " + k);
            out[k] = static_cast<int>(i);
        } else if (e.contains("float") && e["float"].is_number()) {
            out[k] = static_cast<float>(e["float"].get<double>());
        } else if (e.contains("float") && e["float"].is_string()) {
            const auto& n = e["float"].get_ref<const std::string&>();
            if (n == "NaN") out[k] = std::numeric_limits<float>::quiet_NaN();
            else if (n == "Infinity") out[k] = std::numeric_limits<float>::infinity();
            else if (n == "-Infinity") out[k] = -std::numeric_limits<float>::infinity();
            else throw std::runtime_error("bad entry " + k);
        }
        else if (e.contains("string") && e["string"].is_string()) out[k] = e["string"].get<std::string>();
        else throw std::runtime_error("bad entry " + k);
    }
    return out;
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicWrite(const std::filesystem::path& dir, const std::string& data, std::string& err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto target = dir / PlayerPrefs::kFileName;
    const auto tmp = dir / (std::string(PlayerPrefs::kFileName) + ".tmp-" + std::to_string(::getpid()));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = std::strerror(errno);
        return false;
    }
    const bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    if (!ok) err = std::strerror(errno);
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        if (ok) err = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
}  // namespace

void PlayerPrefs::SetInt(const std::string& key, int value) {
    std::lock_guard l(S().mu);
    S().values[key] = value;
}
int PlayerPrefs::GetInt(const std::string& key, int d) {
    std::lock_guard l(S().mu);
    auto it = S().values.find(key);
    if (it == S().values.end()) return d;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return d;
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
    std::lock_guard l(S().mu);
    S().values[key] = value;
}
float PlayerPrefs::GetFloat(const std::string& key, float d) {
    std::lock_guard l(S().mu);
    auto it = S().values.find(key);
    if (it == S().values.end()) return d;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return d;
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    std::lock_guard l(S().mu);
    S().values[key] = value;
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& d) {
    std::lock_guard l(S().mu);
    auto it = S().values.find(key);
    if (it == S().values.end()) return d;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return d;
}
void PlayerPrefs::SetVector3(const std::string& prefix, const Vector3& v) {
    SetFloat(prefix + "X", v.x);
    SetFloat(prefix + "Y", v.y);
    SetFloat(prefix + "Z", v.z);
}
Vector3 PlayerPrefs::GetVector3(const std::string& prefix) {
    return {GetFloat(prefix + "X", 0.0f), GetFloat(prefix + "Y", 0.0f), GetFloat(prefix + "Z", 0.0f)};
}

bool PlayerPrefs::HasKey(const std::string& key) {
    std::lock_guard l(S().mu);
    return S().values.count(key) > 0;
}
void PlayerPrefs::DeleteKey(const std::string& key) {
    std::lock_guard l(S().mu);
    S().values.erase(key);
}
void PlayerPrefs::DeleteAll() {
    std::lock_guard l(S().mu);
    S().values.clear();
}

bool PlayerPrefs::Save() {
    Snapshot copy;
    std::optional<std::filesystem::path> dir;
    {
        std::lock_guard l(S().mu);
        copy = S().values;
        dir = S().dir;
    }
    if (dir) {
        std::string err;
        if (!AtomicWrite(*dir, Encode(copy), err)) {
            Debug::LogError("PlayerPrefs: could not save to " + (*dir / kFileName).string() + ": " + err);
            std::lock_guard l(S().mu);
            ++S().failed;
            return false;
        }
    }
    std::lock_guard l(S().mu);
    S().lastSaved = std::move(copy);
    ++S().saves;
    return true;
}

void PlayerPrefs::Open(const std::filesystem::path& dir) {
    Snapshot loaded;
    const auto file = dir / kFileName;
    std::error_code ec;
    // Temporary files of saves that never finished (the process was killed) are never read; drop them.
    const std::string tmpPrefix = std::string(kFileName) + ".tmp-";
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind(tmpPrefix, 0) == 0 && n.size() > tmpPrefix.size() &&
            n.find_first_not_of("0123456789", tmpPrefix.size()) == std::string::npos) {
            const int pid = std::atoi(n.c_str() + tmpPrefix.size());
            if (pid != ::getpid() && (pid <= 0 || ::kill(pid, 0) != 0)) std::filesystem::remove(it->path(), ec);
        }
    }
    ec.clear();
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        try {
            if (!in.good() && !in.eof()) throw std::runtime_error("read failed");
            loaded = Decode(ss.str());
        } catch (const std::exception& e) {
            const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            // Never overwrite an earlier file that was moved aside.
            auto aside = dir / (std::string(kFileName) + ".corrupt-" + std::to_string(stamp));
            for (int n = 1; std::filesystem::exists(aside, ec); ++n)
                aside = dir / (std::string(kFileName) + ".corrupt-" + std::to_string(stamp) + "-" + std::to_string(n));
            std::filesystem::rename(file, aside, ec);
            if (ec)
                Debug::LogError("PlayerPrefs: the saved preferences in " + file.string() + " could not be read (" +
                                e.what() + ") nor moved aside (" + ec.message() + "); starting with empty preferences");
            else
                Debug::LogError("PlayerPrefs: the saved preferences in " + file.string() + " could not be read (" +
                                e.what() + "); moved aside to " + aside.string() + ", starting with empty preferences");
            loaded.clear();
        }
    }
    std::lock_guard l(S().mu);
    S().dir = dir;
    S().failed = 0;
    S().values = loaded;
    S().lastSaved = std::move(loaded);
}

void PlayerPrefs::UseMemoryOnly() {
    std::lock_guard l(S().mu);
    S().dir.reset();
    S().values.clear();
    S().lastSaved.clear();
    S().saves = 0;
    S().failed = 0;
}

std::filesystem::path PlayerPrefs::DefaultProfileDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "tollvane";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/tollvane";
    return std::filesystem::current_path() / "tollvane-profile";
}

std::optional<std::filesystem::path> PlayerPrefs::filePath() {
    std::lock_guard l(S().mu);
    if (!S().dir) return std::nullopt;
    return *S().dir / kFileName;
}

PlayerPrefs::Snapshot PlayerPrefs::LastSaved() {
    std::lock_guard l(S().mu);
    return S().lastSaved;
}
PlayerPrefs::Snapshot PlayerPrefs::Current() {
    std::lock_guard l(S().mu);
    return S().values;
}
std::uint64_t PlayerPrefs::FailedSaves() {
    std::lock_guard l(S().mu);
    return S().failed;
}
std::uint64_t PlayerPrefs::SaveCount() {
    std::lock_guard l(S().mu);
    return S().saves;
}

}  // namespace engine
