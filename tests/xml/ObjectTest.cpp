#include <string.h>

#include <string>

#include "XmlTestSupport.h"

namespace {

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XmlTest_events().clear();
        class_ = XmlTest_newClass("node", QEL_FALSE, QEL_TRUE);
        ASSERT_NE(class_, nullptr);
    }
    void TearDown() override
    {
        for (QELXMLObject *root : roots_) {
            XmlTest_deleteObject(root);
        }
        QELXMLExtensionClass_delete(class_);
    }
    QELXMLObject *root(const char *name)
    {
        QELXMLObject *object = XmlTest_makeObject(class_, nullptr, name);
        roots_.push_back(object);
        return object;
    }
    QELXMLObject *child(QELXMLObject *parent, const char *name, const char *baseName = nullptr)
    {
        QELXMLObject *object = XmlTest_makeObject(class_, parent, name, baseName);
        if (object != nullptr && !QELXMLObject_addChild(parent, object)) {
            XmlTest_deleteObject(object);
            return nullptr;
        }
        return object;
    }

    QELXMLExtensionClass *class_ = nullptr;
    std::vector<QELXMLObject *> roots_;
    XmlLogCapture log_;
};

TEST_F(ObjectTest, FullyQualifiedNamesJoinTheAncestorsWithScopeSeparators)
{
    QELXMLObject *top = root("top");
    QELXMLObject *lib = child(top, "lib");
    QELXMLObject *profile = child(lib, "profile");
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(QELXMLObject_getFullyQualifiedName(top), "");
    EXPECT_STREQ(QELXMLObject_getFullyQualifiedName(lib), "::lib");
    EXPECT_STREQ(QELXMLObject_getFullyQualifiedName(profile), "::lib::profile");
    EXPECT_EQ(QELXMLObject_getRoot(profile), top);
    EXPECT_EQ(QELXMLObject_getParent(profile), lib);
    EXPECT_STREQ(QELXMLObject_getTagName(profile), "node");
}

TEST_F(ObjectTest, NamesUpTo512CharactersAreAccepted)
{
    std::string longest(512, 'n');
    QELXMLObject *accepted = root(longest.c_str());
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(strlen(QELXMLObject_getName(accepted)), 512u);

    std::string tooLong(513, 'n');
    EXPECT_EQ(XmlTest_makeObject(class_, nullptr, tooLong.c_str()), nullptr);
    EXPECT_TRUE(log_.contains("object name too long"));
}

TEST_F(ObjectTest, AnonymousNamesTakeTheObjectAddress)
{
    QELXMLObject *top = root("top");
    QELXMLObject *anonymous = child(top, "anonymous_x_1");
    ASSERT_NE(anonymous, nullptr);
    char expected[128];
    snprintf(expected, sizeof(expected), "anonymous_x_1_%p", (void *)anonymous);
    EXPECT_STREQ(QELXMLObject_getName(anonymous), expected);
    EXPECT_EQ(std::string(QELXMLObject_getFullyQualifiedName(anonymous)), std::string("::") + expected);
}

TEST_F(ObjectTest, NameAndFullyQualifiedNameStayIntactForEveryShape)
{
    /* Names of every length class under parents of every depth, the longest under a long chain. */
    std::string longest(512, 'z');
    QELXMLObject *top = root("top");
    EXPECT_STREQ(QELXMLObject_getName(top), "top");
    EXPECT_STREQ(QELXMLObject_getFullyQualifiedName(top), "");
    EXPECT_EQ(QELXMLObject_getRoot(top), top);
    QELXMLObject *parent = top;
    std::string parentName; /* a root's is empty */
    const char *const names[] = {"", "a", "lib", "anonymous_", longest.c_str(), "profile_with_a_longer_name"};
    for (const char *name : names) {
        QELXMLObject *made = child(parent, name);
        ASSERT_NE(made, nullptr) << name;
        std::string own = name;
        if (own.rfind("anonymous_", 0) == 0) {
            char address[64];
            snprintf(address, sizeof(address), "_%p", (void *)made);
            own += address;
        }
        EXPECT_EQ(std::string(QELXMLObject_getName(made)), own);
        EXPECT_EQ(std::string(QELXMLObject_getFullyQualifiedName(made)), parentName + "::" + own);
        EXPECT_EQ(QELXMLObject_getRoot(made), top) << name;
        parent = made;
        parentName += "::" + own;
    }
    /* The longest name is found under its (anonymous) parent once the whole chain is built. */
    QELXMLObject *longestObject = QELXMLObject_getParent(parent);
    EXPECT_EQ(QELXMLObject_lookup(QELXMLObject_getParent(longestObject), longest.c_str()), longestObject);
    /* An object refused for its base gives its names back (the leak checker sees it). */
    EXPECT_EQ(child(parent, "refused", "nowhere"), nullptr);
}

