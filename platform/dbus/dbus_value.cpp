// The plain values' makers and signatures.
#include "platform/dbus/dbus_value.h"

namespace platform::dbus {

Value Value::String(std::string s) {
    Value v;
    v.type = 's';
    v.text = std::move(s);
    return v;
}

Value Value::ObjectPath(std::string s) {
    Value v = String(std::move(s));
    v.type = 'o';
    return v;
}

Value Value::Bool(bool b) {
    Value v;
    v.type = 'b';
    v.number = b ? 1 : 0;
    return v;
}

Value Value::Uint32(uint32_t n) {
    Value v;
    v.type = 'u';
    v.number = n;
    return v;
}

Value Value::Uint64(uint64_t n) {
    Value v;
    v.type = 't';
    v.number = n;
    return v;
}

Value Value::Int32(int32_t n) {
    Value v;
    v.type = 'i';
    v.number = static_cast<uint64_t>(static_cast<int64_t>(n));
    return v;
}

Value Value::Variant(Value inner) {
    Value v;
    v.type = 'v';
    v.items.push_back(std::move(inner));
    return v;
}

Value Value::Options(std::vector<std::pair<std::string, Value>> entries) {
    Value dict;
    dict.type = 'a';
    dict.element = "{sv}";
    for (auto& [key, value] : entries) {
        Value entry;
        entry.type = 'e';
        entry.items.push_back(String(key));
        entry.items.push_back(Variant(std::move(value)));
        dict.items.push_back(std::move(entry));
    }
    return dict;
}

std::string Value::Signature() const {
    switch (type) {
    case 'a':
        return "a" + element;
    case 'e':
    case 'r': {
        std::string inner;
        for (const Value& item : items) inner += item.Signature();
        return type == 'e' ? "{" + inner + "}" : "(" + inner + ")";
    }
    default:
        return std::string(1, type);
    }
}

int64_t Value::Signed() const {
    switch (type) {
    case 'y': return static_cast<uint8_t>(number);
    case 'n': return static_cast<int16_t>(number);
    case 'q': return static_cast<uint16_t>(number);
    case 'i': return static_cast<int32_t>(number);
    case 'u': return static_cast<uint32_t>(number);
    default: return static_cast<int64_t>(number);
    }
}

const Value* Value::Find(const std::string& key) const {
    if (type != 'a') return nullptr;
    for (const Value& entry : items) {
        if (entry.type != 'e' || entry.items.size() != 2 || entry.items[0].text != key) continue;
        const Value* value = &entry.items[1];
        while (value->type == 'v' && value->items.size() == 1) value = &value->items[0];
        return value;
    }
    return nullptr;
}

}  // namespace platform::dbus
