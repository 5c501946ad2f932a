// The portal's Screenshot: the request's object path is known before the call
// (our unique name and a token of ours), so its Response is watched for from
// the portal's own connection before the call goes out and cannot be missed.
#include "platform/dbus/portal_screenshot.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/core/monotonic_clock.h"
#include "platform/dbus/dbus_connection.h"

namespace platform::dbus {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A request's path: the portal's documented form from the caller's unique name and the token.
std::string RequestPath(const std::string& uniqueName, const std::string& token) {
    std::string sender = uniqueName.substr(uniqueName.rfind(':', 0) == 0 ? 1 : 0);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Left to the portal so a dialog it may have opened goes with the request.
void CloseRequest(Bus& bus, const std::string& path) {
    std::vector<Value> reply;
    std::string ignored;
    bus.Call({kPortal, path, kRequest, "Close", {}}, reply, 200, ignored);
}

}  // namespace

std::string LocalFilePath(const std::string& uri) {
    std::string rest;
    if (uri.rfind("file:///", 0) == 0) rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0) rest = uri.substr(16);
    else return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') return {};
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        int high = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        int low = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return {};
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

bool PortalScreenshot(int timeoutMs, std::string& pngPath, std::string& error) {
    DWORD start = MonotonicMs();
    auto left = [&] { return std::max<int>(1, timeoutMs - static_cast<int>(MonotonicMs() - start)); };
    std::unique_ptr<Bus> bus = Bus::Open(Bus::Session, timeoutMs, error);
    if (!bus) return false;
    // Started by the bus where it is not running yet and the bus knows how; its unique name is whose signals count.
    std::vector<Value> started;
    std::string portal;
    bus->Call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
               {Value::String(kPortal), Value::Uint32(0)}},
              started, left(), error);
    if (!bus->NameOwner(kPortal, portal, left(), error)) {
        error = "no desktop portal on the session bus";
        return false;
    }
    std::string token = "quorls" + std::to_string(getpid());
    std::string expected = RequestPath(bus->UniqueName(), token);
    std::unique_ptr<SignalWatch> watch = bus->Watch({portal, expected, kRequest, "Response"}, error);
    if (!watch) return false;
    std::vector<Value> reply;
    if (!bus->Call({kPortal, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
                    {Value::String(""), Value::Options({{"handle_token", Value::String(token)},
                                                        {"interactive", Value::Bool(false)},
                                                        {"modal", Value::Bool(false)}})}},
                   reply, left(), error)) {
        error = "the desktop portal takes no screenshot: " + error;
        return false;
    }
    if (reply.empty() || reply[0].type != 'o') {
        error = "the desktop portal's Screenshot answered with no request";
        return false;
    }
    std::string handle = reply[0].text;
    // A portal older than the handle token names a request of its own: watched from now, it may come late.
    if (handle != expected) {
        watch = bus->Watch({portal, handle, kRequest, "Response"}, error);
        if (!watch) return false;
    }
    Signal response;
    if (!bus->Wait(*watch, response, left())) {
        CloseRequest(*bus, handle);
        error = "the desktop portal gave no screenshot in time";
        return false;
    }
    if (response.args.size() < 2 || response.args[0].type != 'u' || response.args[1].type != 'a') {
        error = "the desktop portal's screenshot answer is malformed";
        return false;
    }
    if (response.args[0].number != 0) {
        error = response.args[0].number == 1 ? "the desktop portal's screenshot was refused"
                                              : "the desktop portal could not take a screenshot";
        return false;
    }
    const Value* uri = response.args[1].Find("uri");
    if (uri == nullptr || uri->type != 's') {
        error = "the desktop portal's screenshot answer names no picture";
        return false;
    }
    pngPath = LocalFilePath(uri->text);
    if (pngPath.empty()) {
        error = "the desktop portal's screenshot is not a local file: " + uri->text;
        return false;
    }
    return true;
}

}  // namespace platform::dbus