TEST_F(ObjectTest, ASecondChildOfTheSameNameIsRefusedAndTheFirstStays)
{
    QELXMLObject *top = root("top");
    QELXMLObject *first = child(top, "a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(child(top, "a"), nullptr);
    EXPECT_TRUE(log_.contains("QELXMLObject_addChild: XML object with name '::a' already exists"));
    EXPECT_EQ(QELXMLObject_getChildCount(top), 1);
    EXPECT_EQ(QELXMLObject_getFirstChild(top), first);
}

TEST_F(ObjectTest, ChildrenAreListedInDocumentOrderAndDeletedInNameOrder)
{
    QELXMLObject *top = XmlTest_makeObject(class_, nullptr, "top");
    QELXMLObject *b = child(top, "b");
    QELXMLObject *a = child(top, "a");
    EXPECT_EQ(QELXMLObject_getFirstChild(top), b);
    EXPECT_EQ(QELXMLObject_getNextSibling(b), a);
    EXPECT_EQ(QELXMLObject_getNextSibling(a), nullptr);
    EXPECT_EQ(QELXMLObject_getChildCount(top), 2);
    /* A leaf has no list at all. */
    EXPECT_EQ(QELXMLObject_getFirstChild(a), nullptr);
    EXPECT_EQ(QELXMLObject_getChildCount(a), 0);
    EXPECT_EQ(QELXMLObject_getFirstChildWithTag(a, "node"), nullptr);

    XmlTest_events().clear();
    XmlTest_deleteObject(top);
    std::vector<std::string> expected = {"delete top", "delete a", "delete b"};
    EXPECT_EQ(XmlTest_events(), expected);
}

TEST_F(ObjectTest, AnonymousChildrenAreListedAmongNamedOnesButNeverFoundByName)
{
    QELXMLObject *top = XmlTest_makeObject(class_, nullptr, "top");
    QELXMLObject *first = child(top, "anonymous_1");
    QELXMLObject *b = child(top, "b");
    QELXMLObject *second = child(top, "anonymous_1");
    QELXMLObject *a = child(top, "a");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << "each anonymous name takes its own address";
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(child(top, "b"), nullptr);
    EXPECT_EQ(QELXMLObject_getChildCount(top), 4);
    std::vector<QELXMLObject *> listed;
    for (QELXMLObject *at = QELXMLObject_getFirstChild(top); at != nullptr; at = QELXMLObject_getNextSibling(at)) {
        listed.push_back(at);
    }
    EXPECT_EQ(listed, (std::vector<QELXMLObject *>{first, b, second, a}));
    EXPECT_EQ(QELXMLObject_lookup(top, "a"), a);
    EXPECT_EQ(QELXMLObject_lookup(top, "b"), b);
    EXPECT_EQ(QELXMLObject_lookup(top, "anonymous_1"), nullptr);
    EXPECT_EQ(QELXMLObject_lookup(top, QELXMLObject_getName(first)), nullptr);

    /* Only anonymous children: the parent never needs a name index. */
    QELXMLObject *lone = child(a, "anonymous_2");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(QELXMLObject_getFirstChild(a), lone);
    EXPECT_EQ(QELXMLObject_lookup(a, "b"), b) << "found upward past a parent without an index";

    std::string firstName = QELXMLObject_getName(first);
    std::string secondName = QELXMLObject_getName(second);
    std::string loneName = QELXMLObject_getName(lone);
    XmlTest_events().clear();
    XmlTest_deleteObject(top);
    std::vector<std::string> expected = {"delete top", "delete " + firstName, "delete " + secondName,
                                         "delete a",   "delete " + loneName,  "delete b"};
    EXPECT_EQ(XmlTest_events(), expected);
}

/* Enough children for index nodes of every level, in parents whose indexes live and die at different times. */
TEST_F(ObjectTest, ManyChildrenInSeveralParentsAreFoundByNameUntilTheirParentGoes)
{
    QELXMLObject *top = root("top");
    QELXMLObject *lone = XmlTest_makeObject(class_, nullptr, "lone");
    std::vector<QELXMLObject *> parents = {child(top, "p0"), lone, child(top, "p2")};
    for (QELXMLObject *parent : parents) {
        ASSERT_NE(parent, nullptr);
    }
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        /* Interleaved, in an order that is neither the name order nor its reverse. */
        int n = (i * 37) % count;
        for (QELXMLObject *parent : parents) {
            ASSERT_NE(child(parent, ("c" + std::to_string(n)).c_str()), nullptr);
        }
    }
    XmlTest_deleteObject(lone);
    /* Still indexed after another parent let its own nodes go. */
    for (QELXMLObject *parent : {parents[0], parents[2]}) {
        for (int n = 0; n < count; ++n) {
            std::string name = "c" + std::to_string(n);
            QELXMLObject *found = QELXMLObject_lookup(parent, name.c_str());
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(QELXMLObject_getParent(found), parent);
            EXPECT_STREQ(QELXMLObject_getName(found), name.c_str());
        }
        EXPECT_EQ(QELXMLObject_lookup(parent, "c300"), nullptr);
    }
}

