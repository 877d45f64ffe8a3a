#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

/*
 * Every log record of every module has a code of its own: a line's code
 * names one message. Reads the records as the sources declare them, so a
 * module added later is covered without an edit here.
 */

namespace {

const char kRecordType[] = "QELLogMessage";

struct RecordSite {
    std::string name;
    std::string file;
};

TEST(LogCodes, EveryRecordOfEveryModuleHasItsOwnCode)
{
    const std::regex record(R"(QELLogMessage\s+(\w+)\s*=\s*\{\s*(0x[0-9a-fA-F]+)[uU]?\s*,)");
    std::map<unsigned long, RecordSite> byCode;
    int records = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(QEL_SOURCE_DIR "/src")) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || (entry.path().extension() != ".h" && entry.path().extension() != ".cpp")) {
            continue;
        }
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        const std::string content = text.str();
        /*
         * A record starts with its type's name: the expression is tried only there, which finds what a search
         * over every position finds, without walking the whole text through the expression (minutes under the
         * sanitizers).
         */
        std::smatch match;
        for (size_t at = content.find(kRecordType); at != std::string::npos; at = content.find(kRecordType, at)) {
            if (!std::regex_search(content.cbegin() + at, content.cend(), match, record,
                                   std::regex_constants::match_continuous)) {
                ++at;
                continue;
            }
            at += match.length(0);
            ++records;
            const unsigned long code = std::stoul(match[2].str(), nullptr, 16);
            const RecordSite site{match[1].str(), path.substr(sizeof(QEL_SOURCE_DIR))};
            auto inserted = byCode.emplace(code, site);
            if (!inserted.second && inserted.first->second.name != site.name) {
                ADD_FAILURE() << std::hex << "0x" << code << " is the code of " << inserted.first->second.name << " ("
                              << inserted.first->second.file << ") and of " << site.name << " (" << site.file << ")";
            }
        }
    }
    EXPECT_GT(records, 100) << "the records were not found where the modules declare them";
}

} // namespace
