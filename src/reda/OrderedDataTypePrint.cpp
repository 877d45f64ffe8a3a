#include "reda/OrderedDataType.h"

#include "log/Log.h"
#include "osapi/Utility.h"
#include "reda/String.h"
#include "reda/WeakReference.h"

static void REDAOrderedDataType_printPrefix(const char *name, int indent)
{
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
}

void REDAOrderedDataType_printInt(const void *value, const char *name, int indent)
{
    const uint32_t *w = (const uint32_t *)value;
    REDAOrderedDataType_printPrefix(name, indent);
    QELLog_debugPrint("%#X\n", w[0]);
}

void REDAOrderedDataType_printDoubleInt(const void *value, const char *name, int indent)
{
    const uint32_t *w = (const uint32_t *)value;
    REDAOrderedDataType_printPrefix(name, indent);
    QELLog_debugPrint("%#X,%#X\n", w[0], w[1]);
}

void REDAOrderedDataType_printTripleInt(const void *value, const char *name, int indent)
{
    const uint32_t *w = (const uint32_t *)value;
    REDAOrderedDataType_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X\n", w[0], w[1], w[2]);
}

void REDAOrderedDataType_printQuadInt(const void *value, const char *name, int indent)
{
    const uint32_t *w = (const uint32_t *)value;
    REDAOrderedDataType_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %#X\n", w[0], w[1], w[2], w[3]);
}

void REDAOrderedDataType_printQuintInt(const void *value, const char *name, int indent)
{
    const uint32_t *w = (const uint32_t *)value;
    REDAOrderedDataType_printPrefix(name, indent);
    QELLog_debugPrint("%#x, %#X, %#X, %#X, %#X\n", w[0], w[1], w[2], w[3], w[4]);
}

void REDAWeakReference_print(const void *value, const char *name, int indent)
{
    const REDAWeakReference *reference = (const REDAWeakReference *)value;
    REDAOrderedDataType_printPrefix(name, indent);
    QELLog_debugPrint("(%p,%X,%X)\n", (void *)reference->manager, (unsigned)reference->slot, reference->epoch);
}

int REDAWeakReference_compare(const void *left, const void *right)
{
    const REDAWeakReference *l = (const REDAWeakReference *)left;
    const REDAWeakReference *r = (const REDAWeakReference *)right;
    if (l->slot != r->slot) {
        return (l->slot < r->slot) ? -1 : 1;
    }
    if (l->epoch != r->epoch) {
        return (l->epoch < r->epoch) ? -1 : 1;
    }
    if (l->manager != r->manager) {
        return ((uintptr_t)l->manager < (uintptr_t)r->manager) ? -1 : 1;
    }
    return 0;
}

/* Writes `words` words as "%#X" joined by commas when the buffer holds the longest such text. */
static char *REDAOrderedDataType_toString(const uint32_t *w, int words, REDABuffer *text)
{
    const int32_t longest = words * 10 + (words - 1) + 1; /* "0XFFFFFFFF" per word, commas, terminator */
    if (text->length < longest) {
        return nullptr;
    }
    int written = 0;
    for (int i = 0; i < words; ++i) {
        int n = QELOsapiUtility_snprintf(text->pointer + written, (size_t)(longest - written), i == 0 ? "%#X" : ",%#X",
                                         w[i]);
        if (n < 0) {
            return nullptr;
        }
        written += n;
    }
    text->length = longest;
    return text->pointer;
}

char *REDAOrderedDataType_toStringInt(const void *value, REDABuffer *text)
{
    return REDAOrderedDataType_toString((const uint32_t *)value, 1, text);
}

char *REDAOrderedDataType_toStringQuadInt(const void *value, REDABuffer *text)
{
    return REDAOrderedDataType_toString((const uint32_t *)value, 4, text);
}

char *REDAOrderedDataType_toStringQuintInt(const void *value, REDABuffer *text)
{
    return REDAOrderedDataType_toString((const uint32_t *)value, 5, text);
}

const char *REDAOrderedDataType_quadIntText(const void *value, char *text, size_t size)
{
    REDABuffer buffer = {
        size < REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH ? 0 : (int32_t)REDA_ORDERED_DATA_TYPE_QUAD_INT_TEXT_LENGTH,
        text};
    const char *printed = REDAOrderedDataType_toString((const uint32_t *)value, 4, &buffer);
    if (printed == nullptr && size > 0) {
        text[0] = '\0';
    }
    return printed != nullptr ? printed : "";
}
