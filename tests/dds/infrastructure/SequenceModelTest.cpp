#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "dds/infrastructure/BinaryProperty.h"
#include "dds/infrastructure/Cookie.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/String.h"

/*
 * Random operations on a sequence against a model: every slot of the buffer
 * (also those behind the length) as a vector, the ownership, the length and
 * the absolute maximum. A loan lends test-owned storage, which the model
 * mirrors slot for slot; after the loan the storage is compared with it.
 */

namespace {

/* The capture of the test fixture, read and emptied after every step. */
using SequenceModelLog = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, true>;

#define SEQUENCE_MODEL_API(SEQ)                                              \
    using Seq = SEQ;                                                         \
    static constexpr auto set_maximum = SEQ##_set_maximum;                   \
    static constexpr auto set_absolute_maximum = SEQ##_set_absolute_maximum; \
    static constexpr auto get_maximum = SEQ##_get_maximum;                   \
    static constexpr auto set_length = SEQ##_set_length;                     \
    static constexpr auto get_length = SEQ##_get_length;                     \
    static constexpr auto ensure_length = SEQ##_ensure_length;               \
    static constexpr auto get = SEQ##_get;                                   \
    static constexpr auto get_reference = SEQ##_get_reference;               \
    static constexpr auto loan_contiguous = SEQ##_loan_contiguous;           \
    static constexpr auto loan_discontiguous = SEQ##_loan_discontiguous;     \
    static constexpr auto unloan = SEQ##_unloan;                             \
    static constexpr auto has_ownership = SEQ##_has_ownership;               \
    static constexpr auto finalize = SEQ##_finalize;                         \
    static constexpr auto copy = SEQ##_copy;                                 \
    static constexpr auto copy_no_alloc = SEQ##_copy_no_alloc;               \
    static constexpr auto contiguous = SEQ##_get_contiguous_bufferI;         \
    static constexpr auto discontiguous = SEQ##_get_discontiguous_bufferI;   \
    static constexpr auto set_element_allocation_params = SEQ##_set_element_allocation_params

/* Plain elements: a fresh slot is 0 and a copy never fails. */
struct SequenceModelLongs {
    SEQUENCE_MODEL_API(DDS_LongSeq);
    using T = DDS_Long;
    using M = DDS_Long;
    static M fresh(bool) { return 0; }
    static bool copyable(const M &) { return true; }
    static M random(std::mt19937 &rng) { return (M)(rng() % 1000) - 500; }
    static bool matches(const T &slot, const M &model) { return slot == model; }
    static void write(T *slot, const M &model) { *slot = model; }
    static T make(const M &model) { return model; }
    static void release(T &) {}
    /* Only a failed copy writes a slot on its own: never for plain elements. */
    static M afterFailedCopy(const M &target) { return target; }
};

/* String elements: a fresh slot is NULL and copying a NULL element fails, leaving the target NULL. */
struct SequenceModelStrings {
    SEQUENCE_MODEL_API(DDS_StringSeq);
    using T = DDS_StringPtr;
    using M = std::optional<std::string>;
    static M fresh(bool) { return std::nullopt; }
    static bool copyable(const M &model) { return model.has_value(); }
    static M random(std::mt19937 &rng)
    {
        if (rng() % 8 == 0) {
            return std::nullopt;
        }
        return std::string(rng() % 6, (char)('a' + rng() % 26));
    }
    static bool matches(const T &slot, const M &model)
    {
        return model ? (slot != nullptr && *model == slot) : slot == nullptr;
    }
    static void write(T *slot, const M &model) { DDS_String_replace(slot, model ? model->c_str() : nullptr); }
    static T make(const M &model) { return model ? DDS_String_dup(model->c_str()) : nullptr; }
    static void release(T &slot)
    {
        DDS_String_free(slot);
        slot = nullptr;
    }
    static M afterFailedCopy(const M &) { return std::nullopt; }
};

/* The octets of an octet sequence, read without initialising it. */
std::vector<DDS_Octet> sequenceModelOctets(const DDS_OctetSeq &value)
{
    if (value.magic != DDS_SEQUENCE_MAGIC_NUMBER || value.length == 0) {
        return {};
    }
    return std::vector<DDS_Octet>(value.contiguous_buffer, value.contiguous_buffer + value.length);
}

std::vector<DDS_Octet> sequenceModelRandomOctets(std::mt19937 &rng)
{
    std::vector<DDS_Octet> octets(rng() % 5);
    for (DDS_Octet &octet : octets) {
        octet = (DDS_Octet)rng();
    }
    return octets;
}

/* Managed elements that own an octet sequence: a fresh slot is an empty owning cookie. */
struct SequenceModelCookies {
    SEQUENCE_MODEL_API(DDS_CookieSeq);
    using T = DDS_Cookie_t;
    using M = std::vector<DDS_Octet>;
    static M fresh(bool) { return {}; }
    static bool copyable(const M &) { return true; }
    static M random(std::mt19937 &rng) { return sequenceModelRandomOctets(rng); }
    static bool matches(const T &slot, const M &model) { return sequenceModelOctets(slot.value) == model; }
    static void write(T *slot, const M &model)
    {
        ASSERT_TRUE(DDS_OctetSeq_from_array(&slot->value, model.data(), (DDS_Long)model.size()));
    }
    static T make(const M &model)
    {
        T slot;
        DDS_Cookie_t_initialize(&slot);
        write(&slot, model);
        return slot;
    }
    static void release(T &slot) { DDS_Cookie_t_finalize(&slot); }
    static M afterFailedCopy(const M &target) { return target; }
};

/* Managed elements with settings: the default settings give every fresh slot an empty name of its own. */
struct SequenceModelBinaryProperties {
    SEQUENCE_MODEL_API(DDS_BinaryPropertySeq);
    using T = DDS_BinaryProperty_t;
    using M = std::pair<std::optional<std::string>, std::vector<DDS_Octet>>;
    static M fresh(bool memberStorage)
    {
        return {memberStorage ? std::optional<std::string>(std::string()) : std::nullopt, {}};
    }
    static bool copyable(const M &) { return true; }
    static M random(std::mt19937 &rng) { return {SequenceModelStrings::random(rng), sequenceModelRandomOctets(rng)}; }
    static bool matches(const T &slot, const M &model)
    {
        return SequenceModelStrings::matches(slot.name, model.first) && sequenceModelOctets(slot.value) == model.second;
    }
    static void write(T *slot, const M &model)
    {
        SequenceModelStrings::write(&slot->name, model.first);
        ASSERT_TRUE(DDS_OctetSeq_from_array(&slot->value, model.second.data(), (DDS_Long)model.second.size()));
    }
    static T make(const M &model)
    {
        T slot;
        memset(&slot, 0, sizeof(slot));
        DDS_BinaryProperty_t_initialize_ex(&slot, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
        write(&slot, model);
        return slot;
    }
    static void release(T &slot)
    {
        SequenceModelStrings::release(slot.name);
        DDS_OctetSeq_finalize(&slot.value);
    }
    static M afterFailedCopy(const M &target) { return target; }
};

/* Storage lent to a sequence: elements, and for a discontiguous loan pointers to them in a shuffled order. */
template <typename E>
struct SequenceModelLoan {
    std::vector<typename E::T> elements;
    std::vector<typename E::T *> pointers;
    std::vector<size_t> order; /* slot i of the sequence is elements[order[i]] */
    bool discontiguous = false;

