#include <gtest/gtest.h>

#include <string>

#include "cdr/CdrLog.h"
#include "cdr/TypePrint.h"
#include "support/ModuleLogCapture.h"

namespace {

using DebugCapture = ModuleLogCapture<&QELCdrLog_g_masks, QELCdrLog_setMasks, true>;

const QELCdrTypePrintFunction kIntegral = QELCdrType_integralElementPrinter();

} // namespace

TEST(TypePrint, ScalarsAndNull)
{
    DebugCapture out;
    int32_t l = -5;
    uint32_t u = 4000000000u;
    uint16_t us = 65535;
    QELCdrType_printLong(&l, "l", 1);
    QELCdrType_printUnsignedLong(&u, "u", 0);
    QELCdrType_printUnsignedShort(&us, "us", 0);
    QELCdrType_printIntegral(&us, "i", 0, 4);
    QELCdrType_printLong(nullptr, "n", 0);
    QELCdrType_printString("text", "s", 0);
    QELCdrType_printComplexPreamble(nullptr, "c", 0);
    EXPECT_EQ(out.output(), "   l: -5\n"
                            "u: 4000000000\n"
                            "us: 65535\n"
                            "i: 65535\n"
                            "n: NULL\n"
                            "s: \"text\"\n"
                            "c:\n"
                            "   NULL\n");
}

TEST(TypePrint, ArrayOfLongsIsLabelledByIndex)
{
    DebugCapture out;
    int32_t v[3] = {1, -2, 3};
    QELCdrType_printArray(v, 3, 4, kIntegral, "v", 0);
    EXPECT_EQ(out.output(), "v:\n   v[0]: 1\n   v[1]: -2\n   v[2]: 3\n");
    out.clear();
    uint16_t w[2] = {65535, 1};
    QELCdrType_printArray(w, 2, 2, kIntegral, "w", 1);
    EXPECT_EQ(out.output(), "   w:\n      w[0]: 65535\n      w[1]: 1\n");
}

TEST(TypePrint, ArrayLabelsAreBoundedAndPercentSafe)
{
    DebugCapture out;
    int32_t v[12] = {};
    std::string longName(100, 'n');
    longName[0] = '%';
    QELCdrType_printArray(v, 12, 4, &QELCdrType_printLong, longName.c_str(), 0);
    /* The name is cut to 61 - 3 characters and its '%' shown as '?'; index width 2. */
    std::string label = "?" + std::string(57, 'n') + "[11]";
    EXPECT_NE(out.output().find("   " + label + ": 0\n"), std::string::npos) << out.output();
    EXPECT_NE(out.output().find("[ 0]: 0\n"), std::string::npos);
}
