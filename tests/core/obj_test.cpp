// Object registry: ids, restoring, properties and message 30, the release order,
// broadcasts and their freeze, counting, shutdown, memory failures, and handlers that
// create, release or change objects while the registry is calling them.
#include "core/obj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/list.h"
#include "core/mem.h"
#include "files/modules.h"
#include "tests/support/test_support.h"

namespace kudra {
namespace {

// Number of classes the table is set up for. Class numbers run from 1 up to and including this
// value, so 10 is still a valid class and an eleventh definition is refused.
constexpr int kCapacity = 10;

// One logged handler call. Tests build expected values with braces in field order, so the order of
// the fields matters. handler and cls can differ: a release message for an object of class 1 also
// reaches the handler of class 2, with cls still 1.
struct Msg {
    int handler;  // which class's handler received it
    ObjId id;
    int cls;
    int msg;
    Word a1, a2, a3;
    bool operator==(const Msg&) const = default;
};

// Lets a failed comparison print readable messages; gtest finds this operator through the
// namespace of Msg.
std::ostream& operator<<(std::ostream& os, const Msg& m) {
    return os << "{handler " << m.handler << ": id " << m.id << " class " << m.cls << " msg "
              << m.msg << " (" << m.a1 << ", " << m.a2 << ", " << m.a3 << ")}";
}

// Handlers are plain functions with no state of their own, so the log has to be global. SetUp
// empties it, and tests clear it again to look at a single step.
std::vector<Msg> g_msgs;
// Extra action a test runs inside a handler. The lambdas capture locals by reference, so a
// reaction must not be called once its test body has ended; TearDown empties it before touching
// the registry.
std::function<void(const Msg&)> g_react;

// Handler of class N.  Class 1 owns the memory handles stored in its properties and frees
// a value it is told to give up; class 2 holds plain numbers.
template <int N>
int handler(ObjId id, int cls, int msg, Word a1, Word a2, Word a3) {
    Msg m{N, id, cls, msg, a1, a2, a3};
    // Logged before the reaction runs, so messages caused by the reaction follow the one that
    // caused them.
    g_msgs.push_back(m);
    // The value is freed before the reaction runs, so a reaction to a give-up message from class 1
    // sees the handle as already invalid.
    if (N == 1 && msg == OBJ_MSG_GIVEUP) MEMHNDFREE(a1);
    // Calling an empty std::function would throw, hence the test.
    if (g_react) g_react(m);
    return 0;
}

class ObjTest : public test::CoreTest {
  protected:
    static constexpr int kOwner = 1;   // 3 properties, frees given-up handles
    static constexpr int kPlain = 2;   // 2 properties
    static constexpr int kSilent = 3;  // 1 property, no handler

    // Sets up the list module before the registry, which keeps its objects in a list. The order of
    // the definitions fixes the class numbers that the constants above rely on.
    void SetUp() override {
        CoreTest::SetUp();
        g_msgs.clear();
        g_react = nullptr;
        LIST_SETUP(0, kListTag);
        ASSERT_EQ(OBJ_SETUP(0, 0, kObjTag, kCapacity), 1);
        ASSERT_EQ(OBJ_DEFINECLASS("own", 3, handler<1>), kOwner);
        ASSERT_EQ(OBJ_DEFINECLASS("pln", 2, handler<2>), kPlain);
        ASSERT_EQ(OBJ_DEFINECLASS("sil", 1, nullptr), kSilent);
    }
    // Shutting down sends no give-up messages, so handles still stored in class 1 properties would
    // stay allocated. Tests that store such handles dispose of the objects or free the handles
    // first.
    void TearDown() override {
        g_react = nullptr;
        OBJ_SHUTDOWN();
        CoreTest::TearDown();
    }