    typename E::T &slot(size_t i) { return elements[order[i]]; }
    void release()
    {
        for (typename E::T &element : elements) {
            E::release(element);
        }
        elements.clear();
        pointers.clear();
        order.clear();
    }
};

template <typename E>
struct SequenceModelState {
    bool owned = true;
    DDS_UnsignedLong length = 0;
    DDS_UnsignedLong absoluteMaximum = 0x7FFFFFFFu;
    bool memberStorage = true;
    std::vector<typename E::M> slots; /* one per slot: its size is the maximum */

    DDS_Long maximum() const { return (DDS_Long)slots.size(); }

    bool setMaximum(DDS_Long n)
    {
        if (n < 0 || (DDS_UnsignedLong)n > absoluteMaximum || !owned) {
            return false;
        }
        if (n == maximum()) {
            return true;
        }
        const DDS_UnsignedLong kept = std::min(length, (DDS_UnsignedLong)n);
        for (DDS_UnsignedLong i = 0; i < kept; ++i) {
            if (!E::copyable(slots[i])) {
                return false;
            }
        }
        std::vector<typename E::M> resized(slots.begin(), slots.begin() + kept);
        resized.resize((size_t)n, E::fresh(memberStorage));
        slots = resized;
        length = kept;
        return true;
    }

