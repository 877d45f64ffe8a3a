#ifndef QEL_TESTS_MIG_GENERATORFIXTURE_H
#define QEL_TESTS_MIG_GENERATORFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "RecordingSender.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "osapi/Clock.h"
#include "reda/Worker.h"
#include "support/ManualClock.h"

/* A generator over the recording sender, for the prefix 0x01020304, 0x05060708, 0x090A0B0C. */
class GeneratorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(64);
        ASSERT_NE(nullptr, factory);
        worker = REDAWorkerFactory_createWorker(factory, "generatorTest");
        ASSERT_NE(nullptr, worker);
        sender.setUp(factory, worker);
        makeGenerator(nullptr);
    }
    void TearDown() override
    {
        MIGGenerator_delete(generator, worker);
        sender.tearDown();
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    void makeGenerator(const MIGGeneratorProperty *property)
    {
        if (generator != nullptr) {
            MIGGenerator_delete(generator, worker);
        }
        generator = MIGGenerator_new(0x01020304u, 0x05060708u, 0x090A0B0Cu, sender.asSender(), property, &clock.parent,
                                     factory);
        ASSERT_NE(nullptr, generator);
    }
    bool begin(int32_t endianness = MIG_GENERATOR_ENDIAN_LITTLE, MIGSecureDestination *secure = nullptr)
    {
        sender.apply();
        return MIGGenerator_beginMessage(generator, endianness, nullptr, sender.destination(), 1, 0, secure, worker);
    }
    bool finish()
    {
        sender.apply();
        return MIGGenerator_finishMessage(generator, worker);
    }

    /* The message's bytes after the 20-byte header. */
    std::vector<unsigned char> body(size_t index = 0) const
    {
        const std::vector<unsigned char> &m = sender.messages.at(index);
        return std::vector<unsigned char>(m.begin() + 20, m.end());
    }

    RecordingSender sender;
    ManualClock clock{100, 0};
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    MIGGenerator *generator = nullptr;
};

inline std::vector<unsigned char> bytesOf(std::initializer_list<int> values)
{
    std::vector<unsigned char> bytes;
    for (int v : values) {
        bytes.push_back((unsigned char)v);
    }
    return bytes;
}

inline std::string hexOf(const std::vector<unsigned char> &bytes)
{
    std::string text;
    char piece[4];
    for (unsigned char b : bytes) {
        snprintf(piece, sizeof(piece), "%02X ", b);
        text += piece;
    }
    return text;
}

#endif
