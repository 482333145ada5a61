/*
 * Checks, by counting live objects, that MVector and MMap of pointers delete what they hold: on
 * DeleteAll, when a key's value is replaced, and when the container goes out of scope.
 */
#include "platform/core/MContainers.h"

#include <gtest/gtest.h>

namespace {
struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;
}

TEST(MVector, DeleteAllNullsSlotsAndDestructorFrees)
{
    {
        MVector<Counted*> v;
        v.push_back(new Counted);
        v.push_back(new Counted);
        EXPECT_EQ(Counted::alive, 2);
        v.DeleteAll();
        EXPECT_EQ(Counted::alive, 0);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0], nullptr);
        v.clear();
        // Left in the vector on purpose, so the check after the block shows that the destructor
        // deletes it.
        v.push_back(new Counted);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(MMap, SetReplacesAndFreesFormerValue)
{
    {
        MMap<QString, Counted*> m;
        m.Set("a", new Counted);
        m.Set("a", new Counted);
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_NE(m.Get("a"), nullptr);
        EXPECT_EQ(m.Get("b"), nullptr);
    }
    EXPECT_EQ(Counted::alive, 0);
}
