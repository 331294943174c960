#include "engine/prefs/PlayerPrefs.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/Platform.h"
#include "engine/core/World.h"

namespace engine {

namespace {

// One snapshot on its way to the disk.
struct Job {
    // The folder travels with its text, so a snapshot still goes where it was meant to go if the
    // store is pointed at another folder meanwhile.
    std::filesystem::path dir;
    std::string text;
    std::uint64_t seq = 0;
};

// The values (guarded by `mu`) and the writer's hand-over (guarded by `wmu`).
// The writer holds `wmu` only to take a job and to report it, never during the disk work.
struct Store {
    std::mutex mu;
    PlayerPrefs::Snapshot values;
    PlayerPrefs::Snapshot memorySaved;  // a memory-only store's last snapshot
    std::optional<std::filesystem::path> dir;
    std::uint64_t saves = 0;

    std::mutex wmu;
    std::condition_variable wake, done;
    std::optional<Job> pending;      // the newest snapshot not yet taken by the writer
    bool released = false;           // `pending` may be taken (the frame ended, or a flush)
    // `pending && !released`, written under `wmu` with them: the frame's end,
    // which releases a waiting snapshot, looks at it first and takes the lock
    // only when one waits (most frames save nothing).
    std::atomic<bool> awaitingRelease{false};
    std::uint64_t requested = 0;     // seq of the newest snapshot
    std::uint64_t completed = 0;     // seq of the newest snapshot written or failed (older ones were merged into it)
    std::uint64_t inFlight = 0;      // seq being written, 0 when none
    bool lastOk = true;
    std::string writtenText;         // what the last successful write put on disk
    std::uint64_t writes = 0, failed = 0;
    bool stop = false;
    Thread* writer = nullptr;        // started with the first snapshot for a folder

    ~Store() {
        {
            std::lock_guard l(wmu);
            released = true;  // what is still pending is written before the process ends
            awaitingRelease.store(false, std::memory_order_relaxed);
            stop = true;
        }
        wake.notify_all();
        delete writer;  // joins
    }
};
// Built on first use, which the language makes safe between threads, so the order in which static
// objects start does not matter.
Store& S() {
    static Store s;
    return s;
}

// A forked child has no writer thread: it starts its own when it saves.
void AtForkPrepare() { S().wmu.lock(); }
// The fork is made with `wmu` held, so the child copies the hand-over fields in a consistent state
// and not halfway through an update by the writer. Parent and child then each release their own
// copy of the lock.
void AtForkParent() { S().wmu.unlock(); }
void AtForkChild() {
    Store& s = S();
    s.wmu.unlock();
    s.writer = nullptr;  // the parent's thread does not exist here; its handle is left alone
    // The write under way belongs to the parent's thread and will never be reported in the child.
    // Counting it as completed keeps a flush from waiting for it: with requested 4 and inFlight 4,
    // completed becomes 4 and the flush returns at once.
    if (s.inFlight) {
        s.completed = s.inFlight;
        s.inFlight = 0;
    }
}

// ---- the file's text ----

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t run = 0;  // start of the bytes copied as they are
    auto flush = [&](std::size_t i) { out.append(s.data() + run, i - run); };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // Well-formed UTF-8 is kept; a malformed byte becomes U+FFFD, as JSON needs.
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (len && c <= 0xF4 && i + len <= s.size()) {
                // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths
                // 2, 3 and 4. For the bytes C3 A9 it gives 3, and the loop makes (3 << 6) | 0x29 =
                // 0xE9.
                std::uint32_t cp = c & (0x3F >> (len - 1));
                bool ok = true;
                for (std::size_t k = 1; k < len && ok; ++k) {
                    const auto cc = static_cast<unsigned char>(s[i + k]);
                    ok = (cc & 0xC0) == 0x80;
                    cp = (cp << 6) | (cc & 0x3F);
                }
                // A code point below the minimum for its length is an overlong form, such as E0 80
                // 80 for zero. Those, surrogates and values past 0x10FFFF are treated as
                // malformed.
                const std::uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
                if (ok && cp >= minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                    i += len;
                    continue;
                }
            }
            flush(i);
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so scanning resumes right behind it and a valid character
            // there survives. ED A0 80, an encoded surrogate, therefore becomes three replacement
            // characters.
            run = ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        run = ++i;
    }
    flush(s.size());
    out += '"';
}

