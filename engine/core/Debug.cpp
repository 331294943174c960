/*
 * Sends log and console lines to standard error and to each live LogCapture. g_mu guards the
 * capture list and keeps echoed lines from interleaving, while each capture's own mutex guards its
 * entries. Writers take g_mu first and the capture's mutex second, so code holding a capture's
 * mutex must not log. The echo flags affect standard error alone; captures receive lines either
 * way.
 */
#include "engine/core/Debug.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

namespace {
// Atomic because SetEcho changes the flags without taking g_mu.
std::atomic<bool> g_logEcho{true};
std::atomic<bool> g_consoleEcho{true};
std::mutex g_mu;
std::vector<LogCapture*> g_captures;  // every live capture gets every line

const char* Prefix(LogType t) {
    switch (t) {
        case LogType::Warning: return "warning: ";
        case LogType::Error: return "error: ";
        case LogType::Exception: return "exception: ";
        default: return "";
    }
}
}  // namespace

void Debug::Log(std::string_view m, const Object* c) { Write(LogType::Log, m, c); }
void Debug::LogWarning(std::string_view m, const Object* c) { Write(LogType::Warning, m, c); }
void Debug::LogError(std::string_view m, const Object* c) { Write(LogType::Error, m, c); }
void Debug::LogException(const std::exception& e, const Object* c) { Write(LogType::Exception, e.what(), c); }
void Debug::SetEcho(bool on) { g_logEcho = on; }

void Debug::Write(LogType type, std::string_view message, const Object* context) {
    // A component is named by its game object (its own Object name is empty).
    std::string ctx;
    // A component not yet attached has no game object to ask, so it falls through to its own name.
    if (auto* c = dynamic_cast<const Component*>(context); c && c->gameObject()) ctx = c->name();
    else if (context) ctx = context->name();
    std::lock_guard lock(g_mu);
    if (g_logEcho) {
        std::string line = Prefix(type);
        line.append(message);
        // Plain log lines omit the context: a warning "low" about Lamp prints "warning: low
        // [Lamp]", a plain log just "low".
        if (!ctx.empty() && type != LogType::Log) line += " [" + ctx + "]";
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // Captures get the bare message, without prefix or suffix. Holding g_mu here keeps a capture
    // from being destroyed during the loop.
    for (LogCapture* c : g_captures) c->add({type, std::string(message), ctx});
}

void Console::WriteLine(std::string_view line) {
    std::lock_guard lock(g_mu);
    if (g_consoleEcho) {
        std::string text(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    for (LogCapture* c : g_captures) c->add({LogType::Console, std::string(line), {}});
}
void Console::SetEcho(bool on) { g_consoleEcho = on; }

LogCapture::LogCapture() {
    std::lock_guard lock(g_mu);
    g_captures.push_back(this);
}
LogCapture::~LogCapture() {
    // Waits for a write in progress; once unregistered, no writer can reach this capture.
    std::lock_guard lock(g_mu);
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}
void LogCapture::add(LogEntry e) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(e));
}
std::vector<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(mu_);
    // Returns a copy, so the caller can walk it while other threads keep logging.
    return entries_;
}
std::vector<std::string> LogCapture::messages(LogType type) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (auto& e : entries_)
        if (e.type == type) out.push_back(e.message);
    return out;
}
std::vector<std::string> LogCapture::all() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (auto& e : entries_) out.push_back(e.message);
    return out;
}
// Takes no lock itself, since count() locks the same non-recursive mutex.
bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }
std::size_t LogCapture::count(std::string_view text) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (auto& e : entries_)
        if (e.message.find(text) != std::string::npos) ++n;
    return n;
}
void LogCapture::clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
}

}  // namespace engine
