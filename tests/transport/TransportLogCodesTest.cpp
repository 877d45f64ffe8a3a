#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

/* Every record code written in the module's sources, with the file it is in. */
std::multimap<std::string, std::string> codesIn(const std::string &folder, const std::string &prefix)
{
    std::multimap<std::string, std::string> codes;
    const std::regex record("\\{\\s*(" + prefix + "[0-9A-Fa-f]{4})u\\s*,|\\(\\w+,\\s*(" + prefix + "[0-9A-Fa-f]{4})u\\s*,");
    for (const auto &entry : std::filesystem::directory_iterator(std::string(QEL_SOURCE_DIR) + "/src/" + folder)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), record), end; it != end; ++it) {
            std::string code = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            codes.emplace(code, entry.path().filename().string());
        }
    }
    return codes;
}

TEST(TransportLogCodesTest, EveryRecordOfTheTransportsAndNetworkModulesHasItsOwnCode)
{
    const std::pair<const char *, const char *> modules[] = {{"transport", "0x208"}, {"netio", "0x209"}};
    for (const auto &module : modules) {
        std::multimap<std::string, std::string> codes = codesIn(module.first, module.second);
        EXPECT_GT(codes.size(), 10u) << module.first;
        for (const auto &code : codes) {
            EXPECT_EQ(1u, codes.count(code.first)) << module.first << " " << code.first << " in " << code.second;
        }
    }
}

} // namespace
