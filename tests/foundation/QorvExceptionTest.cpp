/*
 * Checks the engine's exception, which carries a message and a linked trail of the places it
 * passed. QORV_TRY and QORV_CATCH wrap a method body: an engine exception gets one more location,
 * and anything else thrown is turned into an engine exception at the first wrapped level. The
 * tests drive this through the nested functions B and C, then check copying, clearing and the exit
 * of a thread through the same handlers.
 */
#include "foundation/QorvException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using qorv::ExceptionLocation;
using qorv::QorvException;

namespace {

typedef std::vector<std::pair<std::string, int>> Trail;

// Copies the trail into values, so that file names are compared by content, not by pointer. A
// cleared exception gives an empty trail.
Trail TrailOf(const QorvException &e) {
    Trail trail;
    for (const ExceptionLocation *node = e.GetTrail(); node != nullptr; node = node->next) {
        trail.emplace_back(node->file, node->line);
    }
    return trail;
}

const char *const kFile = __FILE__;

// A throws without handlers; B and C follow the three-handler convention.
// clang-format off
void ThrowEngine() { throw QorvException("a.cpp", 7, "from %s", "A"); }
void ThrowStandard() { throw std::runtime_error("standard text"); }
void ThrowOther() { throw 42; }
// The body has to stay on one line with kBLine directly beneath it, since that constant takes the
// line just above itself as B's place in the trail. Even a comment between the two would break the
// trail tests. The same goes for C and kCLine.
void B(void (*a)()) { QORV_TRY a(); QORV_CATCH("ConfigData::SetConfigData(XMLParser* xml)") }
const int kBLine = __LINE__ - 1;
void C(void (*a)()) { QORV_TRY B(a); QORV_CATCH("C()") }
const int kCLine = __LINE__ - 1;
// clang-format on

QorvException CatchFromC(void (*a)()) {
    // Returning from the reference makes a copy, so the tests that use this function also look at
    // a copied trail.
    try {
        C(a);
    } catch (QorvException &e) {
        return e;
    }
    ADD_FAILURE() << "nothing was thrown";
    return QorvException("none", 0, "none");
}

} // namespace

// Null is kept apart from an empty message, and the location is recorded either way.
TEST(Exception, NullMessageStaysNullInCopies) {
    QorvException e("f.cpp", 3, static_cast<const char *>(nullptr));
    EXPECT_EQ(e.GetMessage(), nullptr);
    EXPECT_EQ(TrailOf(e), (Trail{{"f.cpp", 3}}));
    QorvException copy(e);
    EXPECT_EQ(copy.GetMessage(), nullptr);
    EXPECT_EQ(TrailOf(copy), (Trail{{"f.cpp", 3}}));
}

// Without further arguments the text is not a format; otherwise "% s" in it would be taken for a
// conversion. Changing the source afterwards shows that the exception holds its own copy.
TEST(Exception, PlainMessageIsCopiedAndNotFormatted) {
    std::string text = "100% sure";
    QorvException e("f.cpp", 1, text.c_str());
    text[0] = 'X';
    ASSERT_NE(e.GetMessage(), nullptr);
    EXPECT_STREQ(e.GetMessage(), "100% sure");
}

TEST(Exception, FormattedMessagesOfAnyLengthAreStoredWhole) {
    // The lengths crowd around 128 and 256, where a buffer of fixed size would cut the text or
    // lose its terminator.
    for (std::size_t length : {0u, 1u, 126u, 127u, 128u, 129u, 255u, 256u, 1000u, 70000u}) {
        std::string body(length, 'x');
        // Every seventh character varies (a, h, o, v, c and so on), so a shifted or repeated piece
        // would not go unnoticed.
        for (std::size_t i = 0; i < length; i += 7) {
            body[i] = static_cast<char>('a' + i % 26);
        }
        QorvException e("f.cpp", 2, "%s", body.c_str());
        ASSERT_NE(e.GetMessage(), nullptr);
        EXPECT_EQ(std::strlen(e.GetMessage()), length);
        EXPECT_EQ(std::string(e.GetMessage()), body);
    }
    QorvException e("f.cpp", 2, "%d-%s-%.2f", 5, "x", 0.5);
    EXPECT_STREQ(e.GetMessage(), "5-x-0.50");
}

