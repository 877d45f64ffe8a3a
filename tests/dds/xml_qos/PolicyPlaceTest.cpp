#include <gtest/gtest.h>

#include <vector>

#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosI.h"

namespace {

/* The places of a kind, in record order, found through the positions they hold. */
std::vector<const DDS_XMLQosPolicyPlace *> placesOf(int32_t kind)
{
    std::vector<const DDS_XMLQosPolicyPlace *> places;
    size_t size = DDS_XMLQos_kindQosSize(kind);
    for (uint32_t position = 0; position < size; ++position) {
        const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyAt(kind, position);
        if (place != nullptr && (places.empty() || places.back() != place)) {
            places.push_back(place);
        }
    }
    return places;
}

/* Every kind gives, for every policy id, the place holding it, and no place for an id it has not. */
TEST(PolicyPlace, EachKindFindsThePlaceOfEveryPolicyItHolds)
{
    for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
        std::vector<const DDS_XMLQosPolicyPlace *> places = placesOf(kind);
        EXPECT_FALSE(places.empty()) << kind;
        for (int32_t id = -2; id <= 1100; ++id) {
            const DDS_XMLQosPolicyPlace *expected = nullptr;
            for (const DDS_XMLQosPolicyPlace *place : places) {
                if (place->policyId == id) {
                    expected = place;
                    break;
                }
            }
            ASSERT_EQ(expected, DDS_XMLQos_policyPlace(kind, id)) << "kind " << kind << " id " << id;
        }
    }
    EXPECT_EQ(nullptr, DDS_XMLQos_policyPlace(-1, 1));
    EXPECT_EQ(nullptr, DDS_XMLQos_policyPlace(DDS_XML_QOS_KIND_COUNT, 1));
}

/* Asked in turn by elements of different kinds, and for ids with and without a place, each answer is its own. */
TEST(PolicyPlace, PolicyOfAnswersEachElementWhateverWasAskedBefore)
{
    static DDS_XMLQosValue values[2];
    DDS_XMLQos first{};
    DDS_XMLQos second{};
    first.qos = &values[0];
    second.qos = &values[1];
    const int32_t ids[] = {DDS_PROPERTY_QOS_POLICY_ID, DDS_PROPERTY_QOS_POLICY_ID, DDS_DEADLINE_QOS_POLICY_ID,
                           DDS_DEADLINE_QOS_POLICY_ID, DDS_PROPERTY_QOS_POLICY_ID, 0};
    for (int32_t kindA = 0; kindA < DDS_XML_QOS_KIND_COUNT; ++kindA) {
        for (int32_t kindB = 0; kindB < DDS_XML_QOS_KIND_COUNT; ++kindB) {
            first.qosKind = (DDS_XMLQosKind)kindA;
            second.qosKind = (DDS_XMLQosKind)kindB;
            for (int32_t id : ids) {
                for (DDS_XMLQos *element : {&first, &first, &second, &first}) {
                    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(element->qosKind, id);
                    void *expected = place != nullptr ? DDS_XMLQos_qosBytes(element) + place->offset : nullptr;
                    ASSERT_EQ(expected, DDS_XMLQos_policyOf(element, id)) << kindA << " " << kindB << " " << id;
                }
            }
        }
    }
}

} // namespace
