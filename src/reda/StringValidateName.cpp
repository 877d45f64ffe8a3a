#include "reda/String.h"

#include <ctype.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

static QELBool REDAString_charactersEqual(char a, char b, int32_t caseMode)
{
    if (caseMode == REDA_STRING_CASE_SENSITIVE) {
        return a == b;
    }
    if (caseMode == REDA_STRING_CASE_INSENSITIVE) {
        return tolower((unsigned char)a) == tolower((unsigned char)b);
    }
    return QEL_FALSE;
}

/* Levenshtein distance in a (n + 1) x (m + 1) table; -1 when the table cannot be allocated. */
static int32_t REDAString_editDistance(const char *name, const char *candidate, int32_t caseMode)
{
    size_t n = strlen(name);
    size_t m = strlen(candidate);
    size_t columns = m + 1;
    int32_t *table = nullptr;
    if (QELOsapiHeap_allocateArray(&table, (uint64_t)(n + 1) * columns, int32_t) == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "error allocating memory");
        return -1;
    }
    for (size_t i = 0; i <= n; ++i) {
        table[i * columns] = (int32_t)i;
    }
    for (size_t j = 0; j <= m; ++j) {
        table[j] = (int32_t)j;
    }
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            int32_t substitution = table[(i - 1) * columns + (j - 1)] +
                                   (REDAString_charactersEqual(name[i - 1], candidate[j - 1], caseMode) ? 0 : 1);
            int32_t deletion = table[(i - 1) * columns + j] + 1;
            int32_t insertion = table[i * columns + (j - 1)] + 1;
            int32_t best = substitution < deletion ? substitution : deletion;
            table[i * columns + j] = best < insertion ? best : insertion;
        }
    }
    int32_t distance = table[n * columns + m];
    QELOsapiHeap_freeArray(table);
    return distance;
}

QELBool REDAString_validateName(int32_t *bestIndex, int32_t *bestDistance, const char *name,
                                const char *const *candidates, int32_t caseMode)
{
    int32_t best = -1;
    for (int32_t index = 0; candidates[index] != nullptr && candidates[index][0] != '\0'; ++index) {
        int32_t distance = REDAString_editDistance(name, candidates[index], caseMode);
        if (distance < 0) {
            return QEL_FALSE;
        }
        if (best < 0 || distance < best) {
            best = distance;
            if (bestIndex != nullptr) {
                *bestIndex = index;
            }
            if (bestDistance != nullptr) {
                *bestDistance = distance;
            }
            if (distance == 0) {
                return QEL_TRUE;
            }
        }
    }
    return QEL_FALSE;
}
