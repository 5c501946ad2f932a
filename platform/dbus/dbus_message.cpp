// Plain values into and out of sd-bus messages, container by container.
#include "platform/dbus/dbus_message.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace platform::dbus {
namespace {

int AppendValue(sd_bus_message* m, const Value& v);

int AppendContainer(sd_bus_message* m, char type, const std::string& contents, const std::vector<Value>& items) {
    int r = sd_bus_message_open_container(m, type, contents.c_str());
    if (r < 0) return r;
    for (const Value& item : items)
        if ((r = AppendValue(m, item)) < 0) return r;
    return sd_bus_message_close_container(m);
}

int AppendValue(sd_bus_message* m, const Value& v) {
    switch (v.type) {
    case 'a':
        return AppendContainer(m, 'a', v.element, v.items);
    case 'e':
    case 'r': {
        std::string inner = v.Signature();
        return AppendContainer(m, v.type, inner.substr(1, inner.size() - 2), v.items);
    }
    case 'v':
        if (v.items.size() != 1) return -EINVAL;
        return AppendContainer(m, 'v', v.items[0].Signature(), v.items);
    case 's':
    case 'o':
    case 'g':
        return sd_bus_message_append_basic(m, v.type, v.text.c_str());
    case 'd':
        return sd_bus_message_append_basic(m, 'd', &v.real);
    case 'y': {
        uint8_t n = static_cast<uint8_t>(v.number);
        return sd_bus_message_append_basic(m, 'y', &n);
    }
    case 'n':
    case 'q': {
        uint16_t n = static_cast<uint16_t>(v.number);
        return sd_bus_message_append_basic(m, v.type, &n);
    }
    case 'b':
    case 'i':
    case 'u':
    case 'h': {
        uint32_t n = static_cast<uint32_t>(v.number);
        return sd_bus_message_append_basic(m, v.type, &n);
    }
    case 'x':
    case 't':
        return sd_bus_message_append_basic(m, v.type, &v.number);
    default:
        return -EINVAL;
    }
}

int ReadBasic(sd_bus_message* m, Value& v) {
    union {
        uint8_t y;
        uint16_t q;
        uint32_t u;
        int b;
        uint64_t t;
        double d;
        const char* s;
    } raw{};
    int r = sd_bus_message_read_basic(m, v.type, &raw);
    if (r < 0) return r;
    switch (v.type) {
    case 's':
    case 'o':
    case 'g': v.text = raw.s; break;
    case 'd': v.real = raw.d; break;
    case 'y': v.number = raw.y; break;
    case 'n':
    case 'q': v.number = raw.q; break;
    case 'b': v.number = raw.b ? 1 : 0; break;
    case 'i':
    case 'u': v.number = raw.u; break;
    case 'h': {
        // The message closes its own copy when it is freed.
        int fd = fcntl(raw.b, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return -errno;
        v.number = static_cast<uint64_t>(fd);
        break;
    }
    default: v.number = raw.t; break;
    }
    return 1;
}

}  // namespace

int AppendValues(sd_bus_message* message, const std::vector<Value>& values) {
    for (const Value& v : values) {
        int r = AppendValue(message, v);
        if (r < 0) return r;
    }
    return 0;
}

int ReadValues(sd_bus_message* message, std::vector<Value>& values) {
    for (;;) {
        char type = 0;
        const char* contents = nullptr;
        int r = sd_bus_message_peek_type(message, &type, &contents);
        if (r <= 0) return r;
        Value v;
        v.type = type;
        if (type == 'a' || type == 'e' || type == 'r' || type == 'v') {
            if (type == 'a') v.element = contents;
            if ((r = sd_bus_message_enter_container(message, type, contents)) < 0) return r;
            if ((r = ReadValues(message, v.items)) < 0) return r;
            if ((r = sd_bus_message_exit_container(message)) < 0) return r;
        } else if ((r = ReadBasic(message, v)) < 0) {
            return r;
        }
        values.push_back(std::move(v));
    }
}

}  // namespace platform::dbus