    bool setLength(DDS_Long n)
    {
        if (n < 0 || (DDS_UnsignedLong)n > absoluteMaximum) {
            return false;
        }
        if (n <= maximum()) {
            length = (DDS_UnsignedLong)n;
            return true;
        }
        return ensureLength(n, n);
    }

    bool ensureLength(DDS_Long n, DDS_Long max)
    {
        if (n > max) {
            return false;
        }
        if (maximum() < n && (!owned || !setMaximum(max))) {
            return false;
        }
        return setLength(n);
    }

    bool setAbsoluteMaximum(DDS_UnsignedLong n)
    {
        if (n < (DDS_UnsignedLong)maximum()) {
            return false;
        }
        absoluteMaximum = n;
        return true;
    }

    bool loan(bool haveBuffer, DDS_Long n, DDS_Long max, const std::vector<typename E::M> &lent)
    {
        if (maximum() != 0 || n < 0 || max < 0 || n > max || (max > 0 && !haveBuffer) ||
            (DDS_UnsignedLong)max > absoluteMaximum) {
            return false;
        }
        owned = false;
        slots = lent;
        length = (DDS_UnsignedLong)n;
        return true;
    }

    bool unloan()
    {
        if (owned) {
            return false;
        }
        owned = true;
        slots.clear();
        length = 0;
        return true;
    }

    /* The source is a model too: its valid elements and its maximum. */
    bool copyNoAlloc(const std::vector<typename E::M> &source)
    {
        const DDS_UnsignedLong n = (DDS_UnsignedLong)source.size();
        if (n > (DDS_UnsignedLong)maximum()) {
            return false;
        }
        length = n;
        for (DDS_UnsignedLong i = 0; i < n; ++i) {
            if (!E::copyable(source[i])) {
                slots[i] = E::afterFailedCopy(slots[i]);
                return false;
            }
            slots[i] = source[i];
        }
        return true;
    }

    bool copy(const std::vector<typename E::M> &source, DDS_Long sourceMaximum)
    {
        if (maximum() < (DDS_Long)source.size() && !setMaximum(sourceMaximum)) {
            return false;
        }
        return copyNoAlloc(source);
    }
};

template <typename E>
class SequenceModelRun {
public:
    explicit SequenceModelRun(uint32_t seed) : rng_(seed)
    {
        /* A record that was never initialised: the first operation initialises it. */
        memset(&seq_, seed & 1 ? 0 : 0xA5, sizeof(seq_));
    }

    ~SequenceModelRun()
    {
        if (!model_.owned) {
            E::unloan(&seq_);
            loan_.release();
        }
        E::finalize(&seq_);
    }

    void run(int steps)
    {
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            this->step(step);
            check(step);
            initialised_ = true; /* the check's reads initialise the record at the latest */
            SequenceModelLog::text().clear();
        }
    }

private:
    DDS_Long pick(DDS_Long low, DDS_Long high) { return low + (DDS_Long)(rng_() % (uint32_t)(high - low + 1)); }

