#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "CycloneKeyShapes.h"
#include "KeyShapes.h"
#include "dds/dds.h"
#include "dds/ddsi/ddsi_keyhash.h"
#include "dds/ddsi/ddsi_serdata.h"

/* The sample of each shape: values whose bytes show where each key member lands. */
static ks_Mixed mixed = {0x11, 0x2122232425262728ll, 0x3132, true, 99};
static ks_DoubleAfterShort doubleAfterShort = {0x0102, 1.5, 99};
static ks_Nested nested = {{0x01020304, 77, 0x0506}, 'c', 99};
static ks_NestedAll nestedAll = {{0x01020304, 0x05060708}, 2.5};
static ks_Seventeen seventeen = {0x0102030405060708ll, 0x1112131415161718ll, 0x21};
static ks_Bounded8 bounded8 = {"abcdefgh", 99};
static ks_Bounded12 bounded12 = {"a"};
static ks_Unbounded unbounded = {"a"};
static ks_EnumKey enumKey = {ks_BLUE, 0x0102};
static ks_ArrayKey arrayKey = {{0x0102, 0x0304, 0x0506}, 0x0708090a};
static ks_AppKey appKey = {0x01020304, "wxyz", 99};
static ks_MutKey mutKey = {0x01020304, 0x0506, 2.5};
static ks_HoldApp holdApp = {{0x01020304, 77}, 0x05};
static ks_HoldMut holdMut = {{0x0102, 77, 0x03}, 0x04050607};
static ks_AliasKey aliasKey = {0x01020304, 'c'};
static ks_Derived derived = {{0x01020304, 77}, 0x0506, 99};
static ks_AppWide appWide = {0x01020304, 0x1112131415161718ll};
static char *mixNames[] = {"ab", "c"};
static int16_t mixShorts[] = {7, -8};
static ks_Mix mix = {0x01020304,   {3, {.d = 2.5}}, {2, 2, mixNames, false}, {2, 2, mixShorts, false},
                     {1.25, -0.5}, {2, {.s = "hi"}}};
static int32_t optionalMaybe = 0x0a0b0c0d;
static ks_Optionals optionals = {0x01020304, &optionalMaybe, NULL, {ks_FAST, {.fast = 0x1112131415161718ll}}, 99};
static ks_TwoPicks twoPicks = {0x01020304, {ks_SLOW, {.slow = -3}}, {ks_OFF, {.other = 5}}};
static double mutPresent = 3.5;
static int32_t mutVals[] = {1, 2, 3};
static ks_MutMix mutMix = {0x01020304, NULL, &mutPresent, "txt", {3, 3, mutVals, false}, {1, {.a = 42}}};
static ks_Arrays arrays = {0x01020304, {{1, 2}, {3, 4}}, {"ab", "cdef"}, {{1, 2, 3}, {4, 5, 6}}, {true, false, true},
                           'z'};
static ks_Defaults defaults = {0x01020304, {5, {.d = 1.5}}, {1, {.a = 9}}, 0x77};
static double finalOptionalC = 0.25;
static ks_FinalOptionals finalOptionals = {0x01020304, NULL, "b", &finalOptionalC, 3.5};

struct Shape {
    const char *name;
    const dds_topic_descriptor_t *descriptor;
    const void *sample;
};

static const struct Shape shapes[] = {
    {"Mixed", &ks_Mixed_desc, &mixed},
    {"DoubleAfterShort", &ks_DoubleAfterShort_desc, &doubleAfterShort},
    {"Nested", &ks_Nested_desc, &nested},
    {"NestedAll", &ks_NestedAll_desc, &nestedAll},
    {"Seventeen", &ks_Seventeen_desc, &seventeen},
    {"Bounded8", &ks_Bounded8_desc, &bounded8},
    {"Bounded12", &ks_Bounded12_desc, &bounded12},
    {"Unbounded", &ks_Unbounded_desc, &unbounded},
    {"EnumKey", &ks_EnumKey_desc, &enumKey},
    {"ArrayKey", &ks_ArrayKey_desc, &arrayKey},
    {"AppKey", &ks_AppKey_desc, &appKey},
    {"MutKey", &ks_MutKey_desc, &mutKey},
    {"HoldApp", &ks_HoldApp_desc, &holdApp},
    {"HoldMut", &ks_HoldMut_desc, &holdMut},
    {"AliasKey", &ks_AliasKey_desc, &aliasKey},
    {"Derived", &ks_Derived_desc, &derived},
    {"AppWide", &ks_AppWide_desc, &appWide},
    {"Mix", &ks_Mix_desc, &mix},
    {"Optionals", &ks_Optionals_desc, &optionals},
    {"TwoPicks", &ks_TwoPicks_desc, &twoPicks},
    {"MutMix", &ks_MutMix_desc, &mutMix},
    {"Arrays", &ks_Arrays_desc, &arrays},
    {"Defaults", &ks_Defaults_desc, &defaults},
    {"FinalOptionals", &ks_FinalOptionals_desc, &finalOptionals},
};

int cycloneKeyShapeCount(void)
{
    return (int)(sizeof(shapes) / sizeof(shapes[0]));
}

const char *cycloneKeyShapeName(int shape)
{
    return shape >= 0 && shape < cycloneKeyShapeCount() ? shapes[shape].name : NULL;
}

void cycloneKeyShapeFree(unsigned char *bytes)
{
    dds_free(bytes);
}

