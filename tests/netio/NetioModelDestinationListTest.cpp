#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DestinationListFixture.h"
#include "netio/LocatorList.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

/*
 * A seeded random run of a destination list beside a plain model: several users
 * assert and remove arrays of peer locators (repeats within one array, locators
 * that differ only in their encapsulations, unlisted ones, forced removals), and
 * after every step the list, newest node first, holds what the model holds.
 */

namespace {

struct Entry {
    QELNetioLocator locator; /* as first asserted: its encapsulations are the node's */
    int32_t useCount;
};

QELNetioLocator peer(int index)
{
    QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
    locator.kind = index % 3 == 2 ? QEL_NETIO_LOCATOR_KIND_UDPv6 : QEL_NETIO_LOCATOR_KIND_UDPv4;
    locator.address[12] = index % 3 == 1 ? 239 : 10;
    locator.address[15] = (unsigned char)(1 + index / 3);
    locator.port = 7400 + (uint32_t)(index % 2);
    return locator;
}

class NetioModelDestinationListTest : public DestinationListFixture<::testing::TestWithParam<uint32_t>> {
protected:
    std::string where() const
    {
        std::ostringstream s;
        s << "seed " << GetParam() << " after " << history.size() << " steps:\n";
        size_t from = history.size() > 30 ? history.size() - 30 : 0;
        for (size_t i = from; i < history.size(); ++i)
            s << "  " << i << ": " << history[i] << "\n";
        return s.str();
    }
    int find(const QELNetioLocator &locator) const
    {
        for (size_t i = 0; i < model.size(); ++i) {
            if (QELNetioLocator_compare(&model[i].locator, &locator) == 0)
                return (int)i;
        }
        return -1;
    }
    void compare()
    {
        QELNetioLocatorInlineListNode *node = nullptr;
        ASSERT_TRUE(QELNetioDestinationList_startIteration(&list, &node, worker));
        size_t at = 0;
        for (; node != nullptr; node = (QELNetioLocatorInlineListNode *)REDAInlineListNode_getNext(&node->node), ++at) {
            ASSERT_LT(at, model.size()) << "a node the model does not hold\n" << where();
            EXPECT_EQ(0, QELNetioLocator_compareWithEncapsulations(&model[at].locator, &node->locator))
                << "node " << at << "\n"
                << where();
            EXPECT_EQ(model[at].useCount, node->useCount) << "node " << at << "\n" << where();
        }
        ASSERT_TRUE(QELNetioDestinationList_endIteration(&list, worker));
        ASSERT_EQ(model.size(), at) << where();
        ASSERT_EQ((int32_t)model.size(), REDAInlineList_getSize(&list.list.list)) << where();
    }
    std::vector<QELNetioLocator> chooseArray()
    {
        std::vector<QELNetioLocator> out;
        int n = 1 + (int)(rng() % 3);
        for (int i = 0; i < n; ++i) {
            QELNetioLocator locator = peer((int)(rng() % 7));
            /* The same peer with other encapsulations is the same peer. */
            uint16_t id = (uint16_t)(rng() % 3);
            if (id != 0)
                QELNetioLocator_addEncapsulations(&locator, 1, &id, nullptr);
            out.push_back(locator);
        }
        return out;
    }

    std::vector<Entry> model; /* front first */
    std::vector<std::string> history;
    std::mt19937 rng;
};

TEST_P(NetioModelDestinationListTest, ListHoldsWhatTheUsersAsserted)
{
    rng.seed(GetParam());
    for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
        std::vector<QELNetioLocator> array = chooseArray();
        std::ostringstream text;
        for (const QELNetioLocator &l : array)
            text << " " << l.kind << "/" << (int)l.address[12] << "." << (int)l.address[15] << ":" << l.port << "e"
                 << l.encapsulationCount;
        if (rng() % 100 < 55) {
            history.push_back("assert" + text.str());
            QELBool added = QEL_TRUE;
            ASSERT_TRUE(QELNetioDestinationList_assert(&list, array.data(), (int32_t)array.size(), &added, worker));
            bool wantAdded = false;
            for (const QELNetioLocator &l : array) {
                int at = find(l);
                if (at < 0) {
                    model.insert(model.begin(), Entry{l, 1});
                    wantAdded = true;
                } else {
                    ++model[(size_t)at].useCount;
                }
            }
            ASSERT_EQ(wantAdded, added != 0) << where();
        } else {
            bool force = rng() % 100 < 20;
            history.push_back(std::string(force ? "force remove" : "remove") + text.str());
            QELBool removed = QEL_TRUE;
            ASSERT_TRUE(QELNetioDestinationList_remove(&list, array.data(), (int32_t)array.size(),
                                                       force ? QEL_TRUE : QEL_FALSE, &removed, worker));
            bool wantRemoved = false;
            for (const QELNetioLocator &l : array) {
                int at = find(l);
                if (at < 0)
                    continue;
                if (--model[(size_t)at].useCount <= 0 || force) {
                    model.erase(model.begin() + at);
                    wantRemoved = true;
                }
            }
            ASSERT_EQ(wantRemoved, removed != 0) << where();
        }
        compare();
    }
    /* Every node goes back: the users let go of what they hold. */
    while (!model.empty() && !HasFatalFailure()) {
        QELNetioLocator last = model.back().locator;
        ASSERT_TRUE(QELNetioDestinationList_remove(&list, &last, 1, QEL_FALSE, nullptr, worker));
        if (--model.back().useCount <= 0)
            model.pop_back();
        compare();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, NetioModelDestinationListTest, ::testing::Values(3u, 11u, 59u, 4242u));

} // namespace
