/* The value grammars of the policy elements: signed, unsigned, boolean and enumerators. */

#include <ctype.h>
#include <limits.h>
#include <string.h>

#include "dds/qos/PolicyHelpers.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "reda/String.h"

struct DDS_XMLQosSymbol {
    const char *name;
    int64_t value;
    DDS_Boolean prefixed; /* also accepted behind "DDS_" */
};

static const DDS_XMLQosSymbol DDS_XML_QOS_SIGNED_SYMBOLS[] = {
    {"LENGTH_UNLIMITED", -1, DDS_BOOLEAN_TRUE},
    {"LENGTH_AUTO", -2, DDS_BOOLEAN_TRUE},
    {"AUTO_COUNT", -2, DDS_BOOLEAN_TRUE},
    {"AUTO_MAX_TOTAL_INSTANCES", 0, DDS_BOOLEAN_TRUE},
    {"DURATION_INFINITE_SEC", 0x7FFFFFFF, DDS_BOOLEAN_TRUE},
    {"DURATION_AUTO_SEC", -1, DDS_BOOLEAN_TRUE},
    {"DURATION_ZERO_SEC", 0, DDS_BOOLEAN_TRUE},
    {"THREAD_PRIORITY_DEFAULT", 0, DDS_BOOLEAN_TRUE},
    {"THREAD_PRIORITY_HIGH", 3, DDS_BOOLEAN_TRUE},
    {"MAX_PRIORITY", 3, DDS_BOOLEAN_FALSE},
    {"THREAD_PRIORITY_ABOVE_NORMAL", 2, DDS_BOOLEAN_TRUE},
    {"THREAD_PRIORITY_NORMAL", 0, DDS_BOOLEAN_TRUE},
    {"NORM_PRIORITY", 0, DDS_BOOLEAN_FALSE},
    {"THREAD_PRIORITY_BELOW_NORMAL", -2, DDS_BOOLEAN_TRUE},
    {"THREAD_PRIORITY_LOW", -3, DDS_BOOLEAN_TRUE},
    {"MIN_PRIORITY", -3, DDS_BOOLEAN_FALSE},
    {"THREAD_STACK_SIZE_DEFAULT", -1, DDS_BOOLEAN_TRUE},
};

static const DDS_XMLQosSymbol DDS_XML_QOS_UNSIGNED_SYMBOLS[] = {
    {"DURATION_INFINITE_NSEC", 0x7FFFFFFF, DDS_BOOLEAN_TRUE},
    {"DURATION_AUTO_NSEC", 0, DDS_BOOLEAN_TRUE},
    {"DURATION_ZERO_NSEC", 0, DDS_BOOLEAN_TRUE},
    {"RTPS_AUTO_ID", 0, DDS_BOOLEAN_TRUE},
};

#define DDS_XML_QOS_PREFIX "DDS_"
#define DDS_XML_QOS_PREFIX_LENGTH 4

