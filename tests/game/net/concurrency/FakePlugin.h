#pragma once
// A stand-in socket plugin for the bridge's tests: records every call (method
// and arguments) and answers from settings the test changes as it goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/android/AndroidJavaClass.h"
#include "game/net/Class1.h"

namespace testing_support {

class FakePlugin {
public:
    using SByteArray = engine::android::SByteArray;
    using JValue = engine::android::JValue;
    using JArgs = engine::android::JArgs;

    struct Call {
        std::string method;
        JArgs args;
        std::thread::id thread;
    };

    FakePlugin() {
        engine::android::JavaClassDef d;
        d.fields["host"] = std::string();
        d.fields["port"] = std::int32_t{0};
        for (const char* m : {"Initf", "Disposef", "connect", "accept", "getcc", "getc", "sett", "setbuf", "Send",
                              "waits", "Resive", "waitr", "Close"}) {
            std::string name = m;
            d.methods[name] = [this, name](const JArgs& a) { return Answer(name, a); };
        }
        engine::android::JavaClassRegistry::Register(ClassLibrary1::Class1::kPluginClass, std::move(d));
        ClassLibrary1::Class1::ResetStatics();
    }
    ~FakePlugin() {
        ClassLibrary1::Class1::ResetStatics();
        engine::android::JavaClassRegistry::Unregister(ClassLibrary1::Class1::kPluginClass);
    }

    // Answers by method; a method without one answers none (or false, or the next id).
    void Set(const std::string& method, std::function<JValue(const JArgs&)> answer) {
        std::lock_guard lock(mu_);
        answers_.push_back({method, std::move(answer)});
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }
    std::vector<Call> calls(const std::string& method) const {
        std::vector<Call> out;
        for (auto& c : calls())
            if (c.method == method) out.push_back(c);
        return out;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (auto& c : calls()) out.push_back(c.method);
        return out;
    }
    void clear() {
        std::lock_guard lock(mu_);
        calls_.clear();
    }

private:
    JValue Answer(const std::string& method, const JArgs& a) {
        std::function<JValue(const JArgs&)> fn;
        {
            std::lock_guard lock(mu_);
            calls_.push_back({method, a, std::this_thread::get_id()});
            for (auto it = answers_.rbegin(); it != answers_.rend(); ++it)
                if (it->first == method) {
                    fn = it->second;
                    break;
                }
        }
        if (fn) return fn(a);
        if (method == "connect" || method == "accept") return nextId_++;
        if (method == "getcc" || method == "getc" || method == "waits" || method == "Initf") return false;
        return {};
    }

    mutable std::mutex mu_;
    std::vector<Call> calls_;
    std::vector<std::pair<std::string, std::function<JValue(const JArgs&)>>> answers_;
    std::atomic<std::int32_t> nextId_{1};
};

// Runs `work` on a thread of its own while this (the bridge's) thread runs
// passes, until the work has ended or `limit` has passed. True when it ended.
template <class F>
bool PumpWhile(F work, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < end) {
        ClassLibrary1::Class1::Updat();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!done) ClassLibrary1::Class1::Shutdown();  // wakes the worker so the thread can be joined
    t.join();
    return done;
}

// Runs each of `works` on a thread of its own while this thread runs passes;
// true when all ended within `limit`.
inline bool PumpAll(std::vector<std::function<void()>> works,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> threads;
    for (auto& w : works)
        threads.emplace_back([&done, w] {
            w();
            ++done;
        });
    const auto end = std::chrono::steady_clock::now() + limit;
    while (done < works.size() && std::chrono::steady_clock::now() < end) {
        ClassLibrary1::Class1::Updat();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const bool all = done == works.size();
    if (!all) ClassLibrary1::Class1::Shutdown();
    for (auto& t : threads) t.join();
    return all;
}

// Waits (real time, bounded) until `cond` holds.
template <class F>
bool WaitFor(F cond, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace testing_support
