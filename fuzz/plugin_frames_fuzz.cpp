// Feeds arbitrary bytes, in arbitrary chunks, to the socket plugin's reads as a
// peer could send them, and reads length-prefixed messages the way the
// library does: "Resive" 4, "waitr", then "Resive" N, "waitr". Every message
// that comes out must be exactly the one a plain parse of the stream finds; a
// length outside the read limit must be refused before anything is read; the
// end of the stream must fail the read in progress, never hang or crash.
//
// Input: byte 0 gives the count k (0..15) of chunk-size bytes that follow;
// the rest is the stream, written in chunks of those sizes (1..256, cycling).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/android/SocketPlugin.h"
#include "engine/core/Debug.h"

namespace {

using namespace engine;
using namespace engine::android;

#define check(ok)                                                                            \
    do {                                                                                     \
        if (!(ok)) {                                                                         \
            std::fprintf(stderr, "fuzz_plugin_frames: check failed at line %d: %s\n", __LINE__, #ok); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

constexpr std::int32_t kLimit = 4096;

struct Expected {
    std::vector<std::vector<std::uint8_t>> messages;
    bool refused = false;  // the stream reaches a length outside 0..kLimit
};

Expected Parse(const std::uint8_t* p, std::size_t n) {
    Expected e;
    std::size_t at = 0;
    while (n - at >= 4) {
        const std::int32_t len = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[at]) |
                                                           static_cast<std::uint32_t>(p[at + 1]) << 8 |
                                                           static_cast<std::uint32_t>(p[at + 2]) << 16 |
                                                           static_cast<std::uint32_t>(p[at + 3]) << 24);
        at += 4;
        if (len < 0 || len > kLimit) {
            e.refused = true;
            return e;
        }
        if (n - at < static_cast<std::size_t>(len)) return e;
        e.messages.emplace_back(p + at, p + at + len);
        at += static_cast<std::size_t>(len);
    }
    return e;
}

}  // namespace

// The fuzzer's log: the plugin's error lines are expected here and go nowhere.
namespace engine {
void Debug::Log(std::string_view, const Object*) {}
void Debug::LogWarning(std::string_view, const Object*) {}
void Debug::LogError(std::string_view, const Object*) {}
void Debug::LogException(const std::exception&, const Object*) {}
void Debug::SetEcho(bool) {}
void Debug::Write(LogType, std::string_view, const Object*) {}
}  // namespace engine

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t k = data[0] % 16;
    if (size < 1 + k) return 0;
    std::vector<std::size_t> chunks;
    for (std::size_t i = 0; i < k; ++i) chunks.push_back(1 + data[1 + i]);
    if (chunks.empty()) chunks.push_back(4096);
    const std::uint8_t* stream = data + 1 + k;
    const std::size_t streamSize = size - 1 - k;
    const Expected expected = Parse(stream, streamSize);

    auto net = std::make_shared<MemorySocketService>(1 << 16);
    SocketPluginSettings settings;
    settings.maxRead = kLimit;
    SocketPlugin plugin(net, settings);
    check(plugin.Initf("127.0.0.1", 9));
    std::string err;
    auto peer = net->Connect(*SocketAddress::Parse("127.0.0.1", 9, err), err);
    const std::int32_t id = plugin.accept();
    check(!plugin.getcc(id) && plugin.getc(id));

    std::vector<std::vector<std::uint8_t>> got;
    bool refused = false, failed = false;
    bool inBody = false;
    std::int32_t pending = -1;  // bytes asked for by the read in progress
    std::size_t written = 0, c = 0;
    auto step = [&] {
        // Moves the reader as far as the bytes so far allow.
        for (;;) {
            if (pending < 0) {  // the first read: a length prefix
                plugin.Resive(id, 4);
                pending = 4;
            }
            std::optional<SByteArray> r;
            try {
                r = plugin.waitr(id);
            } catch (const JavaException&) {
                failed = true;
                return;
            }
            if (!r) return;
            check(r->size() == static_cast<std::size_t>(pending));
            std::vector<std::uint8_t> bytes(r->size());
            for (std::size_t i = 0; i < r->size(); ++i) bytes[i] = static_cast<std::uint8_t>((*r)[i] + 128);
            if (!inBody) {
                const std::int32_t len = static_cast<std::int32_t>(
                    static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                    static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
                try {
                    plugin.Resive(id, len);
                } catch (const JavaException&) {
                    check(len < 0 || len > kLimit);
                    refused = true;
                    return;
                }
                inBody = true;
                pending = len;
            } else {
                got.push_back(std::move(bytes));
                inBody = false;
                pending = 4;
                plugin.Resive(id, 4);
            }
        }
    };
    while (written < streamSize && !refused && !failed) {
        const std::size_t n = std::min(chunks[c++ % chunks.size()], streamSize - written);
        std::size_t off = 0;
        while (off < n) {
            IoResult w = peer->Write(std::span<const std::uint8_t>(stream + written + off, n - off));
            check(w.status == IoStatus::Ok);
            off += w.bytes;
        }
        written += n;
        step();
    }
    if (!refused && !failed) {
        peer->Close();
        step();
        check(failed);  // the end of the stream fails the read in progress
    }
    check(refused == expected.refused);
    check(got == expected.messages);
    plugin.CloseAll();
    return 0;
}
