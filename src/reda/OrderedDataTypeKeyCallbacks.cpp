#include <string.h>

#include "log/Log.h"
#include "reda/OrderedDataType.h"
#include "reda/String.h"

int REDAOrderedDataType_compareFourOctets(const void *left, const void *right)
{
    const int result = memcmp(left, right, 4);
    return (result > 0) - (result < 0);
}

int REDAOrderedDataType_compareQuadPointer(const void *left, const void *right)
{
    uint32_t a[4];
    uint32_t b[4];
    memcpy(a, left, sizeof(a));
    memcpy(b, right, sizeof(b));
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) {
            return (a[i] < b[i]) ? -1 : 1;
        }
    }
    return 0;
}

int REDAOrderedDataType_compareSequenceNumber(const void *left, const void *right)
{
    struct Key {
        int32_t high;
        uint32_t low;
    };
    Key a;
    Key b;
    memcpy(&a, left, sizeof(a));
    memcpy(&b, right, sizeof(b));
    if (a.high != b.high) {
        return (a.high < b.high) ? -1 : 1;
    }
    if (a.low != b.low) {
        return (a.low < b.low) ? -1 : 1;
    }
    return 0;
}

void REDAOrderedDataType_printString(const void *value, const char *label, int indent)
{
    REDAString_printIndent(indent);
    if (label != nullptr) {
        QELLog_debugPrint("%s: ", label);
    }
    if (value == nullptr) {
        QELLog_debugPrint("NULL\n");
    } else {
        QELLog_debugPrint("%s\n", (const char *)value);
    }
}
