#ifndef QEL_DISC_BUILTINTYPEOBJECTLB_H
#define QEL_DISC_BUILTINTYPEOBJECTLB_H

#include "disc/BuiltinParameter.h"
#include "typeobject/TypeObjectFactory.h"

/*
 * An endpoint's TypeObject in compressed form: classId (1 zlib, 2 bzip2),
 * the uncompressed size, the compressed length, the compressed octets.
 */

#define DISC_BUILTIN_COMPRESSION_CLASS_ZLIB 1
#define DISC_BUILTIN_COMPRESSION_CLASS_BZIP2 2
/* The strongest setting of either algorithm. */
#define DISC_BUILTIN_COMPRESSION_LEVEL 3

/* What the writer passes in the endpoint plug-in QoS position. */
struct DISCBuiltinTypeObjectLbParams {
    int32_t classId;
    QELCdrTypeObjectFactory *factory;
};

/* The value is the QELCdrTypeObject; compressed straight into the parameter. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeTypeObjectLb);
/*
 * Makes *typeObject through the factory from the decompressed octets, which
 * must be exactly the announced size; rootId receives the root type's key.
 */
QELBool DISCBuiltin_deserializeTypeObjectLb(void *endpointData, QELCdrTypeObjectFactory *factory,
                                            QELCdrTypeObject **typeObject, QELCdrStream *stream,
                                            QELCdrTypeObjectTypeIdKey *rootId);

#endif