    void step(int step)
    {
        const uint32_t op = rng_() % 15;
        lastOp_ = op;
        SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op);
        if (op != 14) {
            initialised_ = true; /* every other operation initialises a record that never was */
        }
        switch (op) {
        case 0:
        case 1: {
            const DDS_Long n = pick(-1, 12);
            expectResult(model_.setMaximum(n), E::set_maximum(&seq_, n), "set_maximum", n);
            break;
        }
        case 2: {
            const DDS_Long n = pick(-1, 12);
            expectResult(model_.setLength(n), E::set_length(&seq_, n), "set_length", n);
            break;
        }
        case 3: {
            const DDS_Long n = pick(-1, 12);
            const DDS_Long max = pick(n - 2, n + 4);
            expectResult(model_.ensureLength(n, max), E::ensure_length(&seq_, n, max), "ensure_length", n);
            break;
        }
        case 4: {
            const DDS_UnsignedLong n = (DDS_UnsignedLong)pick(0, 16);
            expectResult(model_.setAbsoluteMaximum(n), E::set_absolute_maximum(&seq_, n), "set_absolute_maximum",
                         (DDS_Long)n);
            if (rng_() % 2 == 0) {
                model_.setAbsoluteMaximum(0x7FFFFFFFu);
                E::set_absolute_maximum(&seq_, 0x7FFFFFFFu);
            }
            break;
        }
        case 5:
        case 6: {
            const DDS_Long i = pick(-1, (DDS_Long)model_.length);
            typename E::T *slot = E::get_reference(&seq_, i);
            if (i < 0 || (DDS_UnsignedLong)i >= model_.length) {
                EXPECT_EQ(slot, nullptr) << "get_reference " << i;
                break;
            }
            ASSERT_NE(slot, nullptr) << "get_reference " << i;
            const typename E::M value = E::random(rng_);
            E::write(slot, value);
            model_.slots[(size_t)i] = value;
            break;
        }
        case 7:
            lend(rng_() % 2 == 0);
            break;
        case 8: {
            const bool loaned = !model_.owned;
            expectResult(model_.unloan(), E::unloan(&seq_), "unloan", 0);
            if (loaned) {
                loan_.release();
            }
            break;
        }
        case 9:
        case 10: {
            std::vector<typename E::M> source;
            DDS_Long sourceMaximum = 0;
            typename E::Seq src;
            makeSource(&src, &source, &sourceMaximum);
            if (op == 9) {
                expectResult(model_.copy(source, sourceMaximum), E::copy(&seq_, &src) == &seq_, "copy",
                             (DDS_Long)source.size());
            } else {
                const bool refused = !model_.owned && source.size() > (size_t)model_.maximum();
                expectResult(!refused && model_.copyNoAlloc(source), E::copy_no_alloc(&seq_, &src), "copy_no_alloc",
                             (DDS_Long)source.size());
            }
            E::finalize(&src);
            break;
        }
        case 11:
            /* A copy onto itself changes nothing. */
            EXPECT_EQ(E::copy(&seq_, &seq_), &seq_);
            EXPECT_TRUE(E::copy_no_alloc(&seq_, &seq_));
            break;
        case 12:
            expectResult(model_.setMaximum(0), E::finalize(&seq_), "finalize", 0);
            break;
        case 14: {
            /* Only an empty sequence takes new settings, and they do not initialise the record. */
            const DDS_ElementAllocationParams_t settings = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                                                            (DDS_Boolean)(rng_() % 2)};
            const bool expected = initialised_ ? model_.maximum() == 0 : seq_.maximum == 0;
            expectResult(expected, E::set_element_allocation_params(&seq_, &settings), "set_element_allocation_params",
                         settings.member_storage);
            if (expected && initialised_) {
                model_.memberStorage = settings.member_storage != 0;
            }
            return;
        }
        case 13: {
            const DDS_Long i = pick(-1, (DDS_Long)model_.length);
            const typename E::T value = E::get(&seq_, i);
            const bool inside = i >= 0 && (DDS_UnsignedLong)i < model_.length;
            if (inside || model_.maximum() > 0) {
                EXPECT_TRUE(E::matches(value, model_.slots[inside ? (size_t)i : 0])) << "get " << i;
            } else {
                /* With no element at all the value is zero-filled. */
                typename E::T zero;
                memset((void *)&zero, 0, sizeof(zero));
                EXPECT_EQ(memcmp((const void *)&value, (const void *)&zero, sizeof(zero)), 0) << "get " << i;
            }
            break;
        }
        }
    }

    void expectResult(bool expected, DDS_Boolean actual, const char *operation, DDS_Long argument)
    {
        EXPECT_EQ(expected, actual != 0) << operation << "(" << argument << ")\n" << SequenceModelLog::text();
    }

    /* An owned source of random elements; sometimes a record that was never initialised (read as empty). */
    void makeSource(typename E::Seq *src, std::vector<typename E::M> *source, DDS_Long *sourceMaximum)
    {
        if (rng_() % 10 == 0) {
            memset(src, 0, sizeof(*src));
            return;
        }
        typename E::Seq initial = DDS_SEQUENCE_INITIALIZER;
        *src = initial;
        const DDS_Long n = pick(0, 10);
        *sourceMaximum = pick(n, n + 4);
        ASSERT_TRUE(E::ensure_length(src, n, *sourceMaximum));
        for (DDS_Long i = 0; i < n; ++i) {
            source->push_back(E::random(rng_));
            E::write(E::get_reference(src, i), source->back());
        }
    }

    void lend(bool discontiguous)
    {
        const DDS_Long max = pick(-1, 8);
        const DDS_Long n = pick(-1, max + 1);
        const bool haveBuffer = max > 0 || rng_() % 2 == 0;
        SequenceModelLoan<E> offered;
        offered.discontiguous = discontiguous;
        std::vector<typename E::M> lent;
        for (DDS_Long i = 0; i < std::max<DDS_Long>(max, 0); ++i) {
            lent.push_back(E::random(rng_));
            offered.elements.push_back(E::make(lent.back()));
            offered.order.push_back((size_t)i);
        }
        std::shuffle(offered.order.begin(), offered.order.end(), rng_);
        for (size_t i = 0; i < offered.order.size(); ++i) {
            offered.pointers.push_back(&offered.elements[offered.order[i]]);
        }
        if (!discontiguous) {
            std::sort(offered.order.begin(), offered.order.end());
        }
        /* A non-empty buffer of no elements still has an address. */
        static typename E::T spare;
        static typename E::T *sparePointer = &spare;
        typename E::T *buffer = !haveBuffer ? nullptr : offered.elements.empty() ? &spare : offered.elements.data();
        typename E::T **pointers = !haveBuffer                ? nullptr
                                   : offered.pointers.empty() ? &sparePointer
                                                              : offered.pointers.data();
        std::vector<typename E::M> slots;
        for (size_t i : offered.order) {
            slots.push_back(lent[i]);
        }
        const bool expected = model_.loan(haveBuffer, n, max, slots);
        const DDS_Boolean actual =
            discontiguous ? E::loan_discontiguous(&seq_, pointers, n, max) : E::loan_contiguous(&seq_, buffer, n, max);
        expectResult(expected, actual, discontiguous ? "loan_discontiguous" : "loan_contiguous", max);
        if (expected && actual) {
            loan_.release();
            loan_ = std::move(offered);
        } else {
            offered.release();
        }
    }

    void check(int step)
    {
        SCOPED_TRACE(::testing::Message() << "after step " << step << " op " << lastOp_);
        ASSERT_EQ(E::get_maximum(&seq_), model_.maximum());
        ASSERT_EQ((DDS_UnsignedLong)E::get_length(&seq_), model_.length);
        ASSERT_EQ(E::has_ownership(&seq_) != 0, model_.owned);
        ASSERT_EQ(seq_.absolute_maximum, model_.absoluteMaximum);
        ASSERT_LE(seq_.length, seq_.maximum);
        if (model_.owned) {
            ASSERT_EQ(E::discontiguous(&seq_), nullptr);
            ASSERT_EQ(E::contiguous(&seq_) == nullptr, model_.maximum() == 0);
            for (size_t i = 0; i < model_.slots.size(); ++i) {
                ASSERT_TRUE(E::matches(E::contiguous(&seq_)[i], model_.slots[i])) << "owned slot " << i;
            }
            return;
        }
        for (size_t i = 0; i < model_.slots.size(); ++i) {
            ASSERT_TRUE(E::matches(loan_.slot(i), model_.slots[i])) << "loaned slot " << i;
        }
        for (DDS_UnsignedLong i = 0; i < model_.length; ++i) {
            ASSERT_EQ(E::get_reference(&seq_, (DDS_Long)i), &loan_.slot(i));
        }
    }

    std::mt19937 rng_;
    uint32_t lastOp_ = 0;
    bool initialised_ = false;
    typename E::Seq seq_;
    SequenceModelState<E> model_;
    SequenceModelLoan<E> loan_;
};

class SequenceModelTest : public DDSLogCapture {};

TEST_F(SequenceModelTest, LongSequenceFollowsTheVectorModel)
{
    for (uint32_t seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        SequenceModelRun<SequenceModelLongs>(seed).run(400);
    }
}

TEST_F(SequenceModelTest, StringSequenceFollowsTheVectorModel)
{
    for (uint32_t seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        SequenceModelRun<SequenceModelStrings>(seed).run(400);
    }
}

TEST_F(SequenceModelTest, CookieSequenceFollowsTheVectorModel)
{
    for (uint32_t seed = 1; seed <= 20 && !HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        SequenceModelRun<SequenceModelCookies>(seed).run(400);
    }
}

TEST_F(SequenceModelTest, BinaryPropertySequenceFollowsTheVectorModel)
{
    for (uint32_t seed = 1; seed <= 20 && !HasFailure(); ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        SequenceModelRun<SequenceModelBinaryProperties>(seed).run(400);
    }
}

} // namespace