/* The name as written, or behind "DDS_" when allowed; case is ignored. */
static DDS_Boolean DDS_XMLQosGrammar_isName(const char *text, const char *name, DDS_Boolean prefixed)
{
    if (REDAString_compareIgnoreCase(text, name) == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    return prefixed && REDAString_compareIgnoreCaseN(text, DDS_XML_QOS_PREFIX, DDS_XML_QOS_PREFIX_LENGTH) == 0 &&
           REDAString_compareIgnoreCase(text + DDS_XML_QOS_PREFIX_LENGTH, name) == 0;
}

static const DDS_XMLQosSymbol *DDS_XMLQosGrammar_findSymbol(const char *text, const DDS_XMLQosSymbol *symbols,
                                                            size_t count)
{
    /* Most values are numbers: a name can only match text that starts with its own first letter or with the prefix's. */
    if (text[0] >= '0' && text[0] <= '9') {
        return nullptr; /* every name and the prefix begin with a letter */
    }
    int first = toupper((unsigned char)text[0]);
    DDS_Boolean mayBePrefixed = first == toupper((unsigned char)DDS_XML_QOS_PREFIX[0]);
    for (size_t i = 0; i < count; ++i) {
        if (first != toupper((unsigned char)symbols[i].name[0]) && !(mayBePrefixed && symbols[i].prefixed)) {
            continue;
        }
        if (DDS_XMLQosGrammar_isName(text, symbols[i].name, symbols[i].prefixed)) {
            return &symbols[i];
        }
    }
    return nullptr;
}

DDS_Boolean DDS_XMLQosGrammar_parseLong(const char *text, DDS_Long *value)
{
    const DDS_XMLQosSymbol *symbol =
        DDS_XMLQosGrammar_findSymbol(text, DDS_XML_QOS_SIGNED_SYMBOLS, sizeof(DDS_XML_QOS_SIGNED_SYMBOLS) /
                                                                           sizeof(DDS_XML_QOS_SIGNED_SYMBOLS[0]));
    if (symbol != nullptr) {
        *value = (DDS_Long)symbol->value;
        return DDS_BOOLEAN_TRUE;
    }
    int64_t parsed = 0;
    const QELBool hasDigits = DDS_XMLHelper_readSigned(&parsed, text);
    /* A 64-bit result saturates at the 32-bit limits, as the 32-bit conversion would. */
    if (parsed > INT32_MAX) {
        parsed = INT32_MAX;
    } else if (parsed < INT32_MIN) {
        parsed = INT32_MIN;
    }
    *value = (DDS_Long)parsed;
    return hasDigits ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQosGrammar_parseUnsignedLong(const char *text, DDS_UnsignedLong *value)
{
    const DDS_XMLQosSymbol *symbol = DDS_XMLQosGrammar_findSymbol(
        text, DDS_XML_QOS_UNSIGNED_SYMBOLS, sizeof(DDS_XML_QOS_UNSIGNED_SYMBOLS) / sizeof(DDS_XML_QOS_UNSIGNED_SYMBOLS[0]));
    if (symbol != nullptr) {
        *value = (DDS_UnsignedLong)symbol->value;
        return DDS_BOOLEAN_TRUE;
    }
    uint32_t number = 0;
    if (!DDS_XMLHelper_readUnsigned32(&number, text)) {
        *value = 0;
        return DDS_BOOLEAN_FALSE;
    }
    *value = (DDS_UnsignedLong)number;
    return DDS_BOOLEAN_TRUE;
}

static const char *const DDS_XML_QOS_TRUE_WORDS[] = {"true", "yes", "DDS_BOOLEAN_TRUE", "BOOLEAN_TRUE"};
static const char *const DDS_XML_QOS_FALSE_WORDS[] = {"false", "no", "DDS_BOOLEAN_FALSE", "BOOLEAN_FALSE"};

DDS_Boolean DDS_XMLQosGrammar_parseBoolean(const char *text, DDS_Boolean *value)
{
    if (strcmp(text, "1") == 0) {
        *value = DDS_BOOLEAN_TRUE;
        return DDS_BOOLEAN_TRUE;
    }
    if (strcmp(text, "0") == 0) {
        *value = DDS_BOOLEAN_FALSE;
        return DDS_BOOLEAN_TRUE;
    }
    for (const char *word : DDS_XML_QOS_TRUE_WORDS) {
        if (REDAString_compareIgnoreCase(text, word) == 0) {
            *value = DDS_BOOLEAN_TRUE;
            return DDS_BOOLEAN_TRUE;
        }
    }
    for (const char *word : DDS_XML_QOS_FALSE_WORDS) {
        if (REDAString_compareIgnoreCase(text, word) == 0) {
            *value = DDS_BOOLEAN_FALSE;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQosGrammar_matchEnumerator(const char *text, const DDS_XMLQosEnumerator *table, size_t count,
                                              int32_t *value)
{
    for (size_t i = 0; i < count; ++i) {
        if (DDS_XMLQosGrammar_isName(text, table[i].name, DDS_BOOLEAN_TRUE)) {
            *value = table[i].value;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQosGrammar_matchEnumName(const char *text, const DDS_QosEnumName *names, size_t count,
                                            int32_t *value)
{
    /* As for symbols: a name can only match text that starts with its own first letter or with the prefix's. */
    int first = toupper((unsigned char)text[0]);
    DDS_Boolean mayBePrefixed = first == toupper((unsigned char)DDS_XML_QOS_PREFIX[0]);
    for (size_t i = 0; i < count; ++i) {
        if (!mayBePrefixed && first != toupper((unsigned char)names[i].name[0])) {
            continue;
        }
        if (DDS_XMLQosGrammar_isName(text, names[i].name, DDS_BOOLEAN_TRUE)) {
            *value = names[i].value;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}
