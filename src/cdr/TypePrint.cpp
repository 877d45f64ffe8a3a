#include "cdr/TypePrint.h"

#include <stdio.h>
#include <string.h>

#include "log/Log.h"

namespace {

void printIndent(int32_t indent)
{
    for (int32_t i = 0; i < indent; ++i)
        QELLog_debugPrint("   ");
}

uint32_t decimalDigits(uint32_t value)
{
    uint32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

/* Labels hold at most this many characters. */
const size_t kLabelMax = 64;

} // namespace

const void *QELCdrType_printPreamble(const void *value, const char *name, int32_t indent)
{
    printIndent(indent);
    if (name != nullptr)
        QELLog_debugPrint("%s: ", name);
    if (value == nullptr)
        QELLog_debugPrint("NULL\n");
    return value;
}

const void *QELCdrType_printComplexPreamble(const void *value, const char *name, int32_t indent)
{
    if (name != nullptr) {
        printIndent(indent);
        QELLog_debugPrint("%s:\n", name);
    }
    if (value == nullptr) {
        printIndent(indent + 1);
        QELLog_debugPrint("NULL\n");
    }
    return value;
}

void QELCdrType_printIntegral(const void *value, const char *name, int32_t indent, int32_t kind)
{
    if (QELCdrType_printPreamble(value, name, indent) == nullptr)
        return;
    if (kind == 4) {
        uint16_t v;
        memcpy(&v, value, sizeof(v));
        QELLog_debugPrint("%d\n", (int)v);
    } else {
        int32_t v;
        memcpy(&v, value, sizeof(v));
        QELLog_debugPrint("%d\n", (int)v);
    }
}

void QELCdrType_printUnsignedShort(const void *value, const char *name, int32_t indent)
{
    if (QELCdrType_printPreamble(value, name, indent) == nullptr)
        return;
    uint16_t v;
    memcpy(&v, value, sizeof(v));
    QELLog_debugPrint("%hu\n", (unsigned short)v);
}

void QELCdrType_printLong(const void *value, const char *name, int32_t indent)
{
    if (QELCdrType_printPreamble(value, name, indent) == nullptr)
        return;
    int32_t v;
    memcpy(&v, value, sizeof(v));
    QELLog_debugPrint("%d\n", (int)v);
}

void QELCdrType_printUnsignedLong(const void *value, const char *name, int32_t indent)
{
    if (QELCdrType_printPreamble(value, name, indent) == nullptr)
        return;
    uint32_t v;
    memcpy(&v, value, sizeof(v));
    QELLog_debugPrint("%u\n", (unsigned)v);
}

void QELCdrType_printString(const char *string, const char *name, int32_t indent)
{
    printIndent(indent);
    if (name != nullptr)
        QELLog_debugPrint("%s: ", name);
    if (string == nullptr) {
        QELLog_debugPrint("NULL\n");
    } else {
        QELLog_debugPrint("\"%s\"\n", string);
    }
}

void QELCdrType_printArray(const void *array, uint32_t count, uint32_t elementSize,
                           QELCdrTypePrintFunction elementPrinter, const char *name, int32_t indent)
{
    if (QELCdrType_printComplexPreamble(array, name, indent) == nullptr || count == 0)
        return;
    /* The label format: the name with every '%' made harmless, then the index field. */
    uint32_t width = decimalDigits(count - 1);
    char base[kLabelMax + 1];
    size_t n = 0;
    for (const char *p = name != nullptr ? name : ""; *p != '\0' && n < kLabelMax; ++p) {
        base[n++] = *p == '%' ? '?' : *p;
    }
    if (n + width + 2 > kLabelMax)
        n = kLabelMax - 3 - (width > 3 ? width : 3);
    base[n] = '\0';
    char format[kLabelMax + 16];
    snprintf(format, sizeof(format), "%s[%%%ud]", base, (unsigned)width);
    const QELCdrTypePrintFunction integral = QELCdrType_integralElementPrinter();
    const char *element = static_cast<const char *>(array);
    for (uint32_t j = 0; j < count; ++j, element += elementSize) {
        char label[kLabelMax + 16];
        snprintf(label, sizeof(label), format, (unsigned)j);
        if (elementPrinter == integral) {
            printIndent(indent + 1);
            QELLog_debugPrint("%s: ", label);
            if (elementSize == 2) {
                uint16_t v;
                memcpy(&v, element, sizeof(v));
                QELLog_debugPrint("%d\n", (int)v);
            } else {
                int32_t v;
                memcpy(&v, element, sizeof(v));
                QELLog_debugPrint("%d\n", (int)v);
            }
        } else if (elementPrinter != nullptr) {
            elementPrinter(element, label, indent + 1);
        }
    }
}
