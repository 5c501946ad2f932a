// One value of a D-Bus message as a plain tree: the basic types, arrays,
// dictionaries, structs and variants, so no user of the bus library sees
// sd-bus. Only what the desktop's services send and take is covered.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::dbus {

struct Value {
    // D-Bus type codes: 'y' 'b' 'n' 'q' 'i' 'u' 'x' 't' 'd' 's' 'o' 'g' 'h', and 'a' (array), 'e' (dictionary
    // entry: items key, value), 'r' (struct), 'v' (variant: one item).
    char type = 's';
    std::string text;     // s, o, g
    uint64_t number = 0;  // the integer types and b, as bits; h: a descriptor of the reader's own, close-on-exec
    double real = 0;      // d
    std::string element;  // a: the signature of one item, so an empty array is still typed
    std::vector<Value> items;

    static Value String(std::string s);
    static Value ObjectPath(std::string s);
    static Value Bool(bool b);
    static Value Uint32(uint32_t n);
    static Value Uint64(uint64_t n);
    static Value Int32(int32_t n);
    static Value Variant(Value inner);
    // a{sv}, the options and results of most desktop services.
    static Value Options(std::vector<std::pair<std::string, Value>> entries);

    // This value's D-Bus signature ("s", "a{sv}", ...).
    std::string Signature() const;
    int64_t Signed() const;
    // In a dictionary, the value under a string key with a variant taken off; null when there is none.
    const Value* Find(const std::string& key) const;
};

}  // namespace platform::dbus
