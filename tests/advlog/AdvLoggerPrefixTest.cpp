#include <thread>

#include "AdvLoggerFixture.h"

/* Lines get the prefix the print mask asks for, built from the clock, the worker and the context. */

TEST_F(AdvLoggerTest, TimestampAndContextMaskWithoutContextGivesStampAndOneBlank)
{
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(5, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setPrintMask(0x512u, nullptr, ADVLOG_SCOPE_GLOBAL));
    clock_.now = {1709626150, 0}; /* 2024-03-05 08:09:10 UTC */
    ADVLOGLogger_install();
    logLine("hello\n");
    ASSERT_EQ(device.texts.size(), 1u);
    EXPECT_EQ(device.texts[0], "[2024-03-05 08:09:10.000000] hello\n");
}

TEST_F(AdvLoggerTest, ThreadWithoutWorkerIsNamedUnknown)
{
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(5, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setPrintMask(0x200u, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_install();
    std::thread([] { logLine("x\n"); }).join();
    setWorker(nullptr, worker_);
    logLine("y\n");
    ASSERT_EQ(device.texts.size(), 2u);
    EXPECT_EQ(device.texts[0], "<THREAD?> x\n");
    EXPECT_EQ(device.texts[1], "tWorker y\n");
}

TEST_F(AdvLoggerTest, ContextEntriesJoinWithBarsInThePrefix)
{
    static const QELLogMessage domain = {0x20f5000u, "D%04d"};
    static const QELLogMessage create = {0x20f5001u, "CREATE %s"};
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(5, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    setWorker(nullptr, worker_);
    ASSERT_EQ(ADVLOGContext_enter(nullptr, &domain, 7, "ignored"), worker_);
    ASSERT_EQ(ADVLOGContext_enter(worker_, &create, 0, "Participant"), worker_);
    ADVLOGLogger_install();
    logLine("made\n");
    EXPECT_TRUE(ADVLOGContext_leave(nullptr, &create));
    logLine("left\n");
    ASSERT_EQ(device.texts.size(), 2u);
    EXPECT_EQ(device.texts[0], "[D0007|CREATE Participant] made\n");
    EXPECT_EQ(device.texts[1], "[D0007] left\n");
}

TEST_F(AdvLoggerTest, HierarchicalNamesAreShortenedAgainstTheirReference)
{
    struct Case {
        const char *first;
        const char *second;
        const char *expected;
    };
    static const Case cases[] = {
        {"Lib::Profile", "Lib::Profile::Qos", "Lib::Profile|Qos"},
        {"Lib::Profile", "Lib::Profile", "Lib::Profile"},
        {"/a/b/c", "/a/b/d/e", "/a/b/c|../d/e"},
        {"/a/x/y", "/a/z", "/a/x/y|../../z"},
        {"Alpha", "Beta", "Alpha|Beta"},
    };
    setWorker(nullptr, worker_);
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker_, QEL_TRUE);
    ASSERT_NE(mgr, nullptr);
    for (const Case &c : cases) {
        ASSERT_NE(ADVLOGContext_enter(worker_, &ADVLOG_LOG_HIERARCHICAL_NAME_s, 0, c.first), nullptr);
        ASSERT_NE(ADVLOGContext_enter(worker_, &ADVLOG_LOG_HIERARCHICAL_NAME_s, 0, c.second), nullptr);
        char text[ADVLOG_CONTEXT_TEXT_SIZE];
        ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
        EXPECT_STREQ(text, c.expected) << c.first << " / " << c.second;
        ADVLOGContext_leave(worker_, nullptr);
        ADVLOGContext_leave(worker_, nullptr);
    }
}

TEST_F(AdvLoggerTest, ContextTextLongerThanTheRoomKeepsItsEnd)
{
    static const QELLogMessage topic = {0x20f5002u, "T=%s"};
    setWorker(nullptr, worker_);
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker_, QEL_TRUE);
    ASSERT_NE(ADVLOGContext_enter(worker_, &topic, 0, "abcdefghij"), nullptr);
    char text[8];
    ADVLOGContextStack_format(&mgr->contextStack, text, sizeof(text));
    EXPECT_STREQ(text, "..fghij");
}

TEST_F(AdvLoggerTest, ContextStackRefusesThe33rdPushAndMismatchedPops)
{
    static const QELLogMessage a = {0x20f5003u, "A%d"};
    static const QELLogMessage b = {0x20f5004u, "B%d"};
    setWorker(nullptr, worker_);
    for (int i = 0; i < ADVLOG_CONTEXT_STACK_CAPACITY; ++i) {
        ASSERT_EQ(ADVLOGContext_enter(nullptr, &a, i, nullptr), worker_);
    }
    EXPECT_EQ(ADVLOGContext_enter(nullptr, &a, 99, nullptr), nullptr);
    EXPECT_FALSE(ADVLOGContext_leave(nullptr, &b));
    EXPECT_TRUE(ADVLOGContext_leave(nullptr, &a));
    EXPECT_EQ(ADVLOGLogger_getWorkerDeviceMgr(worker_, QEL_FALSE)->contextStack.count,
              ADVLOG_CONTEXT_STACK_CAPACITY - 1);
}

TEST(AdvLoggerTimestampTest, FractionBecomesMicrosecondsWithCarry)
{
    struct Case {
        QELNtpTime time;
        const char *expected;
    };
    static const Case cases[] = {
        {{1709626150, 0x80000000u}, "[2024-03-05 08:09:10.500000]"},
        {{1709626150, 0x10C7u}, "[2024-03-05 08:09:10.000001]"},
        {{1709626150, 0xFFFFFFFFu}, "[2024-03-05 08:09:11.000000]"},
        /* The last second has none to carry into: its rounded-up fraction stays whole. */
        {{0x7FFFFFFF, 0xFFFFFFFFu}, "[2038-01-19 03:14:07.1000000]"},
        {{0, 0x40000000u}, "[1970-01-01 00:00:00.250000]"},
    };
    for (const Case &c : cases) {
        char text[ADVLOG_TIMESTAMP_SIZE];
        ADVLOGLogger_formatTimestampFromTime(text, sizeof(text), &c.time);
        EXPECT_STREQ(text, c.expected);
    }
    char small[ADVLOG_TIMESTAMP_SIZE - 1] = "unchanged";
    EXPECT_EQ(ADVLOGLogger_formatTimestampFromTime(small, sizeof(small), &cases[0].time), 0);
    EXPECT_STREQ(small, "unchanged");
}

TEST(AdvLoggerTimestampTest, NoClockIsSaidInTheStamp)
{
    char text[ADVLOG_TIMESTAMP_SIZE];
    ADVLOGLogger_formatTimestamp(text, sizeof(text), nullptr);
    EXPECT_STREQ(text, "[<CLOCK NOT AVAIL>]");
}

TEST_F(AdvLoggerTest, LongContextLeavesRoomForTheLineEnd)
{
    static const QELLogMessage topic = {0x20f5002u, "T=%s"};
    const std::string name(300, 'n');
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(5, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(
        ADVLOGLogger_setPrintMask(ADVLOG_PRINT_MASK_CONTEXT | ADVLOG_PRINT_MASK_NEWLINE, nullptr, ADVLOG_SCOPE_GLOBAL));
    setWorker(nullptr, worker_);
    ASSERT_NE(ADVLOGContext_enter(worker_, &topic, 0, name.c_str()), nullptr);
    ADVLOGLogger_install();
    logLine("line\n");
    ASSERT_EQ(device.texts.size(), 1u);
    /* "[", "..", the context's end, "] " and the line end: 255 characters. */
    const std::string expected = "[.." + std::string(255 - 1 - 2 - 2 - 3, 'n') + "] \n  line\n";
    EXPECT_EQ(device.texts[0], expected);
}
