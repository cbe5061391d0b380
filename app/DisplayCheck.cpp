/*
 * Decides from three environment values, walking the platform list from the left until one name
 * can open; a variable set to "" counts as unset.
 */
#include "app/DisplayCheck.h"

#include <string_view>

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// One platform name of QT_QPA_PLATFORM, without its ":options".
bool PlatformCanOpen(std::string_view name, bool x11, bool wayland) {
    // Without a ":" find gives npos, and substr keeps the whole name.
    name = name.substr(0, name.find(':'));
    if (name == "xcb") {
        return x11;
    }
    // The prefix also takes in variants such as "wayland-egl".
    if (name.starts_with("wayland")) {
        return wayland;
    }
    return !name.empty();
}

} // namespace

bool WindowCanOpen(const char* display, const char* waylandDisplay, const char* platform) {
    const bool x11 = IsSet(display);
    const bool wayland = IsSet(waylandDisplay);
    if (!IsSet(platform)) {
        return x11 || wayland;
    }
    // "wayland;xcb": Qt tries each in turn.
    std::string_view names(platform);
    while (true) {
        const auto end = names.find(';');
        if (PlatformCanOpen(names.substr(0, end), x11, wayland)) {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        // At most this empties the view: "xcb;" leaves "", which PlatformCanOpen refuses, and the
        // next round ends the loop.
        names.remove_prefix(end + 1);
    }
}
