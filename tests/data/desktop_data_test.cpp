// The files that present quorls to the desktop agree with the program: the
// XScreenSaver description offers each setting option with the range and
// default the module takes, the man page names every option --help lists and
// formats without a warning.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "host/host_options.h"
#include "platform/module.h"

namespace {

// Compares two text files of the source tree with the option tables of the hosted module.
// SourceFile reads a file whole and returns an empty text when it cannot be opened, which is why
// the tests check for that before searching. The XML controls are collected in a map by option
// name and then matched against settingOptions; the man page is searched for each option that the
// usage text lists, and is finally formatted by the man program itself.
std::string SourceFile(const std::string& name) {
    std::ifstream file(std::string(QUORLS_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns the quoted value, or an empty text when the attribute is absent. The blank required in
// front and the equals sign right after the name keep "arg" from matching "arg-unset".
std::string Attribute(const std::string& element, const std::string& name) {
    std::smatch found;
    if (!std::regex_search(element, found, std::regex("\\s" + name + "=\"([^\"]*)\""))) return "";
    return found[1];
}

TEST(XScreenSaverDescription, OffersEachSettingOptionWithTheModulesRangeAndDefault) {
    std::string xml = SourceFile("data/quorls.xml");
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find("<command arg=\"--root\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<xscreensaver-image />"), std::string::npos);
    EXPECT_NE(xml.find("<xscreensaver-updater />"), std::string::npos);
    std::smatch description;
    ASSERT_TRUE(std::regex_search(xml, description, std::regex("<_description>([^<]*)</_description>")));
    EXPECT_TRUE(std::regex_search(description[1].str(), std::regex("\nWritten by [^\n]+\\.\n\\s*$")))
        << description[1];

    // Each slider and check box by the option it passes.
    std::map<std::string, std::string> controls;
    const std::regex element("<(number|boolean)\\s[^>]*>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
        std::string text = it->str();
        std::string arg = Attribute(text, "arg");
        if (arg.empty()) arg = Attribute(text, "arg-unset");
        if (arg.empty()) arg = Attribute(text, "arg-set");
        // The key is the part before the first blank, so "--name %" is stored as "--name"; a
        // second control for the same option fails here.
        EXPECT_TRUE(controls.emplace(arg.substr(0, arg.find(' ')), text).second) << "twice: " << arg;
    }
    const platform::ModuleDefinition& module = platform::HostedModule();
    // Equal counts together with a match for each option below rule out a control the module does
    // not know.
    ASSERT_EQ(controls.size(), module.settingOptionCount);
    for (std::size_t i = 0; i < module.settingOptionCount; ++i) {
        const platform::SettingOption& setting = module.settingOptions[i];
        SCOPED_TRACE(setting.option);
        if (setting.kind == platform::SettingOption::Kind::Number) {
            ASSERT_EQ(controls.count(setting.option), 1u);
            const std::string& control = controls[setting.option];
            EXPECT_EQ(Attribute(control, "arg"), std::string(setting.option) + " %");
            EXPECT_EQ(Attribute(control, "low"), std::to_string(setting.minimum));
            EXPECT_EQ(Attribute(control, "high"), std::to_string(setting.maximum));
            EXPECT_EQ(Attribute(control, "default"), std::to_string(setting.defaultValue));
        } else {
            // A box that is on by default passes the option that turns it off when unticked.
            std::string off = "--no-" + std::string(setting.option + 2);
            ASSERT_EQ(setting.defaultValue, 1);
            ASSERT_EQ(controls.count(off), 1u);
            EXPECT_EQ(Attribute(controls[off], "arg-unset"), off);
        }
    }
}

TEST(ManPage, NamesEveryOptionOfTheHelpText) {
    std::string page = SourceFile("data/quorls.6");
    ASSERT_FALSE(page.empty());
    // The page writes dashes as "\-", so they are turned into plain ones before the search.
    std::string plain = std::regex_replace(page, std::regex("\\\\-"), "-");
    const platform::ModuleDefinition& module = platform::HostedModule();
    std::istringstream usage(
        platform::HostUsage(std::span<const platform::SettingOption>(module.settingOptions, module.settingOptionCount)));
    int named = 0;
    for (std::string line; std::getline(usage, line);) {
        std::smatch option;
        // Walks the options at the start of a line, separated by commas, and stops at the first
        // other text, so options mentioned inside a description are not taken.
        for (std::string rest = line; std::regex_search(rest, option, std::regex("^ *,? *(--[a-z][a-z-]*)"));
             rest = option.suffix()) {
            ++named;
            EXPECT_NE(plain.find(option[1].str()), std::string::npos) << option[1] << " is not in the man page";
        }
    }
    // Keeps the test from passing when the pattern finds nothing.
    EXPECT_GT(named, 20);
}

TEST(ManPage, FormatsWithoutAWarning) {
    if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
    // The redirections work left to right: errors go to the pipe first, then the formatted page to
    // /dev/null. In the other order both would vanish. The fixed width keeps line breaking
    // independent of the terminal.
    std::string command = "MANWIDTH=80 man --warnings -l '" + std::string(QUORLS_SOURCE_DIR) +
                          "/data/quorls.6' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string warnings;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) warnings += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(warnings, "");
}

}  // namespace