// JSON has no NaN or infinity, so these are written as quoted words that Decode turns back into
// the same values.
void AppendFloat(std::string& out, float f) {
    if (std::isnan(f)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(f)) {
        out += f > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
    }
    // The shortest text that reads back as the same double, and so as the same float.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(f));
    const std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
    out += t;
    // to_chars writes 5.0 as "5"; the suffix makes it "5.0". Text with an exponent is left alone,
    // since adding ".0" after it would not be valid JSON.
    if (t.find_first_of(".e") == std::string_view::npos) out += ".0";  // reads as a number with a fraction
}

// ---- the disk ----

bool WriteAll(int fd, const std::string& data) {
    // write may accept only part of the data, so the loop continues from `off`. A signal that
    // interrupts it before any byte is written is retried; on other errors errno is left for the
    // caller's message.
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

// The process id keeps two processes that share a folder from writing the same temporary file, and
// lets Open tell whether the process that left one still runs.
std::string TempName() { return std::string(PlayerPrefs::kFileName) + ".tmp-" + std::to_string(::getpid()); }

// The whole atomic save; `err` says which step failed.
bool AtomicWrite(const std::filesystem::path& dir, const std::string& data, std::string& err) {
    std::error_code ec;
    // Its error is not examined here: if the folder could not be made, opening the temporary file
    // fails next and reports the reason.
    std::filesystem::create_directories(dir, ec);
    const auto target = dir / PlayerPrefs::kFileName;
    const auto tmp = dir / TempName();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = std::string("cannot create the temporary file: ") + std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, data);
    if (!ok) err = std::string("write failed: ") + std::strerror(errno);
    // The data must be on disk before the rename. Otherwise a power loss could leave the final
    // name pointing at an empty or partial file, with the old contents gone.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = std::string("fsync failed: ") + std::strerror(errno);
    }
    // A close that fails can mean data that never reached the disk.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = std::string("close failed: ") + std::strerror(errno);
    }
    // Both names are in the same folder and so normally on one file system, where rename swaps the
    // file in one step: a reader finds the old file or the new one. After a failure up to here the
    // old file is untouched.
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = std::string("rename failed: ") + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is reported as a failed save even though the new file already stands under
    // its final name, because the rename might not outlast a crash.
    if (dfd < 0 || ::fsync(dfd) != 0) {
        err = std::string("the folder could not be synced: ") + std::strerror(errno);
        if (dfd >= 0) ::close(dfd);
        return false;
    }
    ::close(dfd);
    return true;
}

// The store's file as read from the disk.
struct StoreFile {
    enum class Outcome { Missing, Unreadable, TooLarge, Read } outcome = Outcome::Missing;
    std::string text;  // Read: every byte of the file
    std::string why;   // Unreadable: what failed
};

StoreFile ReadStoreFile(const std::filesystem::path& file) {
    using Outcome = StoreFile::Outcome;
    StoreFile r;
    // Non-blocking, so that a FIFO in the file's place is refused instead of waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return r;
        r.outcome = Outcome::Unreadable;
        r.why = std::strerror(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.outcome = Outcome::Unreadable;
        r.why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.outcome = Outcome::Unreadable;
        r.why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > PlayerPrefs::kMaxFileBytes) {
        r.outcome = Outcome::TooLarge;  // nothing is read or parsed
    } else {
        // Read to the end, not to the size reported: some files report none.
        r.outcome = Outcome::Read;
        r.text.reserve(static_cast<std::size_t>(st.st_size));
        char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.outcome = Outcome::Unreadable;
                r.why = std::strerror(errno);
                r.text.clear();
                break;
            }
            if (n == 0) break;
            r.text.append(buf, static_cast<std::size_t>(n));
            if (r.text.size() > PlayerPrefs::kMaxFileBytes) {
                r.outcome = Outcome::TooLarge;
                r.text.clear();
                break;
            }
        }
    }
    ::close(fd);
    return r;
}