    // A small block whose contents do not matter; tests look at whether its handle is still valid.
    static MemHandle handle() { return MEMHNDNEW(8, Report::warning); }
    // Picks the logged messages with this number and keeps them in the order they were sent.
    static std::vector<Msg> messages_numbered(int msg) {
        std::vector<Msg> out;
        std::copy_if(g_msgs.begin(), g_msgs.end(), std::back_inserter(out),
                     [&](const Msg& m) { return m.msg == msg; });
        return out;
    }
};

TEST_F(ObjTest, IdsStartAtOneAndRestartAfterDisposeAll) {
    EXPECT_EQ(OBJ_NEW(kPlain), 1);
    EXPECT_EQ(OBJ_NEW(kSilent), 2);
    EXPECT_EQ(OBJ_NEW(kPlain), 3);
    EXPECT_EQ(OBJ_DISPOSE(2), 1);
    EXPECT_EQ(OBJ_NEW(kPlain), 4) << "ids are not reused while the registry lives";
    g_msgs.clear();
    OBJ_DISPOSEALL();
    EXPECT_EQ(OBJ_COUNT(0), 0);
    std::vector<ObjId> released;
    // A release is announced to both classes that have a handler, so without the filter on one
    // handler every id would appear twice.
    for (const auto& m : g_msgs)
        if (m.msg == OBJ_MSG_RELEASED && m.handler == kOwner) released.push_back(m.id);
    EXPECT_EQ(released, (std::vector<ObjId>{1, 3, 4}))
        << "DISPOSEALL releases in id order, with messages";
    EXPECT_EQ(OBJ_NEW(kPlain), 1);
}

TEST_F(ObjTest, RestoreKeepsTheIdAndMovesTheNextIdPastIt) {
    struct Case {
        const char* name;
        int made_before;  // objects made with OBJ_NEW first (ids 1..n)
        ObjId restored;
        ObjId next;
    };
    // A restored id moves the next id to one past itself if that is higher, and never lowers it.
    // With 3 objects made the next id is 4, and restoring 40 makes it 41; with 9 made it is 10,
    // and restoring 2 leaves it there.
    const Case cases[] = {
        {"beyond the next id", 3, 40, 41},
        {"below the next id", 9, 2, 10},
        {"right at the next id", 3, 4, 5},
        {"negative ids do not move it", 2, -7, 3},
    };
    for (const auto& c : cases) {
        // Also restarts the ids, so that each case counts from 1.
        OBJ_DISPOSEALL();
        for (int i = 0; i < c.made_before; ++i) OBJ_NEW(kPlain);
        // Frees the id first when it belongs to an object just made, as in the second case, where
        // 2 lies within 1 to 9. Otherwise two objects would share the id.
        if (c.restored > 0 && c.restored <= c.made_before) OBJ_DISPOSE(c.restored);
        const Word values[] = {11, 22};
        EXPECT_EQ(OBJ_RESTORE(kPlain, c.restored, values), c.restored) << c.name;
        EXPECT_EQ(OBJ_ERROR(), 0) << c.name;
        EXPECT_EQ(OBJ_GETPROP(c.restored, 0), 11) << c.name;
        EXPECT_EQ(OBJ_GETPROP(c.restored, 1), 22) << c.name;
        EXPECT_EQ(OBJ_NEW(kPlain), c.next) << c.name;
    }
    OBJ_DISPOSEALL();
}

TEST_F(ObjTest, IdsWrapToOneAndSkipIdsInUse) {
    EXPECT_EQ(OBJ_NEW(kPlain), 1);
    // Restoring the largest id leaves no higher one, so the next creation has to wrap round to 1.
    EXPECT_EQ(OBJ_RESTORE(kPlain, 32767, nullptr), 32767);
    EXPECT_EQ(OBJ_NEW(kPlain), 2) << "past the largest id; 1 is in use";
    EXPECT_EQ(OBJ_NEW(kPlain), 3);
    EXPECT_EQ(OBJ_COUNT(0), 4);
    OBJ_DISPOSEALL();
}

// Made with its values, an object is what OBJ_NEW and a OBJ_SETPROP per value make: the
// next id, the values stored, and no message until a value is given up.
TEST_F(ObjTest, NewWithValuesTakesTheNextIdAndOwnsItsValues) {
    EXPECT_EQ(OBJ_NEW(kOwner), 1);
    const MemHandle h = handle();
    // One word per property, in index order; class 1 has three.
    const Word values[] = {static_cast<Word>(h), 0, 7};
    const ObjId id = obj_new_with(kOwner, values);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(OBJ_ERROR(), 0);
    EXPECT_EQ(OBJ_GETPROP(id, 0), static_cast<Word>(h));
    EXPECT_EQ(OBJ_GETPROP(id, 1), 0);
    EXPECT_EQ(OBJ_GETPROP(id, 2), 7);
    EXPECT_TRUE(g_msgs.empty()) << "making an object sends no message";
    EXPECT_EQ(OBJ_NEW(kOwner), 3);
    // Without values the properties start at 0.
    EXPECT_EQ(obj_new_with(kPlain, nullptr), 4);
    EXPECT_EQ(OBJ_GETPROP(4, 1), 0);
    EXPECT_EQ(obj_new_with(99, values), 0);
    EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_NOCLASS);
    OBJ_DISPOSEALL();  // gives h up to class 1, which frees it
    // Three values were stored but two messages are sent, because a value of 0 is given up
    // silently.
    EXPECT_EQ(messages_numbered(OBJ_MSG_GIVEUP).size(), 2u);  // h and 7
}

TEST_F(ObjTest, RestoreRefusesIdZero) {
    const Word values[] = {1, 2};
    // 0 is also what a refused creation returns, and as a target in OBJ_SENDOBJMSG it means a
    // broadcast. The refusal reports the same code as a lack of memory.
    EXPECT_EQ(OBJ_RESTORE(kPlain, 0, values), 0);
    EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_NOMEM);
    EXPECT_EQ(OBJ_COUNT(0), 0) << "an object under id 0 could never be found again";
}

TEST_F(ObjTest, UndefinedClassesAreRefused) {
    // Classes 1 to 3 are defined here. 4 and 10 fit the table but are not defined yet; 0, -1 and
    // 70000 lie outside it.
    for (int cls : {0, -1, 4, kCapacity, 70000}) {
        EXPECT_EQ(OBJ_NEW(cls), 0) << cls;
        EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_NOCLASS) << cls;
        EXPECT_EQ(OBJ_RESTORE(cls, 5, nullptr), 0) << cls;
        EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_NOCLASS) << cls;
    }
    EXPECT_EQ(OBJ_COUNT(0), 0);
    OBJ_NEW(99);
    // This differs from a creation refused during a broadcast, which does use up an id.
    EXPECT_EQ(OBJ_NEW(kPlain), 1) << "a refused creation does not use up an id";
    EXPECT_EQ(OBJ_ERROR(), 0) << "a successful creation clears the error";
    OBJ_DISPOSEALL();
}

