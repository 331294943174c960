/*
 * Gives each object its ID from one atomic counter starting at 1, and zeroes its shared token on
 * destruction.
 */
#include "engine/core/Object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::int64_t> g_nextId{1};
}

Object::Object() : Object(std::string()) {}
Object::Object(std::string name)
    : id_(g_nextId.fetch_add(1, std::memory_order_relaxed)), name_(std::move(name)), alive_(std::make_shared<AliveMask>(kAliveMask)) {}
Object::~Object() { *alive_ = 0; }

}  // namespace engine