void WriterLoop() {
    Store& s = S();
    std::unique_lock l(s.wmu);
    for (;;) {
        s.wake.wait(l, [&] { return (s.pending && s.released) || (s.stop && !s.pending); });
        if (!s.pending) return;  // stopping with nothing left
        Job job = std::move(*s.pending);
        s.pending.reset();
        s.released = false;
        s.awaitingRelease.store(false, std::memory_order_relaxed);
        s.inFlight = job.seq;
        l.unlock();
        std::string err;
        const bool ok = AtomicWrite(job.dir, job.text, err);
        if (!ok) Debug::LogError("PlayerPrefs: could not save to " + (job.dir / PlayerPrefs::kFileName).string() + ": " + err);
        l.lock();
        s.inFlight = 0;
        s.completed = job.seq;
        s.lastOk = ok;
        if (ok) {
            ++s.writes;
            s.writtenText = std::move(job.text);
        } else {
            ++s.failed;
        }
        s.done.notify_all();
    }
}

// The store's part in the world: the pending snapshot is handed over at the
// end of every frame; a pause and a quit save, and return only once the save
// is on disk (or failed).
class WorldHooks : public WorldModule {
public:
    void OnEndFrame() override {
        Store& s = S();
        if (!s.awaitingRelease.load(std::memory_order_acquire)) return;
        {
            std::lock_guard l(s.wmu);
            if (!s.pending || s.released) return;
            s.released = true;
            s.awaitingRelease.store(false, std::memory_order_relaxed);
        }
        s.wake.notify_all();
    }
    void OnApplicationPause(bool paused) override {
        if (!paused) return;
        PlayerPrefs::Save();
        PlayerPrefs::Flush();
    }
    void OnApplicationQuit() override {
        PlayerPrefs::Save();
        PlayerPrefs::Flush();
    }
};

// The hooks join the world when a store is opened, on disk or in memory, on
// the main thread: a first save from another thread must not be the one to add them.
void EnsureWorldHooks() {
    static bool added = [] {
        static WorldHooks module;
        World::Get().AddModule(&module);
        return true;
    }();
    (void)added;
}

// A store on disk has a writer thread, which a forked child does not inherit.
void EnsureForkHandlers() {
    static bool added = [] {
        pthread_atfork(AtForkPrepare, AtForkParent, AtForkChild);
        return true;
    }();
    (void)added;
}

// Waits for the writer to finish what it is writing now (wmu held by `l`).
void WaitInFlight(std::unique_lock<std::mutex>& l) {
    // The wait lets go of `wmu`, without which the writer could not report. It looks only at the
    // write under way, not at a snapshot still pending.
    S().done.wait(l, [] { return S().inFlight == 0; });
}

}  // namespace

// Each value is wrapped in an object naming its type, so an int 1, a float 1.0 and a string "1"
// stay distinct when read back.
std::string PlayerPrefs::Encode(const Snapshot& values) {
    // Written straight into one string (no document tree): the frame that saves pays only this.
    std::string out;
    out.reserve(64 + values.size() * 48);
    out += "{\n\t\"entries\": {";
    bool first = true;
    for (const auto& [k, v] : values) {
        out += first ? "\n\t\t" : ",\n\t\t";
        first = false;
        AppendJsonString(out, k);
        if (auto* i = std::get_if<int>(&v)) {
            out += ": {\"int\": ";
            // The longest int, -2147483648, takes 11 characters.
            char buf[16];
            out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, *i).ptr - buf));
        } else if (auto* f = std::get_if<float>(&v)) {
            out += ": {\"float\": ";
            AppendFloat(out, *f);
        } else {
            out += ": {\"string\": ";
            AppendJsonString(out, std::get<std::string>(v));
        }
        out += '}';
    }
    // With no entries the braces close on the same line, as {}; otherwise the closing brace gets
    // its own line.
    out += first ? "},\n" : "\n\t},\n";
    out += "\t\"format\": \"tollvane-preferences\",\n\t\"version\": 1\n}\n";
    return out;
}

