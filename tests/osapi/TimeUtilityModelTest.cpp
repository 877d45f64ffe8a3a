#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "osapi/OsapiTime.h"
#include "osapi/Utility.h"

/*
 * The conversions of the core time against exact integer arithmetic. Both
 * take the fraction to the nearest unit through shifted, truncated terms
 * that can only add to the exact value: by less than 2 of 2^22 fraction units
 * per millisecond and less than 8 of 4096 per microsecond. So a result is the
 * exactly rounded one, or one more when the exact value lies within that
 * margin below a half.
 */
namespace time_utility_model {

/* floor(f * scale / 2^32 + 1/2 + margin / 2^shift), f * scale / 2^32 written as f * numerator / 2^shift. */
uint64_t roundedWithMargin(uint64_t f, uint64_t numerator, int shift, uint64_t margin)
{
    return (f * numerator + (1ull << (shift - 1)) + margin) >> shift;
}

QELNtpTime randomTime(std::mt19937 &random)
{
    static const int32_t edgeSeconds[] = {0, -1, 1, INT32_MIN, INT32_MAX - 1, 86399, 951782400 /* 2000-02-29 */};
    static const uint32_t edgeFractions[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFF000u, 4294912u};
    QELNtpTime time;
    time.sec = random() % 3 == 0 ? edgeSeconds[random() % std::size(edgeSeconds)] : (int32_t)random();
    time.frac = random() % 3 == 0 ? edgeFractions[random() % std::size(edgeFractions)] : (uint32_t)random();
    return time;
}

/* Proleptic Gregorian date of a day count from 1970-01-01. */
void civilFromDays(int64_t days, int64_t *year, unsigned *month, unsigned *day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = (unsigned)(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = (int64_t)yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

std::string dateText(int64_t seconds, uint32_t microseconds)
{
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t year;
    unsigned month, day;
    civilFromDays(days, &year, &month, &day);
    char text[64];
    snprintf(text, sizeof(text), "%04lld-%02u-%02u %02lld:%02lld:%02lld.%06u", (long long)year, month, day,
             (long long)(rest / 3600), (long long)(rest / 60 % 60), (long long)(rest % 60), microseconds);
    return text;
}

TEST(TimeUtilityModel, MillisecondsOfATimeOutAreTheFractionRoundedToNearestAndCarried)
{
    std::mt19937 random(1000);
    for (int i = 0; i < 200000; ++i) {
        const QELNtpTime time = randomTime(random);
        /* f * 1000 / 2^32 = f * 125 / 2^29; the margin 2 of 2^22 is 256 of 2^29. */
        const uint64_t low = roundedWithMargin(time.frac, 125, 29, 0);
        const uint64_t high = roundedWithMargin(time.frac, 125, 29, 255);
        const int64_t milliseconds = QELOsapiTime_toMilliseconds(&time);
        const int64_t whole = (int64_t)time.sec * 1000;
        ASSERT_TRUE(milliseconds == whole + (int64_t)low || milliseconds == whole + (int64_t)high)
            << time.sec << " " << time.frac << " gave " << milliseconds << " for " << whole + (int64_t)low;
    }
}

TEST(TimeUtilityModel, FormatTimeIsTheUtcDateWithTheFractionRoundedToMicroseconds)
{
    std::mt19937 random(1970);
    for (int i = 0; i < 20000; ++i) {
        const QELNtpTime time = randomTime(random);
        /* f * 10^6 / 2^32 = f * 15625 / 2^26; the margin 8 of 4096 is 8 * 16384 of 2^26. */
        const uint64_t low = roundedWithMargin(time.frac, 15625, 26, 0);
        const uint64_t high = roundedWithMargin(time.frac, 15625, 26, 8 * 16384 - 1);
        auto expectedWith = [&time](uint64_t microseconds) {
            int64_t seconds = time.sec;
            if (microseconds >= 1000000u) {
                seconds += 1;
                microseconds -= 1000000u;
            }
            return dateText(seconds, (uint32_t)microseconds);
        };
        const size_t size = 29 + random() % 4;
        char *buffer = (char *)malloc(size);
        ASSERT_TRUE(QELOsapiUtility_formatTime(buffer, size, &time));
        const std::string text = buffer;
        ASSERT_TRUE(text == expectedWith(low) || text == expectedWith(high))
            << time.sec << " " << time.frac << ": " << text << " for " << expectedWith(low);
        free(buffer);
    }
}

TEST(TimeUtilityModel, FormatTimeRefusesRoomBelow29)
{
    const QELNtpTime time = {86400, 0x80000000u};
    for (size_t size = 1; size <= 29; ++size) {
        char *buffer = (char *)malloc(size);
        buffer[0] = 'Q';
        EXPECT_EQ(QELOsapiUtility_formatTime(buffer, size, &time) != QEL_FALSE, size == 29) << size;
        EXPECT_EQ(std::string(buffer, size == 29 ? 26 : 1), size == 29 ? "1970-01-02 00:00:00.500000" : "Q");
        free(buffer);
    }
}

} // namespace time_utility_model
