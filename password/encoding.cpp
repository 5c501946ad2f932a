// Password encoding.
#include "password/encoding.h"

#include <cstring>

// Turns a password into its stored form through a series of XOR steps on each byte. A step whose
// result is not admissible is skipped, so no character becomes zero and the length holds through
// both passes. EncodePassword upper-cases first, which makes passwords case-blind; ClearSecret
// wipes the buffers of callers.
bool IsAdmissible(BYTE t) {
    if (t <= 0x20) return false;
    if (t >= 0x7F && t <= 0x90) return false;
    if (t >= 0x93 && t <= 0x9F) return false;
    return t != '[' && t != ']' && t != '=';
}

void ScrambleByte(BYTE* byte, unsigned k) {
    BYTE t = static_cast<BYTE>(*byte ^ (k & 0xFF));
    if (IsAdmissible(t)) *byte = t;
}

// Pass 0 walks forwards, pass 1 backwards; each position mixes in the length,
// its index and the neighbour just handled (already in its new form).
void ScramblePassword(char* text) {
    std::size_t length = std::strlen(text);
    if (length == 0) return;
    BYTE* s = reinterpret_cast<BYTE*>(text);
    // A single character gets one pass, as a second would apply the same two keys, length and
    // seed, and could XOR it back to the original.
    std::size_t passes = length < 2 ? length : 2;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        for (std::size_t step = 0; step < length; ++step) {
            std::size_t j = pass == 0 ? step : length - 1 - step;
            BYTE c = s[j];
            ScrambleByte(&c, static_cast<unsigned>(length));
            if (step == 0) {
                ScrambleByte(&c, ScrambleSeed);
            } else {
                BYTE neighbour = pass == 0 ? s[j - 1] : s[j + 1];
                ScrambleByte(&c, static_cast<unsigned>(j));
                ScrambleByte(&c, neighbour);
            }
            s[j] = c;
        }
    }
}

void EncodePassword(char* text) {
    AnsiUpper(text);
    ScramblePassword(text);
}

void ClearSecret(char* buffer, std::size_t size) {
    volatile char* p = buffer;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}
