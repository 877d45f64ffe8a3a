#include "reda/String.h"

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

/*
 * Walks a separated list one element at a time. A trailing separator does not
 * start an element, but an empty list is one empty element.
 */
struct REDAStringListWalker {
    const char *next; /* start of the next element, null when done */
};

static void REDAStringListWalker_start(REDAStringListWalker *self, const char *list, QELBool skipQuote)
{
    if (skipQuote && *list == '\'') {
        ++list;
    }
    self->next = list;
}

/* The next element as [start, start + length); false when the list is exhausted. */
static QELBool REDAStringListWalker_next(REDAStringListWalker *self, char separator, const char **start,
                                         int32_t *length)
{
    if (self->next == nullptr) {
        return QEL_FALSE;
    }
    const char *p = self->next;
    while (*p != '\0' && *p != separator) {
        ++p;
    }
    *start = self->next;
    *length = (int32_t)(p - self->next);
    self->next = (*p == separator && p[1] != '\0') ? p + 1 : nullptr;
    return QEL_TRUE;
}

static QELBool REDAString_copyListElement(REDAThresholdString *into, const char *start, int32_t length,
                                          QELBool dropQuote)
{
    if (dropQuote && length > 0 && start[length - 1] == '\'') {
        --length;
    }
    if (!REDAThresholdString_copyInto(into, start, length)) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "copy token");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool REDAString_hasMatchingElementQuoted(const char *listA, const char *listB, char separator,
                                                   REDAStringCompareFunction compare, const void *parameter,
                                                   QELBool quoted)
{
    REDAThresholdString elementA;
    REDAThresholdString elementB;
    REDAThresholdString_initialize(&elementA);
    REDAThresholdString_initialize(&elementB);
    QELBool found = QEL_FALSE;
    QELBool failed = QEL_FALSE;

    REDAStringListWalker walkerB;
    REDAStringListWalker_start(&walkerB, listB, quoted);
    const char *startB;
    int32_t lengthB;
    while (!found && !failed && REDAStringListWalker_next(&walkerB, separator, &startB, &lengthB)) {
        if (!REDAString_copyListElement(&elementB, startB, lengthB, quoted)) {
            failed = QEL_TRUE;
            break;
        }
        REDAStringListWalker walkerA;
        REDAStringListWalker_start(&walkerA, listA, quoted);
        const char *startA;
        int32_t lengthA;
        while (REDAStringListWalker_next(&walkerA, separator, &startA, &lengthA)) {
            if (!REDAString_copyListElement(&elementA, startA, lengthA, quoted)) {
                failed = QEL_TRUE;
                break;
            }
            if (compare(elementA.buffer, elementB.buffer, parameter) == 0) {
                found = QEL_TRUE;
                break;
            }
        }
    }
    REDAThresholdString_finalize(&elementA);
    REDAThresholdString_finalize(&elementB);
    return found && !failed;
}

QELBool REDAString_hasMatchingElementInternal(const char *listA, const char *listB, char separator,
                                              REDAStringCompareFunction compare, const void *parameter)
{
    return REDAString_hasMatchingElementQuoted(listA, listB, separator, compare, parameter, QEL_TRUE);
}

static int REDAString_comparePlain(const char *left, const char *right, const void *)
{
    return REDAString_compare(left, right);
}

static int REDAString_comparePatterns(const char *left, const char *right, const void *)
{
    return REDAString_compareWithPattern(left, right);
}

QELBool REDAString_hasMatchingElement(const char *listA, const char *listB, char separator)
{
    return REDAString_hasMatchingElementInternal(listA, listB, separator, REDAString_comparePlain, nullptr);
}

QELBool REDAString_hasMatchingElementWithPattern(const char *listA, const char *listB, char separator)
{
    return REDAString_hasMatchingElementInternal(listA, listB, separator, REDAString_comparePatterns, nullptr);
}

QELBool REDAString_hasMatchingNameWithPattern(const char *listA, const char *listB, char separator)
{
    return REDAString_hasMatchingElementQuoted(listA, listB, separator, REDAString_comparePatterns, nullptr, QEL_FALSE);
}

QELBool REDAString_hasMatchingElementWithFlags(const char *listA, const char *listB, char separator,
                                               const REDAStringPatternFlags *flagsRecord)
{
    return REDAString_hasMatchingElementInternal(listA, listB, separator, REDAString_compareWithPatternAndFlags,
                                                 flagsRecord);
}

QELBool REDAString_hasPatternsOnly(const char *list, char separator)
{
    REDAThresholdString element;
    REDAThresholdString_initialize(&element);
    QELBool allPatterns = QEL_TRUE;

    REDAStringListWalker walker;
    REDAStringListWalker_start(&walker, list, QEL_FALSE);
    const char *start;
    int32_t length;
    while (REDAStringListWalker_next(&walker, separator, &start, &length)) {
        if (!REDAString_copyListElement(&element, start, length, QEL_FALSE)) {
            break;
        }
        if (!REDAString_isPattern(element.buffer)) {
            allPatterns = QEL_FALSE;
            break;
        }
    }
    REDAThresholdString_finalize(&element);
    return allPatterns;
}
