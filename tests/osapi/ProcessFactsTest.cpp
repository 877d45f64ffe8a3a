#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "osapi/File.h"
#include "osapi/List.h"
#include "osapi/Utility.h"

namespace {

TEST(ProcessFacts, ExecutablePathIsThisProgram)
{
    char path[PATH_MAX];
    ASSERT_TRUE(QELOsapiUtility_getExecutablePath(path, sizeof(path)));
    EXPECT_NE(std::string(path).find("test_osapi"), std::string::npos);
    char tiny[4];
    EXPECT_FALSE(QELOsapiUtility_getExecutablePath(tiny, sizeof(tiny)));
}

TEST(ProcessFacts, ExecutablePathFillsTheRoomButItsLastByte)
{
    char full[PATH_MAX];
    ASSERT_TRUE(QELOsapiUtility_getExecutablePath(full, sizeof(full)));
    const size_t length = strlen(full);
    std::string exact(length + 1, 'x');
    EXPECT_TRUE(QELOsapiUtility_getExecutablePath(&exact[0], length + 1));
    EXPECT_STREQ(exact.c_str(), full);
    std::string shortRoom(length, 'x');
    EXPECT_FALSE(QELOsapiUtility_getExecutablePath(&shortRoom[0], length));
    EXPECT_STREQ(shortRoom.c_str(), "");
}

TEST(ProcessFacts, FileTimesUseTheDateLayoutAndNeedRoom)
{
    const std::regex layout("[0-9]{4}-[0-9]{2}-[0-9]{1,2} [0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    char text[32];
    ASSERT_TRUE(QELOsapiUtility_getExecutableAccessTime(text, sizeof(text)));
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
    ASSERT_TRUE(QELOsapiUtility_getExecutableCreationTime(text, sizeof(text)));
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
    EXPECT_FALSE(QELOsapiUtility_getExecutableAccessTime(text, 20));
}

TEST(ProcessFacts, UserNameAndArchitectureAreCutToTheRoom)
{
    char name[257];
    ASSERT_TRUE(QELOsapiUtility_getUserName(name, sizeof(name)));
    EXPECT_GT(strlen(name), 0u);
    char architecture[4];
    ASSERT_TRUE(QELOsapiUtility_getArchitecture(architecture, sizeof(architecture)));
    EXPECT_EQ(strlen(architecture), 3u);
}

TEST(List, AppendKeepsOrderAndLinks)
{
    QELOsapiList list = {nullptr, nullptr};
    QELOsapiListNode a = {nullptr, nullptr};
    QELOsapiListNode b = {nullptr, nullptr};
    EXPECT_EQ(QELOsapiList_appendNode(&list, &a), &list);
    EXPECT_EQ(list.first, &a);
    EXPECT_EQ(list.last, &a);
    EXPECT_EQ(a.previous, nullptr);
    QELOsapiList_appendNode(&list, &b);
    EXPECT_EQ(list.first, &a);
    EXPECT_EQ(list.last, &b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.previous, &a);
    EXPECT_EQ(b.next, nullptr);
}

TEST(File, OpenAndClose)
{
    FILE *file = QELOsapiFile_open("/proc/self/exe", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QELOsapiFile_close(file), 0);
    EXPECT_EQ(QELOsapiFile_open(nullptr, "r"), nullptr);
}

} // namespace
