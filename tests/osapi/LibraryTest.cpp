#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "log/LogCapture.h"
#include "osapi/Library.h"
#include "osapi/OsapiLogMessages.h"

namespace {

TEST(LibraryName, BareNamesGetPrefixAndExtension)
{
    struct Case {
        const char *name;
        QELBool ok;
        const char *full;
        bool warns;
    };
    const Case cases[] = {
        {"foo", QEL_TRUE, "libfoo.so", false},
        {"/opt/lib/libfoo.so.2", QEL_TRUE, "/opt/lib/libfoo.so.2", true},
        {"plugins/libbar", QEL_TRUE, "plugins/libbar", false},
        {"libm.so.6", QEL_TRUE, "libm.so.6", true},
        {"dir/", QEL_FALSE, nullptr, false},
        {"dir\\", QEL_FALSE, nullptr, false},
        {"", QEL_FALSE, nullptr, false},
    };
    for (const Case &c : cases) {
        LogCapture capture;
        QELOsapiLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_WARNING);
        char full[256] = {0};
        EXPECT_EQ(QELOsapiLibrary_getFullSharedLibraryName(full, c.name), c.ok) << c.name;
        std::string all = LogCapture::joined();
        if (c.ok) {
            EXPECT_STREQ(full, c.full);
            EXPECT_EQ(all.find("library extension specified by user.") != std::string::npos, c.warns) << c.name;
        } else {
            EXPECT_NE(all.find("!invalid library name\n"), std::string::npos) << c.name;
        }
    }
}

TEST(Library, OpenLookUpAndClose)
{
    LogCapture capture;
    QELOsapiLibrary *library = QELOsapiLibrary_open("libm.so.6", QEL_OSAPI_LIBRARY_MODE_NOW);
    ASSERT_NE(library, nullptr);
    typedef double (*CosineFunction)(double);
    CosineFunction cosine = (CosineFunction)QELOsapiLibrary_getSymbolAddress(library, "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    EXPECT_EQ(QELOsapiLibrary_getSymbolAddress(library, "qelNoSuchSymbol"), nullptr);
    std::vector<std::string> lines = LogCapture::lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "QELOsapiLibrary_getSymbolAddress:!get symbol=qelNoSuchSymbol\n");
    EXPECT_EQ(QELOsapiLibrary_close(library), 0);
}

TEST(Library, LazyModeAndMissingLibrariesFail)
{
    LogCapture capture;
    EXPECT_EQ(QELOsapiLibrary_open("m", QEL_OSAPI_LIBRARY_MODE_LAZY), nullptr);
    EXPECT_EQ(LogCapture::lines().at(0), "QELOsapiLibrary_open:the mode LAZY is not supported for this architecture\n");
    LogCapture::clear();
    EXPECT_EQ(QELOsapiLibrary_open("qelnothere", QEL_OSAPI_LIBRARY_MODE_NOW), nullptr);
    EXPECT_EQ(LogCapture::lines().at(0), "QELOsapiLibrary_open:!open library=libqelnothere.so\n");
    EXPECT_EQ(QELOsapiLibrary_close(nullptr), 1);
}

TEST(Library, FunctionPointerByName)
{
    LogCapture capture;
    EXPECT_NE(QELOsapi_getFunctionPtr("cos", "libm.so.6"), nullptr);
    EXPECT_EQ(QELOsapi_getFunctionPtr("cos", "libqelnothere.so"), nullptr);
    EXPECT_NE(LogCapture::joined().find("OS cos() failure, error 0: "), std::string::npos) << LogCapture::joined();
}

} // namespace
