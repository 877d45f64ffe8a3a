#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

/*
 * The file value against a model that folds the whole text at once: drop
 * each comment up to its line end, split what is left into words at blanks,
 * join the words with the separator (one more when blanks follow the last
 * word), keep the first 4095 characters and drop a separator left at the
 * end. The file is read in pieces, so words and comments here cross them.
 */
namespace env_var_or_file_model {

const size_t kRoom = QEL_OSAPI_ENV_VALUE_MIN_LENGTH - 1;

struct Folded {
    std::string value;
    bool cut;
};

Folded fold(const std::string &contents, char separator, char comment)
{
    std::string uncommented;
    for (size_t i = 0; i < contents.size(); ++i) {
        if (contents[i] == comment) {
            i = contents.find_first_of("\r\n", i);
            if (i == std::string::npos) {
                break;
            }
        }
        uncommented += contents[i];
    }
    auto blank = [separator](char c) { return c == separator || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<std::string> words;
    std::string word;
    for (char c : uncommented) {
        if (blank(c)) {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    std::string joined;
    for (size_t i = 0; i < words.size(); ++i) {
        joined += (i == 0 ? "" : std::string(1, separator)) + words[i];
    }
    if (!word.empty()) {
        joined += (joined.empty() ? "" : std::string(1, separator)) + word;
    } else if (!joined.empty()) {
        joined += separator;
    }
    Folded folded{joined.substr(0, kRoom), joined.size() > kRoom};
    if (!folded.value.empty() && folded.value.back() == separator) {
        folded.value.pop_back();
    }
    return folded;
}

std::string randomContents(std::mt19937 &random, char separator, char comment)
{
    static const char *const blanks[] = {" ", "  ", "\t", "\n", "\r\n", "\r", " \n\n "};
    const size_t target = random() % 3 == 0 ? 3000 + random() % 3000 : random() % 1200;
    std::string contents;
    while (contents.size() < target) {
        switch (random() % 6) {
        case 0:
        case 1: {
            /* Mostly short words, now and then one longer than a piece of the file. */
            size_t length = random() % 9 == 0 ? 400 + random() % 700 : 1 + random() % 12;
            for (size_t i = 0; i < length; ++i) {
                contents += (char)('a' + random() % 26);
            }
            break;
        }
        case 2:
            contents += blanks[random() % std::size(blanks)];
            break;
        case 3:
            contents += std::string(1 + random() % 3, separator);
            break;
        case 4: {
            /* A comment holding words, separators and more comment characters, maybe at the very end. */
            contents += comment;
            size_t length = random() % 5 == 0 ? 600 : random() % 30;
            for (size_t i = 0; i < length; ++i) {
                const char inside[] = {'x', 'y', ' ', '\t', separator, comment};
                contents += inside[random() % sizeof(inside)];
            }
            if (random() % 8 != 0) {
                contents += random() % 2 == 0 ? "\n" : "\r";
            }
            break;
        }
        default:
            contents += (char)('0' + random() % 10);
            break;
        }
    }
    return contents;
}

class EnvVarOrFileModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel_env_model_XXXXXX";
        int descriptor = mkstemp(pattern);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        path_ = pattern;
        QELOsapiLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_WARNING);
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        unsetenv("QEL_TEST_ENV_MODEL_VALUE");
    }
    void writeFile(const std::string &contents)
    {
        FILE *file = fopen(path_.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fwrite(contents.data(), 1, contents.size(), file);
        fclose(file);
    }

    LogCapture capture_;
    std::string path_;
};

TEST_F(EnvVarOrFileModelTest, FileValueIsTheFoldedTextCutToTheRoom)
{
    std::mt19937 random(4096);
    const char separators[] = {';', ',', ':'};
    const char comments[] = {'#', '!'};
    for (int round = 0; round < 300; ++round) {
        const char separator = separators[random() % sizeof(separators)];
        const char comment = comments[random() % sizeof(comments)];
        const std::string contents = randomContents(random, separator, comment);
        ASSERT_NO_FATAL_FAILURE(writeFile(contents));
        const Folded expected = fold(contents, separator, comment);

        const int length = QEL_OSAPI_ENV_VALUE_MIN_LENGTH + (int)(random() % 3 == 0 ? random() % 100 : 0);
        char *buffer = (char *)malloc((size_t)length);
        LogCapture::clear();
        char *value = QELOsapi_envVarOrFileGet(buffer, length, nullptr, path_.c_str(), separator, comment);
        ASSERT_EQ(value, buffer) << "round " << round;
        ASSERT_EQ(std::string(value), expected.value) << "round " << round;
        const bool warned = LogCapture::joined().find(" longer than 4096 item characters\n") != std::string::npos;
        ASSERT_EQ(warned, expected.cut) << "round " << round << " folded " << expected.value.size();
        free(buffer);
    }
}

TEST_F(EnvVarOrFileModelTest, LengthsAroundTheRoomAndThePieces)
{
    const std::string room(kRoom, 'k');
    const std::string cases[] = {
        room,
        room + "\n",
        room.substr(1) + " x",
        room.substr(2) + " xy",
        "  " + room.substr(1) + "#" + std::string(700, 'c'),
        std::string(510, 'p') + "#\n" + std::string(511, 'q'),
        std::string(511, ' ') + "a" + std::string(511, ';') + "b",
        room + "k",
    };
    for (const std::string &contents : cases) {
        ASSERT_NO_FATAL_FAILURE(writeFile(contents));
        const Folded expected = fold(contents, ';', '#');
        std::vector<char> buffer(QEL_OSAPI_ENV_VALUE_MIN_LENGTH);
        LogCapture::clear();
        char *value = QELOsapi_envVarOrFileGet(buffer.data(), (int)buffer.size(), nullptr, path_.c_str(), ';', '#');
        ASSERT_EQ(value, buffer.data());
        EXPECT_EQ(std::string(value), expected.value) << contents.size();
        EXPECT_EQ(LogCapture::joined().find(" longer than ") != std::string::npos, expected.cut) << contents.size();
    }
}

TEST_F(EnvVarOrFileModelTest, VariableValueIsCopiedUnfoldedAndCutToTheBuffer)
{
    std::mt19937 random(1024);
    for (int round = 0; round < 60; ++round) {
        const int length = QEL_OSAPI_ENV_VALUE_MIN_LENGTH + (int)(random() % 50);
        std::string text(length - 3 + random() % 6, 'v');
        for (char &c : text) {
            const char choices[] = {'v', ' ', ';', '#', '\t'};
            c = choices[random() % sizeof(choices)];
        }
        setenv("QEL_TEST_ENV_MODEL_VALUE", text.c_str(), 1);
        char *buffer = (char *)malloc((size_t)length);
        /* The file is missing: the variable is taken. */
        unlink(path_.c_str());
        char *value = QELOsapi_envVarOrFileGet(buffer, length, "QEL_TEST_ENV_MODEL_VALUE", path_.c_str(), ';', '#');
        ASSERT_EQ(value, buffer);
        ASSERT_EQ(std::string(value), text.substr(0, (size_t)length - 1)) << "round " << round;
        free(buffer);
    }
}

} // namespace env_var_or_file_model
