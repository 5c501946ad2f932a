// Password encoding: upper-casing, the two scrambling passes, the
// admissible bytes, and a property over every one- and two-byte text.
#include <cstring>
#include <string>

#include "password/encoding.h"
#include "tests/support/module_fixture.h"

namespace {

// AnsiUpper is the platform's, so encoding runs on a started desktop.
class EncodingTest : public module_test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        StartDesktop(8, 8, 0);
    }

    // Relies on the zeroed buffer for the terminator, so the text must be shorter than 512 bytes.
    // Taking a std::string and copying by size lets the table use bytes above 0x7F.
    static std::string Encoded(const std::string& text) {
        char buffer[512] = {};
        std::memcpy(buffer, text.data(), text.size());
        EncodePassword(buffer);
        return buffer;
    }
};

TEST_F(EncodingTest, KnownTextsEncodeToTheirStoredForms) {
    struct Case {
        const char* why;
        std::string text;
        std::string stored;
    };
    // The one-character rows can be followed by hand. "A" is 0x41 ^ 0x01 = 0x40, or "@". For "!"
    // the same step gives 0x20, a space, and is refused; the later step gives 0x21 ^ 0x5A = 0x7B,
    // or "{". For 0xF7 both steps hold: 0xF7 ^ 0x01 = 0xF6, then 0xF6 ^ 0x5A = 0xAC.
    const Case cases[] = {
        {"empty stays empty, so an empty entry matches no password", "", ""},
        {"one character: one pass; the seed's XOR is a control byte and is skipped", "A", "@"},
        {"lower case folds first", "a", "@"},
        {"the length's XOR would be a space and is skipped; the seed's still applies", "!", "{"},
        {"two characters: both passes, neighbours' XORs skipped", "AB", "AC"},
        {"a word", "PASSWORD", "PAYXSORC"},
        {"the same word in lower case", "password", "PAYXSORC"},
        {"twenty characters, the longest the dialogs take", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGOUJKLMNUPQRSG"},
        {"accented letters fold too", "\xE9t\xE9", "\xC9\xC5\x91"},
        {"0xF7 is not a letter and does not fold", "\xF7", "\xAC"},
        {"profile syntax characters scramble away", "Q=][", "QZ26"},
    };
    for (const Case& c : cases) {
        std::string once = Encoded(c.text);
        EXPECT_EQ(once, c.stored) << c.why;
        EXPECT_EQ(Encoded(c.text), once) << "deterministic: " << c.why;
    }
}

TEST(ScrambleByte, KeepsTheByteWhenTheResultIsNotAdmissible) {
    struct Case {
        BYTE byte;
        unsigned key;
        BYTE result;
    };
    // The comments give the XOR that was refused. The rows sit on the edges of the admissible
    // ranges: 0x91 and 0x92 are accepted while their neighbours 0x90 and 0x93 are not.
    const Case cases[] = {
        {0x41, 0x01, 0x40},   // '@'
        {0x41, 0x5A, 0x41},   // 0x1B: control byte
        {0x41, 0x61, 0x41},   // 0x20: space
        {0x41, 0x141, 0x41},  // only the low byte of the key: 0x00
        {0x41, 0x100, 0x41},  // low byte 0: unchanged by XOR
        {0x5A, 0x07, 0x5A},   // ']'
        {0x5A, 0x01, 0x5A},   // '['
        {0x3C, 0x01, 0x3C},   // '='
        {0x10, 0x6F, 0x10},   // 0x7F
        {0x10, 0x80, 0x10},   // 0x90
        {0x10, 0x81, 0x91},
        {0x10, 0x82, 0x92},
        {0x10, 0x83, 0x10},   // 0x93
        {0x10, 0x8F, 0x10},   // 0x9F
        {0x10, 0xB0, 0xA0},
        {0x10, 0xEF, 0xFF},
        {0x20, 0x5E, 0x7E},   // '~'
    };
    for (const Case& c : cases) {
        // ScrambleByte changes its argument in place, so it gets a copy and the message can still
        // print the original.
        BYTE byte = c.byte;
        ScrambleByte(&byte, c.key);
        EXPECT_EQ(byte, c.result) << std::hex << int(c.byte) << " ^ " << c.key;
    }
}

TEST(ScramblePassword, EveryOutputByteIsAdmissibleOrTheInputByte) {
    auto check = [](const std::string& input) {
        // Two characters at most plus a terminator, with the zeroed array supplying the end.
        char buffer[4] = {};
        std::memcpy(buffer, input.data(), input.size());
        ScramblePassword(buffer);
        // A byte scrambled to zero would cut the string short, and this catches it.
        ASSERT_EQ(std::strlen(buffer), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            BYTE out = static_cast<BYTE>(buffer[i]);
            // A refused XOR keeps the old byte, so an inadmissible input may come out unchanged;
            // what must not appear is a new inadmissible byte.
            ASSERT_TRUE(IsAdmissible(out) || out == static_cast<BYTE>(input[i]))
                << "input " << std::hex << int(BYTE(input[0])) << " " << (input.size() > 1 ? int(BYTE(input[1])) : 0);
        }
    };
    // Both loops start at 1 because a zero byte would end the text. That makes 255 + 255 * 255 =
    // 65280 inputs.
    for (int a = 1; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 1; b < 256; ++b) check(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
}

TEST(ScramblePassword, LongTextsKeepTheirLength) {
    std::string text(300, 'K');  // positions past 255 use only the low byte of the index
    ScramblePassword(text.data());
    // Measured with strlen because size() stays 300 even if a zero byte turns up in the middle.
    EXPECT_EQ(std::strlen(text.c_str()), 300u);
    for (char c : text) EXPECT_TRUE(IsAdmissible(static_cast<BYTE>(c)) || c == 'K');
}

TEST(ClearSecret, ZeroesTheWholeBuffer) {
    char buffer[21];
    // Fills the terminator's place too, so a clear that stopped one byte early would leave an "x"
    // behind.
    std::memset(buffer, 'x', sizeof buffer);
    ClearSecret(buffer, sizeof buffer);
    for (char c : buffer) EXPECT_EQ(c, 0);
}

}  // namespace
