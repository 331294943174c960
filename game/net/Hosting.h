#pragma once
// The hosting road of a device: the socket plugin's server and the accept loop
// that hands every accepted connection to the relay.

namespace varnel {

struct Hosting {
    // Frames per second of the hosting program's main loop (`tollvane host`):
    // the bridge's queued calls wait for the passes of the next frame.
    static constexpr int kDefaultFps = 200;
};

}  // namespace varnel
