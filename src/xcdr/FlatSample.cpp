#include <string.h>

#include "xcdr/SampleProgram.h"
#include "xcdr/XCdrLog.h"

uint32_t QELXCdrFlatSample_getMutableSampleSize(const unsigned char *buffer, uint32_t offset)
{
    if (buffer == nullptr || offset > 0x7FFFFFFBu) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_PRECONDITION,
                        QELXCdrLog_text("cannot deserialize DHeader"));
        return 0;
    }
    /* The encapsulation identifier is big-endian; its low bit gives the data's byte order. */
    bool little = (buffer[1] & 1u) != 0;
    const unsigned char *d = buffer + offset;
    uint32_t dheader = little ? ((uint32_t)d[0] | (uint32_t)d[1] << 8 | (uint32_t)d[2] << 16 | (uint32_t)d[3] << 24)
                              : ((uint32_t)d[3] | (uint32_t)d[2] << 8 | (uint32_t)d[1] << 16 | (uint32_t)d[0] << 24);
    if (dheader > 0xFFFFFFFBu) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, QEL_XCDR_MESSAGE_PRECONDITION,
                        QELXCdrLog_text("cannot deserialize DHeader"));
        return 0;
    }
    return dheader + 4;
}