// A document that is not valid JSON or not a preference store throws, and the caller gets nothing.
// A single bad entry is left out while the others are kept, and is described in `problems` unless
// that is null.
PlayerPrefs::Snapshot PlayerPrefs::Decode(const std::string& text, std::vector<std::string>* problems) {
    using nlohmann::json;
    const json doc = json::parse(text);
    if (!doc.is_object() || doc.value("format", "") != "tollvane-preferences" || !doc.contains("entries") ||
        !doc["entries"].is_object())
        throw std::runtime_error("not a preference store");
    Snapshot out;
    for (const auto& [k, e] : doc["entries"].items()) {
        std::string why;
        if (!e.is_object() || e.size() != 1) {
            why = "it is not one typed value";
        } else if (e.contains("int")) {
            const json& n = e["int"];
            // The parser stores non-negative whole numbers as unsigned, so these are compared as
            // unsigned; read as signed, a value of 2^63 or more would turn negative. 2147483647 is
            // accepted, 2147483648 is dropped, and 3.0 is not a whole number here.
            if (!n.is_number_integer()) why = "its int is not a whole number";
            else if (n.is_number_unsigned() ? n.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                                            : (n.get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                               n.get<std::int64_t>() > std::numeric_limits<int>::max()))
                why = "its int is outside the 32-bit range";
            else out[k] = static_cast<int>(n.get<std::int64_t>());
        } else if (e.contains("float")) {
            const json& n = e["float"];
            if (n.is_number()) {
                const double d = n.get<double>();
                // Checked before the cast because converting a double beyond the float range is
                // undefined; 1e39 is dropped. A whole number without a fraction is accepted as a
                // float.
                if (std::fabs(d) > std::numeric_limits<float>::max()) why = "its float is outside the float range";
                else out[k] = static_cast<float>(d);
            } else if (n.is_string() && n.get_ref<const std::string&>() == "NaN") {
                out[k] = std::numeric_limits<float>::quiet_NaN();
            } else if (n.is_string() && n.get_ref<const std::string&>() == "Infinity") {
                out[k] = std::numeric_limits<float>::infinity();
            } else if (n.is_string() && n.get_ref<const std::string&>() == "-Infinity") {
                out[k] = -std::numeric_limits<float>::infinity();
            } else {
                why = "its float is not a number";
            }
        } else if (e.contains("string")) {
            if (e["string"].is_string()) out[k] = e["string"].get<std::string>();
            else why = "its string is not a text";
        } else {
            why = "its type is unknown";
        }
        if (!why.empty() && problems) problems->push_back("'" + k + "' (" + why + ")");
    }
    return out;
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
    std::lock_guard l(S().mu);
    S().values[key] = value;
    ++changes_;  // under `mu`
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
    ++changes_;  // under `mu`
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
    ++changes_;  // under `mu`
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
    ++changes_;  // under `mu`
}
void PlayerPrefs::DeleteAll() {
    std::lock_guard l(S().mu);
    S().values.clear();
    ++changes_;  // under `mu`
}

bool PlayerPrefs::Save() {
    Store& s = S();
    Job job;
    {
        std::lock_guard l(s.mu);
        ++s.saves;
        if (!s.dir) {
            s.memorySaved = s.values;
            return true;
        }
        job.dir = *s.dir;
        job.text = Encode(s.values);
    }
    // Inside a frame the snapshot waits for the frame's end (a later save of the
    // same frame replaces it); outside any frame it goes to the writer at once.
    const bool inFrame = MainThread::IsCurrent() && World::Get().phase() != FramePhase::EndFrame;
    {
        std::lock_guard l(s.wmu);
        job.seq = ++s.requested;
        s.pending = std::move(job);
        if (!inFrame) s.released = true;
        s.awaitingRelease.store(!s.released, std::memory_order_release);
        if (!s.writer) s.writer = new Thread(Platform::StartThread("prefs-writer", WriterLoop));
    }
    if (!inFrame) s.wake.notify_all();
    return true;
}

bool PlayerPrefs::Flush() {
    Store& s = S();
    std::unique_lock l(s.wmu);
    const std::uint64_t target = s.requested;
    if (s.completed >= target) return s.lastOk;
    if (s.pending) s.released = true;
    s.awaitingRelease.store(false, std::memory_order_relaxed);
    s.wake.notify_all();
    s.done.wait(l, [&] { return s.completed >= target; });
    return s.lastOk;
}