TEST_F(ObjectTest, ScopedLookupSearchesUpwardAndFromTheRoot)
{
    QELXMLObject *top = root("top");
    QELXMLObject *lib = child(top, "lib");
    QELXMLObject *other = child(top, "other");
    QELXMLObject *p1 = child(lib, "p1");
    QELXMLObject *p2 = child(lib, "p2");

    struct Case {
        QELXMLObject *from;
        const char *name;
        QELXMLObject *expected;
    } const cases[] = {
        {p1, "other", other},     {p1, "lib::p2", p2},      {p1, "::lib::p2", p2}, {p1, "Lib::p2", nullptr},
        {top, "::lib::p2", p2},   {top, "lib::p2", p2},     {top, "top", top},     {lib, "lib::p1", p1},
        {top, "::top::lib", lib}, {p1, "missing", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QELXMLObject_lookup(c.from, c.name), c.expected) << c.name;
    }
}

TEST_F(ObjectTest, ScopedPartsLongerThanANameFindNothing)
{
    QELXMLObject *top = root("top");
    child(top, "lib");
    std::string name = std::string(5000, 'x') + "::lib";
    EXPECT_EQ(QELXMLObject_lookup(top, name.c_str()), nullptr);
    std::string second = "top::" + std::string(5000, 'y') + "::z";
    EXPECT_EQ(QELXMLObject_lookup(top, second.c_str()), nullptr);
}

TEST_F(ObjectTest, BaseNamesResolveOrFailTheInitialization)
{
    QELXMLObject *top = root("top");
    QELXMLObject *lib = child(top, "lib");
    QELXMLObject *base = child(lib, "base");
    QELXMLObject *derived = child(lib, "derived", "base");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(QELXMLObject_getBase(derived), base);

    EXPECT_EQ(child(lib, "orphan", "nowhere"), nullptr);
    EXPECT_TRUE(log_.contains("Base object 'nowhere' not found"));
}

TEST_F(ObjectTest, ChildrenWithTagAreFoundInDocumentOrder)
{
    QELXMLExtensionClass *other = XmlTest_newClass("other", QEL_FALSE, QEL_FALSE);
    QELXMLObject *top = root("top");
    QELXMLObject *x = XmlTest_makeObject(other, top, "x");
    ASSERT_TRUE(QELXMLObject_addChild(top, x));
    QELXMLObject *y = child(top, "y");
    QELXMLObject *z = XmlTest_makeObject(other, top, "z");
    ASSERT_TRUE(QELXMLObject_addChild(top, z));

    EXPECT_EQ(QELXMLObject_getFirstChildWithTag(top, "node"), y);
    EXPECT_EQ(QELXMLObject_getFirstChildWithTag(top, "other"), x);
    EXPECT_EQ(QELXMLObject_getNextSiblingWithTag(x, "other"), z);
    EXPECT_EQ(QELXMLObject_getNextSiblingWithTag(z, "other"), nullptr);
    EXPECT_EQ(QELXMLObject_getFirstChildWithTag(top, "none"), nullptr);

    roots_.clear();
    XmlTest_deleteObject(top);
    QELXMLExtensionClass_delete(other);
}

TEST_F(ObjectTest, InitializingALiveObjectChangesNothing)
{
    QELXMLObject *top = root("top");
    EXPECT_TRUE(QELXMLObject_initialize(top, class_, nullptr, "renamed", nullptr));
    EXPECT_STREQ(QELXMLObject_getName(top), "top");
}

} // namespace
