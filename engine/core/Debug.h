#pragma once
// Engine log and the console lines of the game's components, both on standard
// error (standard output belongs to the answers of the program's commands),
// each with a capture sink for tests.

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;

enum class LogType { Log, Warning, Error, Exception, Console };

struct LogEntry {
    LogType type;
    std::string message;
    std::string context;  // name of the context object, empty when none
};

class Debug {
public:
    static void Log(std::string_view message, const Object* context = nullptr);
    static void LogWarning(std::string_view message, const Object* context = nullptr);
    static void LogError(std::string_view message, const Object* context = nullptr);
    static void LogException(const std::exception& e, const Object* context = nullptr);

    // Whether log lines also go to standard error (on by default).
    static void SetEcho(bool on);
    static void Write(LogType type, std::string_view message, const Object* context);
};

// The console log of the game's components (standard error, unprefixed).
class Console {
public:
    static void WriteLine(std::string_view line);
    static void SetEcho(bool on);
};

// Collects every log and console line while alive; used by tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    std::vector<std::string> messages(LogType type) const;
    // Messages of every type, in order.
    std::vector<std::string> all() const;
    bool contains(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    void clear();

private:
    friend class Debug;
    friend class Console;
    void add(LogEntry e);
    mutable std::mutex mu_;
    std::vector<LogEntry> entries_;
};

}  // namespace engine