/* A domain of the process alone: no multicast and no peers, so nothing of another program's reaches it. */
static dds_entity_t participant(void)
{
    static dds_entity_t made = 0;
    if (made <= 0) {
        const dds_domainid_t domain = 230;
        const char *config = "<General><AllowMulticast>false</AllowMulticast></General>"
                             "<Discovery><ParticipantIndex>none</ParticipantIndex><Peers/></Discovery>";
        dds_entity_t d = dds_create_domain(domain, config);
        if (d < 0 && d != DDS_RETCODE_PRECONDITION_NOT_MET)
            return d;
        made = dds_create_participant(domain, NULL, NULL);
    }
    return made;
}

static int cycloneKeyShapeRun(int shape, int xcdr2, unsigned char keyHash[16], unsigned char **bytes, uint32_t *size,
                              unsigned char **keyBytes, uint32_t *keySize, const unsigned char *keyIn,
                              uint32_t keyInSize, unsigned char keyInHash[16]);

int cycloneKeyShapeAccepts(int shape, const unsigned char *bytes, uint32_t size)
{
    unsigned char sampleHash[16];
    unsigned char *written = NULL;
    unsigned char *keyBytes = NULL;
    uint32_t writtenSize = 0;
    uint32_t keySize = 0;
    const int ok =
        cycloneKeyShapeRun(shape, 1, sampleHash, &written, &writtenSize, &keyBytes, &keySize, bytes, size, NULL);
    dds_free(written);
    dds_free(keyBytes);
    return ok;
}

int cycloneKeyShapeWrite(int shape, int xcdr2, unsigned char keyHash[16], unsigned char **bytes, uint32_t *size,
                         unsigned char **keyBytes, uint32_t *keySize)
{
    return cycloneKeyShapeRun(shape, xcdr2, keyHash, bytes, size, keyBytes, keySize, NULL, 0, NULL);
}

int cycloneKeyShapeHashOfKey(int shape, const unsigned char *key, uint32_t keySize, unsigned char keyHash[16])
{
    unsigned char sampleHash[16];
    unsigned char *bytes = NULL;
    unsigned char *keyBytes = NULL;
    uint32_t size = 0;
    uint32_t cycloneKeySize = 0;
    const int ok =
        cycloneKeyShapeRun(shape, 1, sampleHash, &bytes, &size, &keyBytes, &cycloneKeySize, key, keySize, keyHash);
    dds_free(bytes);
    dds_free(keyBytes);
    return ok;
}

static int cycloneKeyShapeRun(int shape, int xcdr2, unsigned char keyHash[16], unsigned char **bytes, uint32_t *size,
                              unsigned char **keyBytes, uint32_t *keySize, const unsigned char *keyIn,
                              uint32_t keyInSize, unsigned char keyInHash[16])
{
    if (shape < 0 || shape >= cycloneKeyShapeCount())
        return 0;
    dds_entity_t pp = participant();
    if (pp <= 0)
        return 0;
    char topicName[96];
    snprintf(topicName, sizeof(topicName), "KeyShape_%s_%d_%d", shapes[shape].name, xcdr2, (int)getpid());
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_data_representation_id_t representation = xcdr2 ? DDS_DATA_REPRESENTATION_XCDR2 : DDS_DATA_REPRESENTATION_XCDR1;
    dds_qset_data_representation(qos, 1, &representation);
    int ok = 0;
    dds_entity_t topic = dds_create_topic(pp, shapes[shape].descriptor, topicName, NULL, NULL);
    dds_entity_t reader = topic > 0 ? dds_create_reader(pp, topic, qos, NULL) : -1;
    dds_entity_t writer = reader > 0 ? dds_create_writer(pp, topic, qos, NULL) : -1;
    struct ddsi_serdata *data[2] = {NULL, NULL};
    dds_sample_info_t info[2];
    /* The disposal comes as a sample of its own only after the data was taken. */
    if (writer > 0 && dds_write(writer, shapes[shape].sample) == DDS_RETCODE_OK &&
        dds_takecdr(reader, &data[0], 1, &info[0], DDS_ANY_STATE) == 1 && info[0].valid_data &&
        dds_dispose(writer, shapes[shape].sample) == DDS_RETCODE_OK &&
        dds_takecdr(reader, &data[1], 1, &info[1], DDS_ANY_STATE) == 1 && !info[1].valid_data) {
        struct ddsi_keyhash hash;
        ddsi_serdata_get_keyhash(data[0], &hash, false);
        memcpy(keyHash, hash.value, 16);
        *size = ddsi_serdata_size(data[0]);
        *bytes = dds_alloc(*size > 0 ? *size : 1);
        ddsi_serdata_to_ser(data[0], 0, *size, *bytes);
        *keySize = ddsi_serdata_size(data[1]);
        *keyBytes = dds_alloc(*keySize > 0 ? *keySize : 1);
        ddsi_serdata_to_ser(data[1], 0, *keySize, *keyBytes);
        ok = 1;
        if (keyIn != NULL) {
            /* A key received from elsewhere, read as a disposal's key of this type (without a hash to give: a
             * whole sample, read as a reader of the type reads one). */
            ddsrt_iovec_t iov;
            iov.iov_base = (void *)keyIn;
            iov.iov_len = keyInSize;
            struct ddsi_serdata *received =
                ddsi_serdata_from_ser_iov(data[0]->type, keyInHash != NULL ? SDK_KEY : SDK_DATA, 1, &iov, keyInSize);
            ok = received != NULL;
            if (received != NULL) {
                if (keyInHash != NULL) {
                    ddsi_serdata_get_keyhash(received, &hash, false);
                    memcpy(keyInHash, hash.value, 16);
                }
                ddsi_serdata_unref(received);
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (data[i] != NULL)
            ddsi_serdata_unref(data[i]);
    }
    dds_delete_qos(qos);
    if (writer > 0)
        dds_delete(writer);
    if (reader > 0)
        dds_delete(reader);
    if (topic > 0)
        dds_delete(topic);
    return ok;
}
