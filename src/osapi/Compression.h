#ifndef QEL_OSAPI_COMPRESSION_H
#define QEL_OSAPI_COMPRESSION_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * Two interchangeable one-shot compression plug-ins, over zlib and over
 * bzip2, with one level scale and one set of results: 0 success, -1 failure,
 * -2 a level the library cannot honour (bzip2 without compression).
 */
#define QEL_OSAPI_COMPRESSION_CLASS_ID_ZLIB 1
#define QEL_OSAPI_COMPRESSION_CLASS_ID_BZIP2 2

#define QEL_OSAPI_COMPRESSION_LEVEL_DEFAULT 0u
#define QEL_OSAPI_COMPRESSION_LEVEL_NONE 1u
#define QEL_OSAPI_COMPRESSION_LEVEL_FASTEST 2u
#define QEL_OSAPI_COMPRESSION_LEVEL_BEST 3u

#define QEL_OSAPI_COMPRESSION_OK 0
#define QEL_OSAPI_COMPRESSION_FAILURE (-1)
#define QEL_OSAPI_COMPRESSION_LEVEL_UNSUPPORTED (-2)

struct QELOsapiCompressionPlugin;

/* lengthInOut: the destination's capacity in, the length produced out. */
typedef int (*QELOsapiCompressionCompressFunction)(const QELOsapiCompressionPlugin *plugin, void *destination,
                                                   int32_t *lengthInOut, const void *source, uint32_t sourceLength,
                                                   uint32_t level);
typedef int (*QELOsapiCompressionUncompressFunction)(const QELOsapiCompressionPlugin *plugin, void *destination,
                                                     int32_t *lengthInOut, const void *source,
                                                     uint32_t sourceLength);
typedef int (*QELOsapiCompressionNothingFunction)(void);

struct QELOsapiCompressionPlugin {
    int32_t classId;
    QELOsapiCompressionCompressFunction compress;
    QELOsapiCompressionUncompressFunction uncompress;
    QELOsapiCompressionNothingFunction reserved; /* takes nothing, gives 0 */
};

extern const QELOsapiCompressionPlugin QELOsapi_g_zlibPlugin;
extern const QELOsapiCompressionPlugin QELOsapi_g_bzip2Plugin;

int QELOsapi_Zlib_compress(const QELOsapiCompressionPlugin *plugin, void *destination, int32_t *lengthInOut,
                           const void *source, uint32_t sourceLength, uint32_t level);
int QELOsapi_Zlib_uncompress(const QELOsapiCompressionPlugin *plugin, void *destination, int32_t *lengthInOut,
                             const void *source, uint32_t sourceLength);
int QELOsapi_Bzip2_compress(const QELOsapiCompressionPlugin *plugin, void *destination, int32_t *lengthInOut,
                            const void *source, uint32_t sourceLength, uint32_t level);
int QELOsapi_Bzip2_uncompress(const QELOsapiCompressionPlugin *plugin, void *destination, int32_t *lengthInOut,
                              const void *source, uint32_t sourceLength);

#endif
