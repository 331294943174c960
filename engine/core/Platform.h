#pragma once
// Services of the device the game runs on, each behind a small interface with
// a default that tests and the program can replace.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// An IPv4 or IPv6 address.
struct IPAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first 4
    static IPAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    // The IPv4 form: itself for IPv4, the last four bytes of an IPv6 address.
    IPAddress MapToIPv4() const;
    // Dotted decimal for IPv4, the standard text form for IPv6.
    std::string ToString() const;
    friend bool operator==(const IPAddress&, const IPAddress&) = default;
};

// Opens an address (a web link) in the desktop's handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void Open(const std::string& url) = 0;
};

// The device's host name and name resolution.
class HostLookup {
public:
    virtual ~HostLookup() = default;
    virtual std::string HostName() = 0;
    // The addresses a name resolves to, in the order the resolver gives them; empty when it fails.
    virtual std::vector<IPAddress> Resolve(const std::string& host) = 0;
};

// The default opener: runs `xdg-open URL` directly (no shell), detached, when
// a desktop session (DISPLAY or WAYLAND_DISPLAY) and the opener on PATH exist;
// otherwise logs the address. Only addresses with a scheme ("https:", "mailto:"...)
// and without spaces or control characters are opened; others are refused with an error.
class DesktopUrlOpener : public UrlOpener {
public:
    void Open(const std::string& url) override;
    // Whether `url` is an address this opener hands on.
    static bool Acceptable(const std::string& url);
};

// The default lookup: gethostname and getaddrinfo.
class SystemHostLookup : public HostLookup {
public:
    std::string HostName() override;
    std::vector<IPAddress> Resolve(const std::string& host) override;
};

class Platform {
public:
    // Internet reachability: a setting of the program (local network by default).
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability r);

    static void OpenURL(const std::string& url);
    // Replaces the opener (none: back to the default).
    static void SetUrlOpener(std::shared_ptr<UrlOpener> opener);

    static std::string GetHostName();
    static std::vector<IPAddress> GetHostAddresses(const std::string& host);
    // Replaces the lookup (none: back to the default).
    static void SetHostLookup(std::shared_ptr<HostLookup> lookup);
};

}  // namespace engine
