#include <gtest/gtest.h>

#include <string.h>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

QELBool GetBuffer(PRESTypePluginEndpointData, REDABuffer *, QELCdrEncapsulationId, const void *)
{
    return QEL_TRUE;
}
void ReturnBuffer(PRESTypePluginEndpointData, REDABuffer *, QELCdrEncapsulationId) {}
QELBool GetBufferWithParams(PRESTypePluginEndpointData, REDABuffer *, QELCdrEncapsulationId, const void *, void *)
{
    return QEL_TRUE;
}
void ReturnBufferWithParams(PRESTypePluginEndpointData, REDABuffer *, QELCdrEncapsulationId, void *) {}

struct BufferCase {
    const char *name;
    bool get, ret, getWithParams, retWithParams;
    bool created;
};

TEST(WriterHistoryDriverCreate, TypeBufferFunctionsComeInPairs)
{
    const BufferCase cases[] = {
        {"none: the driver's pools", false, false, false, false, true},
        {"plain pair", true, true, false, false, true},
        {"parameterised pair", false, false, true, true, true},
        {"return without any getter", false, true, false, false, false},
        {"getter without return", true, false, false, false, false},
        {"plain getter with parameterised return", true, false, false, true, false},
    };
    for (const BufferCase &c : cases) {
        DriverUnderTest fixture;
        fixture.type.get_buffer = c.get ? GetBuffer : nullptr;
        fixture.type.return_buffer = c.ret ? ReturnBuffer : nullptr;
        fixture.type.get_buffer_with_params = c.getWithParams ? GetBufferWithParams : nullptr;
        fixture.type.return_buffer_with_params = c.retWithParams ? ReturnBufferWithParams : nullptr;
        PresCapture capture;
        EXPECT_EQ(fixture.create() != nullptr, c.created) << c.name;
        EXPECT_EQ(capture.contains("typePlugin: getBuffer/returnBuffer can be either both NULL or both not NULL\n"),
                  !c.created)
            << c.name;
        if (c.created) {
            EXPECT_NE(fixture.store.callbacks.createBufferPool, nullptr) << c.name;
            EXPECT_EQ(fixture.store.callbacks.driver, fixture.driver) << c.name;
            EXPECT_EQ(fixture.store.callbacks.initializeSample, PRESWriterHistoryDriver_initializeSample) << c.name;
            EXPECT_EQ(fixture.store.callbacks.finalizeSample, nullptr) << c.name;
        }
    }
}

TEST(WriterHistoryDriverCreate, DriverPoolsHandOutBuffersOfTheirSize)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    HUVA_WriterHistory_Callbacks &cb = fixture.store.callbacks;
    void *pool = cb.createBufferPool(&cb, 40, 4, 2);
    ASSERT_NE(pool, nullptr);
    HUVA_WriterHistory_SerializedData element = {1, 0, nullptr};
    EXPECT_EQ(cb.getBuffer(pool, &element, 1, nullptr), 1);
    EXPECT_NE(element.buffer, nullptr);
    EXPECT_EQ(element.length, 40);
    cb.returnBuffer(pool, &element, 1);
    cb.deleteBufferPool(pool);
    EXPECT_EQ(cb.getBuffer(nullptr, &element, 1, nullptr), 0) << "no pool";
}

TEST(WriterHistoryDriverCreate, FailedHistoryCreationLeavesNoDriver)
{
    DriverUnderTest fixture;
    fixture.store.createResult = 2;
    PresCapture capture;
    EXPECT_EQ(fixture.create(), nullptr);
    EXPECT_TRUE(capture.contains("!create _whHnd\n"));
    EXPECT_EQ(fixture.store.destroyed, 0);
}

TEST(WriterHistoryDriverCreate, DeletionDestroysTheHistory)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    PRESWriterHistoryDriver_delete(fixture.driver);
    fixture.driver = nullptr;
    EXPECT_EQ(fixture.store.destroyed, 1);
    PRESWriterHistoryDriver_delete(nullptr);
}

TEST(WriterHistoryDriverCreate, SigningWithoutASecurityPluginIsRefused)
{
    PRESWriterHistoryDriverSecurityParticipant participant;
    memset(&participant, 0, sizeof(participant));
    PRESWriterHistoryDriverSecurity security = {&participant, nullptr, nullptr, nullptr};
    struct Case {
        const char *name;
        PRESWriterHistoryDriverSecurity *security;
    };
    const Case cases[] = {{"no security participant", nullptr}, {"participant without plug-in", &security}};
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        fixture.property.computeSampleSignature = 1;
        fixture.security = c.security;
        PresCapture capture;
        EXPECT_EQ(fixture.create(), nullptr) << c.name;
        EXPECT_TRUE(capture.contains("samples cannot be signed: the participant has no security plugin\n")) << c.name;
    }
    PRESSampleSignature signature;
    memset(&signature, 0, sizeof(signature));
    REDABuffer data = {0, nullptr};
    EXPECT_EQ(PRESWriterHistoryDriverSecurity_sign(&participant, &signature, &data), 2);
    EXPECT_EQ(signature.length, 0u) << "no placeholder value";
}

} // namespace
