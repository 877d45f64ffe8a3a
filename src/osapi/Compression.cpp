#include "osapi/Compression.h"

#include <bzlib.h>
#include <limits.h>
#include <zlib.h>

#include "log/CommonMessages.h"
#include "osapi/OsapiLogMessages.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_COMPRESSION);

/* What each library receives for a level; a refused level gives its result instead. */
struct QELOsapiCompressionLevelRow {
    uint32_t level;
    int zlibLevel;
    int zlibRefusal; /* 0: accepted */
    int bzip2BlockSize;
    int bzip2Refusal; /* 0: accepted */
};

static const QELOsapiCompressionLevelRow QELOsapiCompression_g_levels[] = {
    {QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT, Z_DEFAULT_COMPRESSION, 0, 9, 0},
    {QEL_OSAPI_COMPRESSION_LEVEL_NONE, Z_NO_COMPRESSION, 0, 0, QEL_OSAPI_COMPRESSION_LEVEL_UNSUPPORTED},
    {QEL_OSAPI_COMPRESSION_LEVEL_FASTEST, Z_BEST_SPEED, 0, 1, 0},
    {QEL_OSAPI_COMPRESSION_LEVEL_BEST, Z_BEST_COMPRESSION, 0, 9, 0},
};

/* How each library's result is reported. */
struct QELOsapiCompressionResultRow {
    int zlibResult;
    int bzip2Result;
    const QELLogMessage *record;
};

static const QELOsapiCompressionResultRow QELOsapiCompression_g_results[] = {
    {Z_BUF_ERROR, BZ_OUTBUFF_FULL, &QEL_OSAPI_LOG_COMPRESSION_BUFFER_TOO_SMALL},
    {Z_MEM_ERROR, BZ_MEM_ERROR, &QEL_OSAPI_LOG_COMPRESSION_OUT_OF_MEMORY},
    {Z_DATA_ERROR, BZ_DATA_ERROR, &QEL_OSAPI_LOG_COMPRESSION_DATA_CORRUPTED},
};

#define QEL_OSAPI_ARRAY_COUNT(ARRAY) (sizeof(ARRAY) / sizeof((ARRAY)[0]))

static const QELOsapiCompressionLevelRow *QELOsapiCompression_findLevel(uint32_t level)
{
    for (size_t i = 0; i < QEL_OSAPI_ARRAY_COUNT(QELOsapiCompression_g_levels); ++i) {
        if (QELOsapiCompression_g_levels[i].level == level) {
            return &QELOsapiCompression_g_levels[i];
        }
    }
    return nullptr;
}

static int QELOsapiCompression_mapResult(const char *method, bool zlib, int result)
{
    if (result == (zlib ? Z_OK : BZ_OK)) {
        return QEL_OSAPI_COMPRESSION_OK;
    }
    const QELLogMessage *record = &QEL_OSAPI_LOG_COMPRESSION_LIBRARY_ERROR;
    for (size_t i = 0; i < QEL_OSAPI_ARRAY_COUNT(QELOsapiCompression_g_results); ++i) {
        const QELOsapiCompressionResultRow *row = &QELOsapiCompression_g_results[i];
        if (result == (zlib ? row->zlibResult : row->bzip2Result)) {
            record = row->record;
            break;
        }
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, *record);
    return QEL_OSAPI_COMPRESSION_FAILURE;
}

/* A negative capacity would reach the library as a huge unsigned one: it is refused. */
static bool QELOsapiCompression_checkArguments(const char *method, void *destination, int32_t *lengthInOut,
                                               const void *source)
{
    if (destination == nullptr || lengthInOut == nullptr || source == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_PRECONDITION_s,
                      destination == nullptr   ? "destination == NULL"
                      : lengthInOut == nullptr ? "lengthInOut == NULL"
                                               : "source == NULL");
        return false;
    }
    if (*lengthInOut < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_PRECONDITION_s, "*lengthInOut < 0");
        return false;
    }
    return true;
}

/* Stores the library's length; a length beyond 32 bits signed is a failure. */
static bool QELOsapiCompression_storeLength(const char *method, int32_t *lengthInOut, uint64_t length)
{
    if (length > (uint64_t)INT32_MAX) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "lengthInOut exceeds max. integer value");
        *lengthInOut = INT32_MAX;
        return false;
    }
    *lengthInOut = (int32_t)length;
    return true;
}