bool PlayerPrefs::Open(const std::filesystem::path& dir, std::string* error) {
    EnsureWorldHooks();
    EnsureForkHandlers();
    Flush();
    const auto file = dir / kFileName;
    const StoreFile read = ReadStoreFile(file);
    if (read.outcome == StoreFile::Outcome::Unreadable) {
        const std::string why =
            "cannot read the saved preferences in " + file.string() + ": " + read.why + "; the file is left as it is";
        if (error) *error = why;
        else Debug::LogError("PlayerPrefs: " + why);
        return false;
    }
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
    Snapshot loaded;
    if (read.outcome != StoreFile::Outcome::Missing) {
        try {
            if (read.outcome == StoreFile::Outcome::TooLarge)
                throw std::runtime_error("it is larger than " + std::to_string(kMaxFileBytes) + " bytes");
            std::vector<std::string> problems;
            loaded = Decode(read.text, &problems);
            for (const auto& p : problems)
                Debug::LogWarning("PlayerPrefs: dropped the saved entry " + p + " of " + file.string());
        } catch (const std::exception& e) {
            // Read, and not a preferences file: kept aside for whoever wants to look.
            const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            // Never overwrite an earlier file that was moved aside.
            auto aside = dir / (std::string(kFileName) + ".corrupt-" + std::to_string(stamp));
            for (int n = 1; std::filesystem::exists(aside, ec); ++n)
                aside = dir / (std::string(kFileName) + ".corrupt-" + std::to_string(stamp) + "-" + std::to_string(n));
            std::filesystem::rename(file, aside, ec);
            if (ec)
                Debug::LogError("PlayerPrefs: " + file.string() + " is not a preferences file (" + e.what() +
                                ") and could not be moved aside (" + ec.message() + "); starting with empty preferences");
            else
                Debug::LogError("PlayerPrefs: " + file.string() + " is not a preferences file (" + e.what() +
                                "); moved aside to " + aside.string() + ", starting with empty preferences");
            loaded.clear();
        }
    }
    {
        std::lock_guard l(S().wmu);
        S().failed = 0;
        S().lastOk = true;
        S().writtenText = Encode(loaded);
    }
    std::lock_guard l(S().mu);
    S().dir = dir;
    S().values = std::move(loaded);
    ++changes_;  // under `mu`
    S().memorySaved.clear();
    return true;
}

void PlayerPrefs::UseMemoryOnly() {
    EnsureWorldHooks();
    Flush();
    {
        std::unique_lock l(S().wmu);
        WaitInFlight(l);
        S().failed = 0;
        S().writes = 0;
        S().lastOk = true;
        S().writtenText.clear();
    }
    std::lock_guard l(S().mu);
    S().dir.reset();
    S().values.clear();
    ++changes_;  // under `mu`
    S().memorySaved.clear();
    S().saves = 0;
}

// A variable that is set but empty counts as unset. The folder is only named here; it is created
// by the first write to it.
std::filesystem::path PlayerPrefs::DefaultProfileDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "tollvane";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/tollvane";
    return std::filesystem::current_path() / "tollvane-profile";
}

// Empty for a memory-only store. A path may be returned before the file exists.
std::optional<std::filesystem::path> PlayerPrefs::filePath() {
    std::lock_guard l(S().mu);
    if (!S().dir) return std::nullopt;
    return *S().dir / kFileName;
}

PlayerPrefs::Snapshot PlayerPrefs::LastSaved() {
    {
        std::lock_guard l(S().mu);
        if (!S().dir) return S().memorySaved;
    }
    // Brings `writtenText` up to date. If the latest write failed, the result is the older
    // snapshot that did reach the disk.
    Flush();
    std::string text;
    {
        std::lock_guard l(S().wmu);
        text = S().writtenText;
    }
    // Empty text means nothing has been written or loaded, and Decode would throw on it.
    return text.empty() ? Snapshot{} : Decode(text);
}
PlayerPrefs::Snapshot PlayerPrefs::Current() {
    std::lock_guard l(S().mu);
    return S().values;
}
// Counts calls to Save, while WriteCount counts successful disk writes: three saves in one frame
// add 3 here and normally 1 there.
std::uint64_t PlayerPrefs::SaveCount() {
    std::lock_guard l(S().mu);
    return S().saves;
}
std::uint64_t PlayerPrefs::WriteCount() {
    std::lock_guard l(S().wmu);
    return S().writes;
}
// Counts failed writes since the store was last opened or made memory-only. Saves merged into a
// failed one are not counted separately.
std::uint64_t PlayerPrefs::FailedSaves() {
    std::lock_guard l(S().wmu);
    return S().failed;
}

}  // namespace engine