TEST_F(ObjTest, ClassTableHoldsCapacityClasses) {
    // The fixture took classes 1 to 3, so this fills 4 to 9 and leaves one free place. A class
    // without properties is allowed.
    for (int cls = 4; cls < kCapacity; ++cls) EXPECT_EQ(OBJ_DEFINECLASS("x", 0, nullptr), cls);
    OBJ_NEW(0);  // leaves -201
    EXPECT_EQ(OBJ_DEFINECLASS("x", 0, nullptr), kCapacity);
    EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_NOCLASS) << "a successful definition leaves the error code";
    EXPECT_EQ(OBJ_DEFINECLASS("x", 0, nullptr), 0);
    EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_FULL);
    EXPECT_EQ(OBJ_NEW(kCapacity), 1) << "the last class works";
    OBJ_DISPOSEALL();
}

TEST_F(ObjTest, PropertyAccessChecksTheIndexAndIgnoresUnknownIds) {
    // Seven properties, so 6 is the highest valid index and 7 the first one refused.
    const int seq = OBJ_DEFINECLASS("seq", 7, nullptr);
    ObjId id = OBJ_NEW(seq);
    ASSERT_NE(id, 0);
    EXPECT_EQ(OBJ_SETPROP(id, 6, 0xBEEF), 1);
    EXPECT_EQ(OBJ_GETPROP(id, 6), 0xBEEF);
    EXPECT_EQ(OBJ_GETPROP(id, 0), 0) << "new properties are 0";

    struct Case {
        const char* name;
        ObjId id;
        int index;
        int error;  // -1: error left as it was
    };
    // A bad index on a live object sets an error, while an unknown id just gives 0 and leaves the
    // error code alone.
    const Case cases[] = {
        {"index = property count", id, 7, OBJ_ERR_PROPERTY},
        {"negative index", id, -1, OBJ_ERR_PROPERTY},
        {"unknown id", 42, 0, -1},
        {"id 0", 0, 0, -1},
    };
    for (const auto& c : cases) {
        OBJ_NEW(0);  // a known error code to see whether it is left alone
        EXPECT_EQ(OBJ_GETPROP(c.id, c.index), 0) << c.name;
        EXPECT_EQ(OBJ_ERROR(), c.error == -1 ? OBJ_ERR_NOCLASS : c.error) << c.name;
        // Sets the known code again, since the read above may have replaced it and would hide what
        // the write does.
        OBJ_NEW(0);
        EXPECT_EQ(OBJ_SETPROP(c.id, c.index, 5), 0) << c.name;
        EXPECT_EQ(OBJ_ERROR(), c.error == -1 ? OBJ_ERR_NOCLASS : c.error) << c.name;
    }
    EXPECT_EQ(OBJ_GETPROP(id, 6), 0xBEEF) << "refused writes change nothing";
    EXPECT_TRUE(g_msgs.empty());
    OBJ_DISPOSE(id);
}

TEST_F(ObjTest, ReplacingAPropertyTellsTheClassToGiveUpTheOldValue) {
    ObjId id = OBJ_NEW(kOwner);
    MemHandle h1 = handle(), h2 = handle();
    EXPECT_EQ(OBJ_SETPROP(id, 0, h1), 1);
    EXPECT_TRUE(g_msgs.empty()) << "an old value of 0 is given up silently";

    Word seen_during_message = 0;
    // Reads the property from inside the handler to show which value is in place when the message
    // arrives.
    g_react = [&](const Msg& m) {
        if (m.msg == OBJ_MSG_GIVEUP) seen_during_message = OBJ_GETPROP(id, 0);
    };
    EXPECT_EQ(OBJ_SETPROP(id, 0, h2), 1);
    // In a give-up message a1 is the old value and a3 the index of its property, here 0.
    EXPECT_EQ(g_msgs, (std::vector<Msg>{{kOwner, id, kOwner, OBJ_MSG_GIVEUP, h1, 0, 0}}));
    EXPECT_EQ(seen_during_message, h2) << "the new value is stored before the message";
    EXPECT_FALSE(mem_valid(h1)) << "the class freed the old value";
    EXPECT_EQ(OBJ_GETPROP(id, 0), h2);
    g_react = nullptr;
    g_msgs.clear();
    OBJ_DISPOSE(id);
    EXPECT_FALSE(mem_valid(h2));
}

