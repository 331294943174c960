#pragma once
// The room client session of the multiplayer library. Its task runner is
// `GameManager::Task<T>` (and `Task<>` over an action), which the relay uses
// as well.

#include "game/net/Task.h"

namespace varnel {

class GameManager {
public:
    template <class T = bool>
    using Task = tasks::Task<T>;
};

}  // namespace varnel
