#include "engine/android/SocketPlugin.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "engine/core/Debug.h"
#include "engine/core/Platform.h"

namespace engine::android {

namespace {

using TimePoint = Clock::time_point;

JavaException IoError(const std::string& what) { return JavaException("java.io.IOException: " + what); }

// Positions count from 0, and a missing argument gets the same error as one of the wrong type.
std::int32_t IntArg(const JArgs& a, std::size_t i, const char* method) {
    if (i >= a.size() || !std::holds_alternative<std::int32_t>(a[i]))
        throw JavaException(std::string("java.lang.IllegalArgumentException: ") + method + " expects an int at " +
                            std::to_string(i));
    return std::get<std::int32_t>(a[i]);
}
std::string TextArg(const JArgs& a, std::size_t i, const char* method) {
    if (i >= a.size() || !std::holds_alternative<std::string>(a[i]))
        throw JavaException(std::string("java.lang.IllegalArgumentException: ") + method + " expects a String at " +
                            std::to_string(i));
    return std::get<std::string>(a[i]);
}

std::mutex g_currentMu;
// Holds the plugin weakly; it is the registered method table that keeps it alive. The slot itself
// is never destroyed, so it can still be used while the program exits.
std::weak_ptr<SocketPlugin>& CurrentSlot() {
    static auto* w = new std::weak_ptr<SocketPlugin>();
    return *w;
}

}  // namespace

struct SocketPlugin::Sock {
    enum class State { Connecting, Accepting, Connected, Failed };
    State state = State::Connecting;
    std::unique_ptr<StreamConnection> conn;
    TimePoint deadline{};  // of a connect
    std::string error;     // why it failed
    // The send in progress: bytes on the wire form, and how many have gone.
    std::vector<std::uint8_t> out;
    std::size_t outPos = 0;
    // The read in progress: how many bytes were asked for, and what came.
    bool reading = false;
    std::size_t want = 0;
    std::vector<std::uint8_t> in;
    // Time-out of reads and sends in progress ("sett"); 0: none.
    std::int64_t timeoutMs = 0;
    TimePoint lastProgress{};
    // When the first byte of the read in progress came (none yet: firstByte false).
    bool firstByte = false;
    TimePoint firstByteAt{};
};

SocketPlugin::SocketPlugin(std::shared_ptr<SocketService> service, Settings settings)
    : service_(std::move(service)), settings_(settings) {}

SocketPlugin::~SocketPlugin() = default;

std::shared_ptr<SocketPlugin> SocketPlugin::Install(std::shared_ptr<SocketService> service, Settings settings) {
    auto p = std::make_shared<SocketPlugin>(std::move(service), settings);
    {
        // The slot is filled before Definition runs, because Definition takes its owning pointer
        // from there. The lock is released in between, as Definition takes it again.
        std::lock_guard lock(g_currentMu);
        CurrentSlot() = p;
    }
    JavaClassRegistry::Register(kClassName, p->Definition());
    return p;
}

std::shared_ptr<SocketPlugin> SocketPlugin::Current() {
    // Comes before the lock, since building the plugin locks g_currentMu as well.
    AndroidJavaClass cls(kClassName);  // registers the built-in plugin when missing
    std::lock_guard lock(g_currentMu);
    return CurrentSlot().lock();
}

JavaClassDef SocketPlugin::Definition() {
    // The table holds the plugin alive for as long as the class stays registered.
    std::shared_ptr<SocketPlugin> self;
    {
        std::lock_guard lock(g_currentMu);
        self = CurrentSlot().lock();
    }
    // This pointer refers to this plugin without owning it, so whoever uses such a table must keep
    // the plugin alive.
    if (self.get() != this) self = std::shared_ptr<SocketPlugin>(self, this);  // not the current one: borrowed
    JavaClassDef d;
    // The first values also fix the types: a later write of a text to port is refused.
    d.fields["host"] = std::string();
    d.fields["port"] = std::int32_t{0};
    auto& m = d.methods;
    m["Initf"] = [self](const JArgs& a) -> JValue { return self->Initf(TextArg(a, 0, "Initf"), IntArg(a, 1, "Initf")); };
    m["Disposef"] = [self](const JArgs&) -> JValue {
        self->Disposef();
        return {};
    };
    m["connect"] = [self](const JArgs& a) -> JValue {
        return self->connect(TextArg(a, 0, "connect"), IntArg(a, 1, "connect"));
    };
    m["accept"] = [self](const JArgs&) -> JValue { return self->accept(); };
    m["getcc"] = [self](const JArgs& a) -> JValue { return self->getcc(IntArg(a, 0, "getcc")); };
    m["getc"] = [self](const JArgs& a) -> JValue { return self->getc(IntArg(a, 0, "getc")); };
    m["sett"] = [self](const JArgs& a) -> JValue {
        self->sett(IntArg(a, 0, "sett"), IntArg(a, 1, "sett"));
        return {};
    };
    m["setbuf"] = [self](const JArgs& a) -> JValue {
        self->setbuf(IntArg(a, 0, "setbuf"), IntArg(a, 1, "setbuf"));
        return {};
    };
    m["Send"] = [self](const JArgs& a) -> JValue {
        // Checked by hand because there is no helper for arrays; the id is checked after it.
        if (a.size() < 2 || !std::holds_alternative<SByteArray>(a[1]))
            throw JavaException("java.lang.IllegalArgumentException: Send expects a byte[] at 1");
        self->Send(IntArg(a, 0, "Send"), std::get<SByteArray>(a[1]));
        return {};
    };
    m["waits"] = [self](const JArgs& a) -> JValue { return self->waits(IntArg(a, 0, "waits")); };
    m["Resive"] = [self](const JArgs& a) -> JValue {
        self->Resive(IntArg(a, 0, "Resive"), IntArg(a, 1, "Resive"));
        return {};
    };
    m["waitr"] = [self](const JArgs& a) -> JValue {
        auto r = self->waitr(IntArg(a, 0, "waitr"));
        // None stands for a null array and means "not yet", unlike the empty array that a finished
        // read of 0 bytes gives.
        if (!r) return {};
        return std::move(*r);
    };
    m["Close"] = [self](const JArgs& a) -> JValue {
        self->Close(IntArg(a, 0, "Close"));
        return {};
    };
    return d;
}

// Uses the service given at construction, else the current one, which is kept in held_ because a
// reference to it is returned. Initf and connect call this with mu_ held.
SocketService& SocketPlugin::Service() {
    if (service_) return *service_;
    held_ = SocketService::Current();
    return *held_;
}

// ---------------------------------------------------------------- server

bool SocketPlugin::Initf(const std::string& host, std::int32_t port) {
    std::lock_guard lock(mu_);
    std::string err;
    auto at = SocketAddress::Parse(host, port, err);
    if (!at) {
        lastError_ = err;
        return false;
    }
    // Compares the address that was asked for, not the one the listener reports, so repeating the
    // same call keeps the listener.
    if (listener_ && listenAsked_ && *listenAsked_ == *at) return true;  // already listening there
    if (listener_) listener_->Close();
    listener_.reset();
    listenAsked_.reset();
    auto l = Service().Listen(*at, err);
    if (!l) {
        lastError_ = err;
        return false;
    }
    listener_ = std::move(l);
    listenAsked_ = *at;
    return true;
}

// Sockets still waiting for a peer fail here, while connected ones carry on.
void SocketPlugin::Disposef() {
    std::lock_guard lock(mu_);
    if (listener_) listener_->Close();
    listener_.reset();
    listenAsked_.reset();
    for (auto& [id, s] : socks_)
        if (s->state == Sock::State::Accepting) Fail(*s, "the server stopped");
}

std::optional<SocketAddress> SocketPlugin::listening() const {
    std::lock_guard lock(mu_);
    if (!listener_) return std::nullopt;
    return listener_->LocalAddress();
}

std::string SocketPlugin::lastError() const {
    std::lock_guard lock(mu_);
    return lastError_;
}

std::size_t SocketPlugin::openSockets() const {
    std::lock_guard lock(mu_);
    return socks_.size();
}

// Removes the sockets as well, so their ids are unknown afterwards. nextId_ is not set back, so an
// old id cannot come to mean a new socket.
void SocketPlugin::CloseAll() {
    std::lock_guard lock(mu_);
    for (auto& [id, s] : socks_)
        if (s->conn) s->conn->Close();
    socks_.clear();
    if (listener_) listener_->Close();
    listener_.reset();
    listenAsked_.reset();
}

// ---------------------------------------------------------------- sockets

std::int32_t SocketPlugin::Add(std::unique_ptr<Sock> s) {
    // Ids only go up and are not reused. Stopping at the largest value keeps the increment below
    // from overflowing.
    if (nextId_ == std::numeric_limits<std::int32_t>::max()) throw IoError("no socket ids left");
    const std::int32_t id = nextId_++;
    socks_[id] = std::move(s);
    return id;
}

// The reference is good only while mu_ is held, since Close may erase the socket after that.
// getcc, getc and Close do their own lookup, because an unknown id is no error for them.
SocketPlugin::Sock& SocketPlugin::Find(std::int32_t id, const char* what) {
    auto it = socks_.find(id);
    if (it == socks_.end()) throw IoError(std::string(what) + ": no open socket with id " + std::to_string(id));
    return *it->second;
}

void SocketPlugin::Fail(Sock& s, const std::string& why) {
    // The first reason is kept; a later failure does not overwrite it.
    if (s.state == Sock::State::Failed) return;
    s.state = Sock::State::Failed;
    s.error = why;
    if (s.conn) s.conn->Close();
}

// A bad address or a refused start does not throw. The caller still gets an id, getcc and getc
// then answer false, and Send or Resive throws the stored error.
std::int32_t SocketPlugin::connect(const std::string& host, std::int32_t port) {
    std::lock_guard lock(mu_);
    auto s = std::make_unique<Sock>();
    std::string err;
    auto to = SocketAddress::Parse(host, port, err);
    if (to) s->conn = Service().Connect(*to, err);
    if (!s->conn) {
        Debug::LogError("socket plugin: cannot connect to '" + host + "':" + std::to_string(port) + ": " + err);
        s->state = Sock::State::Failed;
        s->error = err;
    } else {
        // Only getcc looks at this deadline.
        s->deadline = Platform::Now() + std::chrono::milliseconds(settings_.connectTimeoutMs);
    }
    return Add(std::move(s));
}

// Only reserves an id; the peer is taken from the listener in getcc. With several ids waiting, the
// one polled first gets the next peer.
std::int32_t SocketPlugin::accept() {
    std::lock_guard lock(mu_);
    auto s = std::make_unique<Sock>();
    s->state = Sock::State::Accepting;
    if (!listener_) {
        s->state = Sock::State::Failed;
        s->error = "no server is listening";
    }
    return Add(std::move(s));
}

// True means still in progress. False covers connected, failed and unknown ids alike, so a polling
// loop ends in each case and getc then tells whether it worked.
bool SocketPlugin::getcc(std::int32_t id) {
    std::lock_guard lock(mu_);
    auto it = socks_.find(id);
    if (it == socks_.end()) return false;
    Sock& s = *it->second;
    if (s.state == Sock::State::Connecting) {
        std::string err;
        switch (s.conn->PollConnect(err)) {
            case ConnectState::Connected:
                s.state = Sock::State::Connected;
                break;
            case ConnectState::Failed:
                Fail(s, err);
                break;
            case ConnectState::Pending:
                // Tested only while the connect is pending, so one that has completed counts even
                // when it is polled after the deadline.
                if (Platform::Now() >= s.deadline) Fail(s, "connect timed out");
                break;
        }
    } else if (s.state == Sock::State::Accepting) {
        if (!listener_) {
            Fail(s, "the server stopped");
        } else {
            std::string err;
            auto c = listener_->Accept(err);
            if (c) {
                s.conn = std::move(c);
                s.state = Sock::State::Connected;
            } else if (!err.empty()) {
                Fail(s, err);
            }
        }
    }
    return s.state == Sock::State::Connecting || s.state == Sock::State::Accepting;
}

bool SocketPlugin::getc(std::int32_t id) {
    std::lock_guard lock(mu_);
    auto it = socks_.find(id);
    if (it == socks_.end()) return false;
    // Pump touches the connection only for a send or read in progress, so without one this answers
    // from the last known state.
    Pump(*it->second);
    return it->second->state == Sock::State::Connected;
}

void SocketPlugin::sett(std::int32_t id, std::int32_t t) {
    std::lock_guard lock(mu_);
    // Zero and negative values both turn the time-out off.
    Find(id, "sett").timeoutMs = std::max<std::int32_t>(0, t);
}

void SocketPlugin::setbuf(std::int32_t id, std::int32_t t) {
    std::lock_guard lock(mu_);
    Sock& s = Find(id, "setbuf");
    // t is in units of 1024 bytes, so 8 sets 8192. The cast comes before the product because a
    // 32-bit one would overflow from t = 2097152 on. Zero and negative values are ignored.
    if (s.conn && t > 0) s.conn->SetBufferSize(static_cast<std::size_t>(t) * 1024);
}

void SocketPlugin::Send(std::int32_t id, const SByteArray& data) {
    std::lock_guard lock(mu_);
    Sock& s = Find(id, "Send");
    if (s.state == Sock::State::Failed) throw IoError(s.error);
    if (s.state != Sock::State::Connected) throw IoError("Send: socket " + std::to_string(id) + " is not connected");
    // Everything earlier has gone, so the buffer and the inactivity clock start afresh. Otherwise
    // the new bytes join the tail and the clock runs on, so adding data does not hide a stalled
    // send.
    if (s.outPos == s.out.size()) {
        s.out.clear();
        s.outPos = 0;
        s.lastProgress = Platform::Now();
    }
    s.out.reserve(s.out.size() + data.size());
    // Shifts signed script bytes to wire bytes: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
    // waitr undoes this, so the two have to change together.
    for (std::int8_t v : data) s.out.push_back(static_cast<std::uint8_t>(v + 128));
    Pump(s);
}

// True while bytes are left to send. A failure is thrown only if it left bytes unsent; after a
// complete send the answer is simply false.
bool SocketPlugin::waits(std::int32_t id) {
    std::lock_guard lock(mu_);
    Sock& s = Find(id, "waits");
    Pump(s);
    if (s.state == Sock::State::Failed && s.outPos < s.out.size()) throw IoError(s.error);
    return s.outPos < s.out.size();
}

void SocketPlugin::Resive(std::int32_t id, std::int32_t n) {
    std::lock_guard lock(mu_);
    Sock& s = Find(id, "Resive");
    if (n < 0 || static_cast<std::size_t>(n) > settings_.maxRead)
        throw IoError("Resive: a read of " + std::to_string(n) + " bytes is refused (limit " +
                      std::to_string(settings_.maxRead) + ")");
    if (s.state == Sock::State::Failed) throw IoError(s.error);
    if (s.state != Sock::State::Connected) throw IoError("Resive: socket " + std::to_string(id) + " is not connected");
    if (s.reading) throw IoError("Resive: a read is already in progress on socket " + std::to_string(id));
    s.reading = true;
    s.want = static_cast<std::size_t>(n);
    s.in.clear();
    // The buffer grows with what arrives, so a length a peer announced costs nothing until its bytes come.
    s.in.reserve(std::min<std::size_t>(s.want, 64 * 1024));
    s.lastProgress = Platform::Now();
    s.firstByte = false;
    Pump(s);
}

std::optional<SByteArray> SocketPlugin::waitr(std::int32_t id) {
    std::lock_guard lock(mu_);
    Sock& s = Find(id, "waitr");
    Pump(s);
    // A complete read is handed over before the state is looked at, so its bytes are not lost when
    // the connection fails afterwards. A read of 0 bytes is complete at once.
    if (s.reading && s.in.size() == s.want) {
        s.reading = false;
        SByteArray r(s.in.size());
        for (std::size_t i = 0; i < s.in.size(); ++i) r[i] = static_cast<std::int8_t>(s.in[i] - 128);
        s.in.clear();
        // Asks for the memory back, which can be as much as maxRead bytes for one read.
        s.in.shrink_to_fit();
        return r;
    }
    if (s.state == Sock::State::Failed) throw IoError(s.error);
    if (!s.reading) throw IoError("waitr: no read in progress on socket " + std::to_string(id));
    return std::nullopt;
}

// An unknown id is ignored, so closing twice does no harm. Bytes not yet sent are dropped.
void SocketPlugin::Close(std::int32_t id) {
    std::lock_guard lock(mu_);
    auto it = socks_.find(id);
    if (it == socks_.end()) return;
    if (it->second->conn) it->second->conn->Close();
    socks_.erase(it);
}

// Moves what can move now, and notices failures and time-outs.
void SocketPlugin::Pump(Sock& s) {
    if (s.state != Sock::State::Connected) return;
    const TimePoint now = Platform::Now();
    bool moved = false;
    while (s.outPos < s.out.size()) {
        IoResult r = s.conn->Write(std::span<const std::uint8_t>(s.out).subspan(s.outPos));
        if (r.status == IoStatus::Ok && r.bytes > 0) {
            s.outPos += r.bytes;
            moved = true;
            continue;
        }
        if (r.status == IoStatus::Error || r.status == IoStatus::Closed) {
            Fail(s, r.error);
            return;
        }
        break;
    }
    if (s.outPos == s.out.size() && !s.out.empty()) {
        s.out.clear();
        s.out.shrink_to_fit();
        s.outPos = 0;
    }
    std::array<std::uint8_t, 64 * 1024> chunk;
    while (s.reading && s.in.size() < s.want) {
        const std::size_t ask = std::min(chunk.size(), s.want - s.in.size());
        IoResult r = s.conn->Read(std::span<std::uint8_t>(chunk.data(), ask));
        if (r.status == IoStatus::Ok && r.bytes > 0) {
            s.in.insert(s.in.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(r.bytes));
            moved = true;
            if (!s.firstByte) {
                s.firstByte = true;
                s.firstByteAt = now;
            }
            continue;
        }
        if (r.status == IoStatus::Error || r.status == IoStatus::Closed) {
            Fail(s, r.error);
            return;
        }
        break;
    }
    if (moved) s.lastProgress = now;
    if (s.timeoutMs <= 0) return;
    const auto limit = std::chrono::milliseconds(s.timeoutMs);
    const bool readOpen = s.reading && s.in.size() < s.want;
    const bool busy = s.outPos < s.out.size() || readOpen;
    if (busy && now - s.lastProgress >= limit) {
        Fail(s, "no progress for " + std::to_string(s.timeoutMs) + " ms");
        return;
    }
    // A peer that trickles its bytes is dropped like a silent one: once a read has its
    // first byte, the rest must come within the time-out.
    if (readOpen && s.firstByte && now - s.firstByteAt >= limit)
        Fail(s, "a read was not complete " + std::to_string(s.timeoutMs) + " ms after its first byte");
}

void RegisterBuiltInClasses() {
    JavaClassRegistry::AddBuiltIn(SocketPlugin::kClassName, [] {
        auto p = std::make_shared<SocketPlugin>();
        {
            // As in Install, the slot is set before Definition so that the table gets an owning
            // pointer. That table then keeps the plugin alive when p goes out of scope.
            std::lock_guard lock(g_currentMu);
            CurrentSlot() = p;
        }
        return p->Definition();
    });
}

}  // namespace engine::android
