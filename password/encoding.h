// The stored form of the screen-saver password: upper-cased, then scrambled
// byte by byte into characters that can stand in a profile value. Passwords
// are never decoded; two encoded texts are compared with lstrcmpi.
#pragma once

#include <cstddef>

#include "platform/api.h"

// The key used at the first position of both passes. Any other program that
// shares the "Password" key of "ScreenSaver" must use this same value, or the
// passwords it stores will not match ours.
constexpr BYTE ScrambleSeed = 0x5A;

// Upper-cases the text with AnsiUpper, then scrambles it; in place, length kept.
void EncodePassword(char* text);
void ScramblePassword(char* text);
// byte XOR (k & 0xFF) when that is admissible in a profile value, else the byte stays.
void ScrambleByte(BYTE* byte, unsigned k);
// The bytes ScrambleByte may produce: 0x21..0x7E except '[', ']' and '=', then 0x91, 0x92, 0xA0..0xFF.
bool IsAdmissible(BYTE value);

// Clears a buffer that held a password, in a way the compiler may not drop.
void ClearSecret(char* buffer, std::size_t size);
