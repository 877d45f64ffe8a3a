#ifndef QEL_TESTS_DDS_FACTORY_FACTORYTESTSUPPORT_H
#define QEL_TESTS_DDS_FACTORY_FACTORYTESTSUPPORT_H

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"
#include "reda/REDALog.h"

/* Collects every printed log line while alive, with the DDS and data-structure sites enabled. */
class FactoryLogCapture {
public:
    FactoryLogCapture()
    {
        text().clear();
        savedDds_ = DDSLog_g_masks;
        savedReda_ = REDALog_g_masks;
        DDSLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        REDALog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(&FactoryLogCapture::collect);
    }
    ~FactoryLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        DDSLog_setMasks(savedDds_.submoduleMask, savedDds_.verbosityMask);
        REDALog_setMasks(savedReda_.submoduleMask, savedReda_.verbosityMask);
    }
    const std::string &output() const { return text(); }
    bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }
    size_t count(const std::string &part) const
    {
        size_t n = 0;
        for (size_t at = text().find(part); at != std::string::npos; at = text().find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    void clear() { text().clear(); }

private:
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    static int collect(const char *line)
    {
        if (line != nullptr) {
            text() += line;
        }
        return 0;
    }
    QELLogModuleMasks savedDds_;
    QELLogModuleMasks savedReda_;
};

#endif