int QELOsapi_Zlib_compress(const QELOsapiCompressionPlugin *, void *destination, int32_t *lengthInOut,
                           const void *source, uint32_t sourceLength, uint32_t level)
{
    static const char method[] = "QELOsapi_Zlib_compress";
    const QELOsapiCompressionLevelRow *row = QELOsapiCompression_findLevel(level);
    if (row == nullptr || row->zlibRefusal != 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_OSAPI_LOG_COMPRESSION_INVALID_LEVEL);
        return row == nullptr ? QEL_OSAPI_COMPRESSION_FAILURE : row->zlibRefusal;
    }
    if (!QELOsapiCompression_checkArguments(method, destination, lengthInOut, source)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    uLongf length = (uLongf)*lengthInOut;
    int result = compress2((Bytef *)destination, &length, (const Bytef *)source, (uLong)sourceLength,
                           row->zlibLevel);
    if (!QELOsapiCompression_storeLength(method, lengthInOut, length)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    return QELOsapiCompression_mapResult(method, true, result);
}

int QELOsapi_Zlib_uncompress(const QELOsapiCompressionPlugin *, void *destination, int32_t *lengthInOut,
                             const void *source, uint32_t sourceLength)
{
    static const char method[] = "QELOsapi_Zlib_uncompress";
    if (!QELOsapiCompression_checkArguments(method, destination, lengthInOut, source)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    uLongf length = (uLongf)*lengthInOut;
    int result;
    if (length == 0) {
        /*
         * Given no room, zlib inflates into a byte of its own and reports a stream of one byte as a success of
         * length 0. A byte of room of ours tells whether the data needed any: then the buffer is too small.
         */
        Bytef probe;
        uLongf probeLength = 1;
        result = uncompress(&probe, &probeLength, (const Bytef *)source, (uLong)sourceLength);
        if (result == Z_OK && probeLength > 0) {
            result = Z_BUF_ERROR;
        }
    } else {
        result = uncompress((Bytef *)destination, &length, (const Bytef *)source, (uLong)sourceLength);
    }
    if (!QELOsapiCompression_storeLength(method, lengthInOut, length)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    return QELOsapiCompression_mapResult(method, true, result);
}

int QELOsapi_Bzip2_compress(const QELOsapiCompressionPlugin *, void *destination, int32_t *lengthInOut,
                            const void *source, uint32_t sourceLength, uint32_t level)
{
    static const char method[] = "QELOsapi_Bzip2_compress";
    const QELOsapiCompressionLevelRow *row = QELOsapiCompression_findLevel(level);
    if (row == nullptr || row->bzip2Refusal != 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_OSAPI_LOG_COMPRESSION_INVALID_LEVEL);
        return row == nullptr ? QEL_OSAPI_COMPRESSION_FAILURE : row->bzip2Refusal;
    }
    if (!QELOsapiCompression_checkArguments(method, destination, lengthInOut, source)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    unsigned int length = (unsigned int)*lengthInOut;
    int result = BZ2_bzBuffToBuffCompress((char *)destination, &length, (char *)source, sourceLength,
                                          row->bzip2BlockSize, 0, 0);
    if (!QELOsapiCompression_storeLength(method, lengthInOut, length)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    return QELOsapiCompression_mapResult(method, false, result);
}

int QELOsapi_Bzip2_uncompress(const QELOsapiCompressionPlugin *, void *destination, int32_t *lengthInOut,
                              const void *source, uint32_t sourceLength)
{
    static const char method[] = "QELOsapi_Bzip2_uncompress";
    if (!QELOsapiCompression_checkArguments(method, destination, lengthInOut, source)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    unsigned int length = (unsigned int)*lengthInOut;
    int result = BZ2_bzBuffToBuffDecompress((char *)destination, &length, (char *)source, sourceLength, 0, 0);
    if (!QELOsapiCompression_storeLength(method, lengthInOut, length)) {
        return QEL_OSAPI_COMPRESSION_FAILURE;
    }
    return QELOsapiCompression_mapResult(method, false, result);
}

static int QELOsapiCompression_nothing(void)
{
    return 0;
}

const QELOsapiCompressionPlugin QELOsapi_g_zlibPlugin = {QEL_OSAPI_COMPRESSION_CLASS_ID_ZLIB, QELOsapi_Zlib_compress,
                                                        QELOsapi_Zlib_uncompress, QELOsapiCompression_nothing};
const QELOsapiCompressionPlugin QELOsapi_g_bzip2Plugin = {QEL_OSAPI_COMPRESSION_CLASS_ID_BZIP2,
                                                         QELOsapi_Bzip2_compress, QELOsapi_Bzip2_uncompress,
                                                         QELOsapiCompression_nothing};