// The trail runs from the throw outwards: the place given by the thrower, then B, then C.
TEST(Exception, EngineExceptionGathersTrailThroughWrappedMethods) {
    QorvException e = CatchFromC(&ThrowEngine);
    EXPECT_STREQ(e.GetMessage(), "from A");
    EXPECT_EQ(TrailOf(e), (Trail{{"a.cpp", 7}, {kFile, kBLine}, {kFile, kCLine}}));
}

// A standard exception brings no location, so the trail begins at B, the first wrapped method to
// see it.
TEST(Exception, StandardExceptionBecomesEngineExceptionWithItsText) {
    QorvException e = CatchFromC(&ThrowStandard);
    EXPECT_STREQ(e.GetMessage(), "standard text");
    EXPECT_EQ(TrailOf(e), (Trail{{kFile, kBLine}, {kFile, kCLine}}));
}

// The message names B's text and not C's, because by the time C catches it, it is already an
// engine exception.
TEST(Exception, AnythingElseNamesTheMethod) {
    QorvException e = CatchFromC(&ThrowOther);
    EXPECT_STREQ(e.GetMessage(),
                 "The exception was generated in 'ConfigData::SetConfigData(XMLParser* xml)'.");
    EXPECT_EQ(TrailOf(e), (Trail{{kFile, kBLine}, {kFile, kCLine}}));
}

TEST(Exception, CopySurvivesClearAndDestructionOfTheOriginal) {
    auto *original = new QorvException("one.cpp", 1, "message %d", 1);
    original->AddLocation("two.cpp", 2).AddLocation("three.cpp", 3);
    QorvException copy(*original);
    original->Clear();
    EXPECT_EQ(original->GetMessage(), nullptr);
    EXPECT_EQ(original->GetTrail(), nullptr);
    delete original;
    EXPECT_STREQ(copy.GetMessage(), "message 1");
    EXPECT_EQ(TrailOf(copy), (Trail{{"one.cpp", 1}, {"two.cpp", 2}, {"three.cpp", 3}}));
    // the copy owns its own nodes: the file pointers are shared, the nodes are not
    QorvException second(copy);
    EXPECT_NE(second.GetTrail(), copy.GetTrail());
    // Only the pointer is copied, so a file name has to outlive every copy of the exception; a
    // literal such as __FILE__ does.
    EXPECT_EQ(second.GetTrail()->file, copy.GetTrail()->file);
}

// After Clear the next location has to become the head of a new list, with no link back to the
// released nodes. The message stays null.
TEST(Exception, AddLocationAfterClearStartsANewTrail) {
    QorvException e("one.cpp", 1, "m");
    e.AddLocation("two.cpp", 2);
    e.Clear();
    QorvException emptyCopy(e);
    EXPECT_EQ(emptyCopy.GetTrail(), nullptr);
    EXPECT_EQ(emptyCopy.GetMessage(), nullptr);
    QorvException &same = e.AddLocation("new.cpp", 9);
    EXPECT_EQ(&same, &e);
    EXPECT_EQ(TrailOf(e), (Trail{{"new.cpp", 9}}));
    EXPECT_EQ(e.GetTrail()->next, nullptr);
    EXPECT_EQ(e.GetMessage(), nullptr);
}

namespace {
// Set by the other thread and read only after pthread_join, which orders the two accesses.
bool g_unwound = false;
struct Witness {
    ~Witness() { g_unwound = true; }
};
// With glibc, pthread_exit unwinds the stack like an exception and runs destructors such as
// Witness's. A catch-all handler that swallows this unwinding makes the process abort.
void ExitThread() {
    Witness w;
    pthread_exit(nullptr);
}
void *WrappedThreadBody(void *) {
    QORV_TRY ExitThread();
    QORV_CATCH("WrappedThreadBody()")
    return nullptr;
}
} // namespace

// A successful join with the flag set shows that the handlers let the unwinding go on to the end
// of the thread.
TEST(Exception, ThreadExitPassesThroughTheHandlers) {
    g_unwound = false;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &WrappedThreadBody, nullptr), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_TRUE(g_unwound);
}
