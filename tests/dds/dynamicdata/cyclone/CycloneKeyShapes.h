#ifndef QEL_TESTS_DDS_DYNAMICDATA_CYCLONE_CYCLONEKEYSHAPES_H
#define QEL_TESTS_DDS_DYNAMICDATA_CYCLONE_CYCLONEKEYSHAPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Cyclone DDS's side of the key-shape table (KeyShapes.idl): one sample of
 * each shape, written by a Cyclone writer offering XCDR (xcdr2 0) or XCDR2
 * (xcdr2 1) alone, then disposed, and both taken back by a reader of the
 * same participant. Gives the sample's serialized form and the disposal's
 * serialized key as that writer sends them (encapsulation header first;
 * cycloneKeyShapeFree releases each) and the key hash Cyclone computes for
 * the sample. The participant sends nothing beyond its process. 1 on success.
 */
int cycloneKeyShapeCount(void);
const char *cycloneKeyShapeName(int shape);
int cycloneKeyShapeWrite(int shape, int xcdr2, unsigned char keyHash[16], unsigned char **bytes, uint32_t *size,
                         unsigned char **keyBytes, uint32_t *keySize);
/* The key hash Cyclone computes for key, a disposal's serialized key of the shape (header first). 1 on success. */
int cycloneKeyShapeHashOfKey(int shape, const unsigned char *key, uint32_t keySize, unsigned char keyHash[16]);
/* Whether Cyclone takes bytes (header first) as a sample of the shape, as its reader of the shape reads them. 1 if so. */
int cycloneKeyShapeAccepts(int shape, const unsigned char *bytes, uint32_t size);
void cycloneKeyShapeFree(unsigned char *bytes);

#ifdef __cplusplus
}
#endif

#endif
