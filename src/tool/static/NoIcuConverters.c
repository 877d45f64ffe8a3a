/* The statically linked tool takes libxml2 from its archive, which was built
 * to fall back on ICU's converters for an encoding that neither libxml2 itself
 * nor iconv knows. The tool only ever hands libxml2 the UTF-8 text it wrote
 * itself, so that fallback is never reached; linking ICU for it would bring
 * ICU's whole data table (about 31 MB) into the program. These definitions
 * stand in for the converter entry points libxml2 names: opening a converter
 * fails as ICU's does when its data is missing, and libxml2 then reports the
 * encoding as unsupported. The header's renaming gives each definition the
 * versioned name libxml2 was linked against. Their parameters go unused. */
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

UConverter *ucnv_open(const char *converterName, UErrorCode *err)
{
    if (err != NULL && !U_FAILURE(*err)) {
        *err = U_FILE_ACCESS_ERROR;
    }
    return NULL;
}

void ucnv_close(UConverter *converter)
{
}

/* No converter is ever opened, so nothing below is reached with one: each
 * fails the way ICU fails on a call that has no converter to work on. */
static void NoIcuConverters_refuse(UErrorCode *err)
{
    if (err != NULL && !U_FAILURE(*err)) {
        *err = U_ILLEGAL_ARGUMENT_ERROR;
    }
}

void ucnv_setToUCallBack(UConverter *converter, UConverterToUCallback newAction, const void *newContext,
                         UConverterToUCallback *oldAction, const void **oldContext, UErrorCode *err)
{
    NoIcuConverters_refuse(err);
}

void ucnv_setFromUCallBack(UConverter *converter, UConverterFromUCallback newAction, const void *newContext,
                           UConverterFromUCallback *oldAction, const void **oldContext, UErrorCode *err)
{
    NoIcuConverters_refuse(err);
}

void ucnv_convertEx(UConverter *targetCnv, UConverter *sourceCnv, char **target, const char *targetLimit,
                    const char **source, const char *sourceLimit, UChar *pivotStart, UChar **pivotSource,
                    UChar **pivotTarget, const UChar *pivotLimit, UBool reset, UBool flush, UErrorCode *pErrorCode)
{
    NoIcuConverters_refuse(pErrorCode);
}

/* Stopping at a bad character leaves the error as it is, as ICU's own callbacks do. */
void UCNV_FROM_U_CALLBACK_STOP(const void *context, UConverterFromUnicodeArgs *fromUArgs, const UChar *codeUnits,
                               int32_t length, UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *err)
{
}

void UCNV_TO_U_CALLBACK_STOP(const void *context, UConverterToUnicodeArgs *toUArgs, const char *codeUnits,
                             int32_t length, UConverterCallbackReason reason, UErrorCode *err)
{
}