TEST_F(ObjTest, ReleasingGivesUpEachValueInOrderThenTellsEveryClass) {
    ObjId keep = OBJ_NEW(kPlain);
    ObjId id = OBJ_NEW(kOwner);
    MemHandle h0 = handle(), h2 = handle();
    OBJ_SETPROP(id, 0, h0);
    OBJ_SETPROP(id, 2, h2);
    // Nothing has been given up so far, so this just makes sure that the log starts with the
    // release.
    g_msgs.clear();
    std::vector<Word> reads;
    // Reads property 2 at each call of class 1: both give-ups and the release message. h2 is still
    // read at the last one although the class has freed the block by then, because the release
    // does not zero the property.
    g_react = [&](const Msg& m) {
        if (m.handler == kOwner) reads.push_back(OBJ_GETPROP(id, 2));
    };
    EXPECT_EQ(OBJ_DISPOSE(id), 1);
    // Property 1 is 0 and gets no message. The release message goes to the classes in number
    // order, and class 3 is skipped because it has no handler.
    const std::vector<Msg> expected = {
        {kOwner, id, kOwner, OBJ_MSG_GIVEUP, h0, 0, 0},
        {kOwner, id, kOwner, OBJ_MSG_GIVEUP, h2, 0, 2},
        {kOwner, id, kOwner, OBJ_MSG_RELEASED, 0, 0, 0},
        {kPlain, id, kOwner, OBJ_MSG_RELEASED, 0, 0, 0},
    };
    EXPECT_EQ(g_msgs, expected);
    EXPECT_EQ(reads, (std::vector<Word>{h2, h2, h2}))
        << "the object is readable while it is released";
    EXPECT_EQ(OBJ_GETPROP(id, 0), 0);
    EXPECT_EQ(OBJ_DISPOSE(id), 0) << "gone";
    EXPECT_EQ(OBJ_COUNT(0), 1);
    EXPECT_EQ(OBJ_DISPOSE(keep), 1);
}

TEST_F(ObjTest, MessagesToOneObjectUseItsOwnClass) {
    ObjId a = OBJ_NEW(kPlain);
    ObjId s = OBJ_NEW(kSilent);
    // With a nonzero id the class argument is ignored: 77 is no class, yet the message reaches
    // class 2, the class of the object.
    EXPECT_EQ(OBJ_SENDOBJMSG(a, 77, 1025, 1, 2, 3), 1);
    EXPECT_EQ(g_msgs, (std::vector<Msg>{{kPlain, a, kPlain, 1025, 1, 2, 3}}));
    EXPECT_EQ(OBJ_SENDOBJMSG(s, 0, 1025, 0, 0, 0), 1) << "found and opened, even without a handler";
    EXPECT_EQ(OBJ_SENDOBJMSG(99, 0, 1025, 0, 0, 0), 0);
    EXPECT_EQ(OBJ_ERROR(), 0) << "an unknown id sets no error";
    EXPECT_EQ(g_msgs.size(), 1u);
    OBJ_DISPOSEALL();
}

