/*
 * Starts the plugin's server, accepts connections on a separate thread and gives each one to a new
 * UserM. TryStart is called until it reports Listening, then StartAccepting launches the loop, and
 * Stop ends both. The main thread and the accept thread communicate only through the atomics in
 * Shared.
 */
#include "game/net/Hosting.h"

#include <chrono>
#include <thread>

#include "engine/android/SocketPlugin.h"
#include "engine/core/Debug.h"
#include "game/net/Class1.h"
#include "game/net/UserM.h"

namespace varnel {

using ClassLibrary1::Class1;

// Held by shared_ptr from both sides, so the accept thread's flags do not depend on the lifetime
// of the Hosting object.
struct Hosting::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> accepted{0};
};

Hosting::Hosting() : s_(std::make_shared<Shared>()) {}

Hosting::~Hosting() { Stop(); }

Hosting::Start Hosting::TryStart(const std::string& host, std::int32_t port) {
    if (Class1::create(host, port)) {
        host_ = host;
        port_ = port;
        tries_ = 0;
        error_.clear();
        return Start::Listening;
    }
    auto plugin = engine::android::SocketPlugin::Current();
    error_ = plugin ? plugin->lastError() : std::string("the socket plugin is missing");
    // Failures 1 to 49 return Retry and the 50th returns GaveUp; the count then restarts, so a
    // later call gets a full set of tries.
    if (++tries_ >= kStartTries) {
        tries_ = 0;
        return Start::GaveUp;
    }
    return Start::Retry;
}

void Hosting::StartAccepting(std::int32_t timeout, std::int32_t buffer) {
    if (hosted()) return;
    // A previous loop may have ended by itself; its thread is joined before the flags are reused.
    thread_.Join();
    s_->stop = false;
    // Set before the thread starts, so hosted() is true at once and Stop cannot mistake a thread
    // still starting for one that has ended.
    s_->running = true;
    thread_ = engine::Platform::StartThread("accept", [s = s_, timeout, buffer] {
        try {
            while (!s->stop) {
                auto socket = Class1::accept();
                if (s->stop || !socket->getc()) {  // the server stopped (or failed)
                    socket->Close();
                    break;
                }
                socket->sett(timeout);
                socket->setbuf(buffer);
                ++s->accepted;
                std::make_shared<UserM>()->run(socket);
            }
        } catch (const std::exception& e) {
            if (!s->stop) engine::Debug::LogError(std::string("hosting: the accept loop ended: ") + e.what());
        }
        s->running = false;
    });
}

bool Hosting::hosted() const { return s_->running.load(); }

std::uint64_t Hosting::accepted() const { return s_->accepted.load(); }

void Hosting::Stop() {
    if (!thread_.joinable()) return;
    // Set before the server is destroyed, so the accept loop takes the failing accept as a normal
    // stop and logs no error.
    s_->stop = true;
    try {
        Class1::destroy(host_, port_);
    } catch (...) {
        // The bridge has stopped already: its stop ended the accept thread's calls.
    }
    // The accept thread's last calls are queued: run the passes until it has ended.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s_->running && std::chrono::steady_clock::now() < end) {
        if (Class1::addThreadMerge()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else Class1::Updat();
        std::this_thread::yield();
    }
    if (s_->running) Class1::Shutdown();  // wakes it for certain
    thread_.Join();
}

}  // namespace varnel
