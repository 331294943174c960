// `tollvane host`: the hosting road of the multiplayer scene's host button, run
// headless. The socket bridge's component runs its passes in paced frames; the
// server is started (one try per frame, bounded), the accept thread hands every
// connection to the relay, and SIGINT or SIGTERM stop hosting cleanly.

#include <iostream>
#include <string>
#include <vector>

#include "cli/Numbers.h"
#include "cli/Options.h"
#include "cli/Program.h"
#include "cli/Signals.h"
#include "engine/Engine.h"
#include "engine/android/SocketPlugin.h"
#include "engine/core/FramePacer.h"
#include "game/net/Class1.h"
#include "game/net/Hosting.h"
#include "game/net/UserM.h"

namespace tollvane::cli {

namespace {

const char* kHostUsage =
    "usage: tollvane host [--bind ADDR] [--port N] [--fps N]\n"
    "\n"
    "Hosts multiplayer rooms: runs the relay that the host button runs, headless,\n"
    "until SIGINT or SIGTERM. Prints 'listening on ADDR:PORT' on standard output\n"
    "once it listens; every log line goes to standard error. Exit status: 0 after\n"
    "a signal; 1 when the address cannot be listened on; 2 for bad arguments.\n"
    "\n"
    "  --bind ADDR   numeric address to listen on (default 0.0.0.0, every interface)\n"
    "  --port N      port, 0 to 65535; 0 picks a free one (default 7777)\n"
    "  --fps N       frames per second of the host's loop, 1 to 1000 (default 200);\n"
    "                the relay's socket calls run once per frame\n";

// Runs frames until every relay connection has ended or the time is up.
void DrainRelay(engine::FramePacer& pacer) {
    const auto end = engine::Platform::Now() + std::chrono::seconds(5);
    while (varnel::UserM::live() > 0 && engine::Platform::Now() < end)
        engine::World::Get().Frame(pacer.WaitForNextFrame());
}

}  // namespace

int HostMain(const std::vector<std::string>& args) {
    std::string bind = "0.0.0.0";
    int port = 7777;
    int fps = varnel::Hosting::kDefaultFps;
    const std::vector<Option> options{
        {"--bind",
         [&](const std::string& v, std::string& error) {
             if (!engine::SocketAddress::Parse(v, 0, error)) {
                 error = "--bind: " + error;
                 return false;
             }
             bind = v;
             return true;
         }},
        {"--port",
         [&](const std::string& v, std::string& error) {
             if (ParseInt(v, port, 0, 65535)) return true;
             error = "--port takes a whole number from 0 to 65535";
             return false;
         }},
        FpsOption(fps),
    };
    std::string error;
    switch (ReadOptions(args, 1, options, "tollvane host --help", error)) {
        case OptionsRead::Help:
            std::cout << kHostUsage;
            return 0;
        case OptionsRead::Refused:
            std::cerr << "tollvane: " << error << "\n";
            return 2;
        case OptionsRead::Ok:
            break;
    }
    InstallQuitSignals();

    using namespace engine;
    World::Get();
    GameObject::Create("SocketBridge")->AddComponent<ClassLibrary1::Class1>();
    FramePacer pacer(fps);
    varnel::Hosting hosting;
    int status = 0;

    Console::WriteLine(varnel::Hosting::kStartLine);
    for (;;) {
        World::Get().Frame(pacer.WaitForNextFrame());
        if (QuitSignal() != 0) break;
        const auto r = hosting.TryStart(bind, port);
        if (r == varnel::Hosting::Start::Listening) break;
        if (r == varnel::Hosting::Start::GaveUp) {
            std::cerr << "tollvane: cannot listen on " << bind << ":" << port << ": " << hosting.error() << "\n";
            status = 1;
            break;
        }
    }
    if (status == 0 && QuitSignal() == 0) {
        const auto at = android::SocketPlugin::Current()->listening();
        std::cout << "listening on " << (at ? at->ToString() : bind + ":" + std::to_string(port)) << std::endl;
        hosting.StartAccepting(varnel::Hosting::kTimeout, varnel::Hosting::kBuffer);
        while (QuitSignal() == 0) {
            World::Get().Frame(pacer.WaitForNextFrame());
            if (!hosting.hosted()) {
                std::cerr << "tollvane: hosting stopped: the server no longer accepts connections\n";
                status = 1;
                break;
            }
        }
    }
    // Stop hosting: the server and the accept thread, then every relay connection.
    hosting.Stop();
    varnel::UserM::CloseAll();
    DrainRelay(pacer);
    // The bridge stops (waiting calls are released, sockets closed) before the
    // world goes: freeing the world runs no component's OnDestroy.
    ClassLibrary1::Class1::Shutdown();
    World::Reset();
    if (!varnel::GameManager::Task<>::WaitAll(std::chrono::seconds(5)))
        std::cerr << "tollvane: some relay connections did not end in time\n";
    return status;
}

}  // namespace tollvane::cli