TEST_F(ObjTest, ClassMessagesPassTheirArgumentsUnchanged) {
    // No object 5 and no class 9 exist. A class message is not looked up in the registry, so the
    // handler gets both numbers as they were passed.
    EXPECT_EQ(OBJ_SENDCLSMSG(kPlain, 5, 9, 1027, 4, 5, 6), 1);
    EXPECT_EQ(g_msgs, (std::vector<Msg>{{kPlain, 5, 9, 1027, 4, 5, 6}}));
    g_msgs.clear();
    // Class 0 calls the handlers of all classes in number order.
    EXPECT_EQ(OBJ_SENDCLSMSG(0, 1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(g_msgs, (std::vector<Msg>{{kOwner, 1, 2, 3, 4, 5, 6}, {kPlain, 1, 2, 3, 4, 5, 6}}));
    g_msgs.clear();
    // A class without a handler and an undefined class both return 1 and call nothing, so the
    // result does not show that a handler ran.
    EXPECT_EQ(OBJ_SENDCLSMSG(kSilent, 1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(OBJ_SENDCLSMSG(8, 1, 2, 3, 4, 5, 6), 1);
    EXPECT_TRUE(g_msgs.empty());
}

TEST_F(ObjTest, BroadcastsReachObjectsInIdOrderClassByClass) {
    // Ids 1..6 of classes plain, owner, silent, plain, owner, plain.
    for (int cls : {kPlain, kOwner, kSilent, kPlain, kOwner, kPlain}) OBJ_NEW(cls);
    // Checks every logged message and then returns the ids seen by one handler. A broadcast calls
    // the handler of the object's own class, unlike a release message, so handler and cls must
    // agree.
    auto ids_of = [](int handler_cls) {
        std::vector<ObjId> ids;
        for (const auto& m : g_msgs) {
            EXPECT_EQ(m.handler, m.cls);
            EXPECT_EQ(m.msg, 1026);
            EXPECT_EQ(m.a1, 7);
            if (m.handler == handler_cls) ids.push_back(m.id);
        }
        return ids;
    };
    EXPECT_EQ(OBJ_SENDOBJMSG(0, kPlain, 1026, 7, 0, 0), 1);
    EXPECT_EQ(ids_of(kPlain), (std::vector<ObjId>{1, 4, 6}));
    EXPECT_EQ(g_msgs.size(), 3u);

    g_msgs.clear();
    EXPECT_EQ(OBJ_SENDOBJMSG(0, 0, 1026, 7, 0, 0), 1);
    std::vector<ObjId> order;
    for (const auto& m : g_msgs) order.push_back(m.id);
    EXPECT_EQ(order, (std::vector<ObjId>{2, 5, 1, 4, 6}))
        << "class 1 first, then class 2; class 3 has no handler";
    // Called just for its checks; no handler has number 0, so the list it returns is empty.
    ids_of(0);

    g_msgs.clear();
    EXPECT_EQ(OBJ_SENDOBJMSG(0, kSilent, 1026, 7, 0, 0), 1);
    EXPECT_EQ(OBJ_SENDOBJMSG(0, 9, 1026, 7, 0, 0), 1);
    EXPECT_TRUE(g_msgs.empty());
    OBJ_DISPOSEALL();
}

// During a broadcast the object list must keep its contents, because the broadcast is walking
// through it. Creating, releasing and a nested broadcast are refused, while setting a property and
// messaging one object still work.
TEST_F(ObjTest, ABroadcastFreezesTheRegistry) {
    ObjId a = OBJ_NEW(kPlain);
    ObjId b = OBJ_NEW(kPlain);
    struct Seen {
        ObjId made;
        int made_error;
        int nested;
        int nested_error;
        int disposed;
        int set;
        int single;
    };
    std::vector<Seen> seen;
    g_react = [&](const Msg& m) {
        // Message 5000 below comes back through this reaction; without this test it would send
        // itself again without end.
        if (m.msg != 1026) return;
        Seen s{};
        s.made = OBJ_NEW(kPlain);
        // Read at once, because the nested broadcast that follows sets another code.
        s.made_error = OBJ_ERROR();
        s.nested = OBJ_SENDOBJMSG(0, kPlain, 1026, 0, 0, 0);
        s.nested_error = OBJ_ERROR();
        s.disposed = OBJ_DISPOSE(m.id);
        OBJ_DISPOSEALL();
        // Gives each object a value of its own, 101 and 102, so the checks below show that both
        // writes reached the right object.
        s.set = OBJ_SETPROP(m.id, 1, static_cast<Word>(100 + m.id));
        s.single = OBJ_SENDOBJMSG(m.id, 0, 5000, 0, 0, 0);
        seen.push_back(s);
    };
    EXPECT_EQ(OBJ_SENDOBJMSG(0, kPlain, 1026, 0, 0, 0), 1);
    // The second broadcast below would otherwise repeat all of this and add to the list.
    g_react = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.made, 0);
        EXPECT_EQ(s.made_error, OBJ_ERR_NOMEM);
        EXPECT_EQ(s.nested, 0);
        EXPECT_EQ(s.nested_error, OBJ_ERR_FULL);
        EXPECT_EQ(s.disposed, 1) << "found, though the frozen list kept it";
        EXPECT_EQ(s.set, 1);
        EXPECT_EQ(s.single, 1);
    }
    EXPECT_EQ(messages_numbered(5000).size(), 2u);
    EXPECT_EQ(OBJ_COUNT(0), 2) << "nothing was created or released";
    EXPECT_EQ(OBJ_GETPROP(a, 1), 101);
    EXPECT_EQ(OBJ_GETPROP(b, 1), 102);
    EXPECT_EQ(OBJ_NEW(kPlain), 5)
        << "ids 3 and 4 went to the refused creations; a refused DISPOSEALL "
           "does not restart the ids";
    EXPECT_EQ(OBJ_SENDOBJMSG(0, kPlain, 1026, 0, 0, 0), 1)
        << "the list is thawed after the broadcast";
    OBJ_DISPOSEALL();
    EXPECT_EQ(OBJ_COUNT(0), 0);
}

TEST_F(ObjTest, CountsObjectsByClass) {
    EXPECT_EQ(OBJ_COUNT(0), 0);
    for (int cls : {kPlain, kOwner, kPlain, kSilent, kPlain}) OBJ_NEW(cls);
    EXPECT_EQ(OBJ_COUNT(0), 5);
    EXPECT_EQ(OBJ_COUNT(kPlain), 3);
    EXPECT_EQ(OBJ_COUNT(kOwner), 1);
    EXPECT_EQ(OBJ_COUNT(kSilent), 1);
    // A class that was never defined counts as having no objects.
    EXPECT_EQ(OBJ_COUNT(7), 0);
    OBJ_DISPOSE(3);
    EXPECT_EQ(OBJ_COUNT(kPlain), 2);
    EXPECT_EQ(obj_class_of(2), kOwner);
    EXPECT_EQ(obj_class_of(3), 0);
    OBJ_DISPOSEALL();
}

TEST_F(ObjTest, CompareOrdersBySignedLowWords) {
    struct Case {
        std::uint32_t a, b;
        int expected;
    };
    // An object value holds the record handle in the high word and the id in the low word, and the
    // list is ordered by id. The low word is signed: 0xFFFF is -1 and sorts before 1, and 0x8000
    // is -32768 and sorts before 0x7FFF, which is 32767.
    const Case cases[] = {
        {0x00010001, 0x00020002, -1},
        {0x00090002, 0x00010002, 0},   // the record handles do not count
        {0x0000FFFF, 0x00000001, -1},  // -1 before 1
        {0x00008000, 0x00007FFF, -1},
        {0x00000005, 0x00000004, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OBJ_COMPARE_PROC(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}

TEST_F(ObjTest, LookupFindsNegativeAndPositiveIds) {
    // Restored out of order and from both ends of the id range, so a lookup that treats ids as
    // unsigned or relies on the order of creation would miss some.
    for (ObjId id : {5, -3, 200, -32768, 1, 32767}) EXPECT_EQ(OBJ_RESTORE(kPlain, id, nullptr), id);
    for (ObjId id : {5, -3, 200, -32768, 1, 32767}) {
        // Stores the object's own id in it, so a lookup that lands on a neighbour shows up as a
        // wrong value.
        EXPECT_EQ(OBJ_SETPROP(id, 0, static_cast<Word>(id)), 1) << id;
        EXPECT_EQ(OBJ_GETPROP(id, 0), static_cast<Word>(id)) << id;
    }
    // These ids lie next to or between live ones, where a search that stops one place off would
    // find something.
    for (ObjId id : {2, -4, 0, 32766}) EXPECT_EQ(OBJ_SETPROP(id, 0, 1), 0) << id;
    EXPECT_EQ(OBJ_DISPOSE(-32768), 1);
    EXPECT_EQ(OBJ_GETPROP(-3, 0), static_cast<Word>(-3));
    OBJ_DISPOSEALL();
}

// Lookups start where a sequentially numbered object would be; ids released in between,
// restored out of order or far past the others move objects away from that position.
TEST_F(ObjTest, LookupFindsEveryLiveIdWhereverItSitsInTheList) {
    // Mirrors what the registry should hold; the loop below compares the two for ids present and
    // absent.
    std::set<ObjId> live;
    for (int i = 0; i < 40; ++i) live.insert(OBJ_NEW(kPlain));
    for (ObjId gone : {1, 2, 7, 13, 14, 15, 39, 40}) {
        ASSERT_EQ(OBJ_DISPOSE(gone), 1);
        live.erase(gone);
    }
    for (ObjId restored : {-7, 300, 32767, 2}) {
        ASSERT_EQ(OBJ_RESTORE(kPlain, restored, nullptr), restored);
        live.insert(restored);
    }
    // The wrap leads to id 1, which was released above and is free again.
    live.insert(OBJ_NEW(kPlain));  // after 32767: wraps and skips the ids in use
    // The range covers all live ids except 32767, which is checked separately, and runs past both
    // -7 and 300 to test absent ids.
    for (int id = -10; id <= 320; ++id) {
        const bool expected = live.count(static_cast<ObjId>(id)) == 1;
        EXPECT_EQ(obj_class_of(static_cast<ObjId>(id)), expected ? kPlain : 0) << id;
    }
    EXPECT_EQ(obj_class_of(32767), kPlain);
    EXPECT_EQ(obj_class_of(32766), 0);
    EXPECT_EQ(OBJ_COUNT(kPlain), static_cast<int>(live.size()));
}

TEST_F(ObjTest, ShutdownReleasesEveryObjectWithoutMessages) {
    ObjId id = OBJ_NEW(kOwner);
    MemHandle h = handle();
    OBJ_SETPROP(id, 0, h);
    OBJ_NEW(kPlain);
    g_msgs.clear();
    OBJ_SHUTDOWN();
    EXPECT_TRUE(g_msgs.empty());
    // Nobody else frees the handle after a shutdown, so the test does it on the next line.
    EXPECT_TRUE(mem_valid(h)) << "the class was not told to give up its handle";
    MEMHNDFREE(h);
    EXPECT_EQ(OBJ_NEW(kPlain), 0) << "no classes after shutdown";
    EXPECT_EQ(OBJ_GETPROP(id, 0), 0);
    OBJ_SHUTDOWN();  // twice is harmless
    // A new setup starts afresh: both the class numbers and the ids begin at 1 again.
    ASSERT_EQ(OBJ_SETUP(0, 0, kObjTag, kCapacity), 1);
    EXPECT_EQ(OBJ_DEFINECLASS("again", 1, nullptr), 1);
    EXPECT_EQ(OBJ_NEW(1), 1);
}

TEST_F(ObjTest, SetupFailsCleanlyWhenMemoryRunsOut) {
    OBJ_SHUTDOWN();
    // Counted after the shutdown, so these are the numbers without any registry. A failed setup
    // must return to exactly these.
    const int handles = memtest::live_handles(), far = memtest::live_far_blocks(),
              near = memtest::live_near_blocks();
    int result = 0;
    int failures = test::for_each_allocation_failure(
        [&] {
            result = OBJ_SETUP(0, 0, kObjTag, kCapacity);
            return result == 1;
        },
        [&](bool ok, bool injected) {
            // A failed sub-heap allocation may be recovered by the memory layer.
            EXPECT_EQ(alerts().alert_count(), ok ? 0 : 1);
            alerts().clear();
            // Depends on the result and not on whether a failure was injected, since a setup that
            // recovered has succeeded and rightly holds memory.
            if (!ok) {
                // A refused definition shows that a class table allocated before the failure is
                // not left in use.
                EXPECT_EQ(OBJ_DEFINECLASS("x", 1, nullptr), 0) << "nothing half made is used";
                EXPECT_EQ(memtest::live_handles(), handles);
                EXPECT_EQ(memtest::live_far_blocks(), far);
                EXPECT_EQ(memtest::live_near_blocks(), near);
            }
        });
    EXPECT_GE(failures, 3) << "the class table and the object list's record and block";
    // The last attempt succeeded, so the registry is usable again and TearDown has one to shut
    // down.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(OBJ_DEFINECLASS("x", 1, nullptr), 1);
}

TEST_F(ObjTest, CreatingAndRestoringFailCleanlyWhenMemoryRunsOut) {
    OBJ_NEW(kPlain);  // the list holds a value, so that growing it allocates
    struct Op {
        const char* name;
        std::function<ObjId()> run;
    };
    const Word values[] = {3, 4};
    const Op ops[] = {
        {"new", [] { return OBJ_NEW(kPlain); }},
        {"restore", [&] { return OBJ_RESTORE(kPlain, 500, values); }},
        {"new with values", [&] { return obj_new_with(kPlain, values); }},
    };
    for (const auto& op : ops) {
        ObjId made = 0;
        int failures = test::for_each_allocation_failure(
            [&] {
                made = op.run();
                return made != 0;
            },
            [&](bool ok, bool injected) {
                // Unlike in the setup test, every injected failure must make the operation fail;
                // nothing is recovered here.
                EXPECT_EQ(ok, !injected) << op.name;
                if (!ok) {
                    EXPECT_EQ(OBJ_ERROR(), OBJ_ERR_NOMEM) << op.name;
                    // The one object made at the start. When growing the list fails, the record
                    // already allocated must not stay behind as an object.
                    EXPECT_EQ(OBJ_COUNT(0), 1) << op.name << ": nothing registered";
                    EXPECT_EQ(alerts().alert_count(), 1) << op.name << ": the report is shown once";
                }
                alerts().clear();
            });
        EXPECT_EQ(failures, 2) << op.name << ": the record and the list's growth";
        ASSERT_NE(made, 0) << op.name;
        EXPECT_EQ(OBJ_ERROR(), 0) << op.name;
        EXPECT_EQ(OBJ_COUNT(0), 2) << op.name;
        // Returns to one object, so that the next operation starts from the same state and meets
        // the same two allocations.
        EXPECT_EQ(OBJ_DISPOSE(made), 1) << op.name;
    }
    OBJ_DISPOSEALL();
}

// Handlers that release objects or change properties while the registry is calling them
// must never make the registry use a record that is gone.  (Run under the sanitizers, a
// stale access fails the test; otherwise the leak check and the message log catch it.)
TEST_F(ObjTest, HandlerMayReleaseTheObjectItIsMessaged) {
    ObjId id = OBJ_NEW(kOwner);
    MemHandle h = handle();
    OBJ_SETPROP(id, 1, h);
    // The test for 5000 matters: the release sends messages of its own, which come back here and
    // must not dispose again.
    g_react = [&](const Msg& m) {
        if (m.msg == 5000) {
            EXPECT_EQ(OBJ_DISPOSE(m.id), 1);
        }
    };
    EXPECT_EQ(OBJ_SENDOBJMSG(id, 0, 5000, 0, 0, 0), 1);
    EXPECT_EQ(OBJ_COUNT(0), 0);
    EXPECT_FALSE(mem_valid(h));
    // The release inside the handler leaves the numbering alone, so the next id follows 1.
    EXPECT_EQ(OBJ_NEW(kPlain), 2);
    OBJ_DISPOSEALL();
}

TEST_F(ObjTest, HandlerMayReleaseTheObjectWhileAPropertyIsReplaced) {
    ObjId id = OBJ_NEW(kOwner);
    MemHandle h1 = handle(), h2 = handle();
    OBJ_SETPROP(id, 0, h1);
    // The new value h2 is stored before h1 is given up, so disposing here gives up h2 in a nested
    // message. Comparing with h1 keeps the reaction from disposing a second time for that one.
    g_react = [&](const Msg& m) {
        if (m.msg == OBJ_MSG_GIVEUP && m.a1 == h1) OBJ_DISPOSE(m.id);
    };
    EXPECT_EQ(OBJ_SETPROP(id, 0, h2), 1);
    EXPECT_EQ(OBJ_COUNT(0), 0);
    EXPECT_FALSE(mem_valid(h1));
    EXPECT_FALSE(mem_valid(h2)) << "released with the object";
}

TEST_F(ObjTest, HandlersCannotReleaseOrCreateWhileObjectsAreReleased) {
    // Every handle stored, twelve in all, to be compared later with the values given up.
    std::vector<MemHandle> owned;
    for (int i = 0; i < 4; ++i) {
        ObjId id = OBJ_NEW(kOwner);
        for (int p = 0; p < 3; ++p) {
            owned.push_back(handle());
            OBJ_SETPROP(id, p, owned.back());
        }
    }
    std::vector<int> disposed_during, made_during;
    std::vector<Word> read_during_clear;
    bool clearing = false;
    g_react = [&](const Msg& m) {
        // Release messages also reach class 2; leaving those out makes the reaction run once per
        // event.
        if (m.handler != kOwner) return;
        // Try to release the next object, read the one before (already released during a
        // DISPOSEALL), and create a new one.
        disposed_during.push_back(OBJ_DISPOSE(static_cast<ObjId>(m.id + 1)));
        Word w = OBJ_GETPROP(static_cast<ObjId>(m.id - 1), 0);
        // Three objects are left for the clearing. Object 1 reads id 0, object 3 reads 2, which
        // was disposed of earlier, and object 4 reads 3, released just before it. All must read 0.
        if (clearing && m.msg == OBJ_MSG_RELEASED) read_during_clear.push_back(w);
        made_during.push_back(OBJ_NEW(kPlain));
        OBJ_SHUTDOWN();  // ignored inside a handler
        // Change a later property of the object being released: its old value is given
        // up now, and the release gives up the new value in its turn.
        if (m.msg == OBJ_MSG_GIVEUP && m.a3 == 0) OBJ_SETPROP(m.id, 2, 0);
    };
    EXPECT_EQ(OBJ_DISPOSE(2), 1);
    // Just object 2 is gone: the attempts of its handler to dispose of object 3 had no effect.
    EXPECT_EQ(OBJ_COUNT(0), 3);
    clearing = true;
    OBJ_DISPOSEALL();
    g_react = nullptr;
    EXPECT_EQ(OBJ_COUNT(0), 0);
    for (MemHandle h : owned) EXPECT_FALSE(mem_valid(h)) << h;
    for (int made : made_during) EXPECT_EQ(made, 0);
    for (Word w : read_during_clear) EXPECT_EQ(w, 0) << "objects already released read as unknown";
    EXPECT_EQ(read_during_clear.size(), 3u);

    // Every owned handle was given up exactly once.
    std::vector<Word> given_up;
    for (const auto& m : messages_numbered(OBJ_MSG_GIVEUP)) given_up.push_back(m.a1);
    // Sorted because the orders differ: object 2 went first, and within each object property 2 is
    // cleared by the handler before property 1 has its turn. That property then holds 0, so its
    // handle is not given up again.
    std::sort(given_up.begin(), given_up.end());
    std::vector<Word> expected(owned.begin(), owned.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(given_up, expected);
    EXPECT_EQ(OBJ_NEW(kPlain), 1) << "the registry still works";
}

// Takes every free handle value (until the memory layer reports that none is left), so
// that the handle of a record just released names one of these blocks.  Each block looks
// like a record of object `id` of class `cls`.
std::vector<MemHandle> take_every_handle_value(ObjId id, int cls) {
    std::vector<MemHandle> taken;
    for (;;) {
        // Ten bytes hold the five words written below.
        MemHandle h = MEMHNDNEW(10, Report::plain);
        if (!h) break;
        MemLock<Word> p(h);
        // Tag, id and class come first and two property words follow, so a lookup that trusted an
        // old handle would accept this block as a live object of class 2. The pattern in the
        // property words would reveal a write.
        p[0] = kObjTag;
        p[1] = static_cast<Word>(id);
        p[2] = static_cast<Word>(cls);
        p[3] = p[4] = 0xAAAA;
        taken.push_back(h);
    }
    return taken;
}

TEST_F(ObjTest, AReleasedRecordsHandleValueIsNeverUsedAgain) {
    ObjId first = OBJ_NEW(kPlain);
    OBJ_NEW(kPlain);
    std::vector<MemHandle> taken;
    // Both results start at 1, so the zeros expected below also prove that the reaction ran.
    Word read = 1;
    int set = 1;
    g_react = [&](const Msg& m) {
        // Object 1 is released and its value is still in the list being cleared.
        if (m.msg != OBJ_MSG_RELEASED || m.id != 2 || m.handler != kPlain) return;
        taken = take_every_handle_value(first, kPlain);
        read = OBJ_GETPROP(first, 0);
        set = OBJ_SETPROP(first, 0, 5);
    };
    OBJ_DISPOSEALL();
    g_react = nullptr;
    // Handle values are 16 bits wide, so more than 60000 blocks means that nearly all of them are
    // in use, among them the one the released record had.
    EXPECT_GT(taken.size(), 60000u);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(set, 0);
    // Property 0 lies at word 3, which is where a write of 5 through the old handle would land.
    for (MemHandle h : taken) {
        MemLock<Word> p(h);
        ASSERT_EQ(p[3], 0xAAAA) << "written through a stale object value";
    }
    for (MemHandle h : taken) MEMHNDFREE(h);
}

TEST_F(ObjTest, ARecordReleasedByItsHandlerIsNotUnlockedAfterwards) {
    ObjId id = OBJ_NEW(kPlain);
    std::vector<MemHandle> taken;
    g_react = [&](const Msg& m) {
        if (m.msg != 5000) return;
        OBJ_DISPOSE(m.id);
        taken = take_every_handle_value(m.id, kPlain);
        // Locks each block once by hand. If the registry unlocked the record by its old handle
        // after the handler returned, the block now holding that handle would drop to 0.
        for (MemHandle h : taken) mem_lock(h);
    };
    EXPECT_EQ(OBJ_SENDOBJMSG(id, 0, 5000, 0, 0, 0), 1);
    g_react = nullptr;
    EXPECT_GT(taken.size(), 60000u);
    for (MemHandle h : taken) ASSERT_EQ(mem_lock_count(h), 1) << "a foreign block was unlocked";
    for (MemHandle h : taken) MEMHNDFREE(h);
    EXPECT_EQ(OBJ_COUNT(0), 0);
}

TEST_F(ObjTest, DisposeProcedureIgnoresValuesThatNameNoRecord) {
    ObjId id = OBJ_NEW(kPlain);
    MemHandle other = handle();  // a live block that is no object record
    // Builds an object value by hand, with the handle in the high word and id 5 in the low one.
    // The block is live, so a valid handle alone must not be enough to release it.
    EXPECT_EQ(OBJ_DISPOSE_PROC(static_cast<std::uint32_t>(other) << 16 | 5), 0);
    EXPECT_EQ(OBJ_DISPOSE_PROC(0), 0);
    EXPECT_TRUE(g_msgs.empty());
    EXPECT_TRUE(mem_valid(other));
    // The real object was not touched by either call.
    EXPECT_EQ(OBJ_COUNT(0), 1);
    MEMHNDFREE(other);
    OBJ_DISPOSE(id);
}

}  // namespace
}  // namespace kudra
