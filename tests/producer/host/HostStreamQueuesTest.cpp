/*
 * These tests drive a PipeEvent and a HostStreamQueues of single-letter buffers through frame
 * delivery, collection, flush, revoke and overwrite, checking queue order by buffer name. A
 * producer takes a buffer with takeForFrame and passes it back with deliver. A consumer collects
 * with retrieve and refills with queueForFill. Throughout, the shared event should be set exactly
 * while something waits for collection.
 */
#include "host/HostStreamQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only the name matters, so a queue's order reads as a string such as "BA".
struct Buffer {
    char name;
};

// Concatenates names front to back; an empty queue gives "".
std::string names(const std::deque<Buffer*>& queue) {
    std::string text;
    for (const Buffer* buffer : queue)
        text += buffer->name;
    return text;
}

TEST(PipeEvent, SignalledUntilResetAndNeverHoldsTwoBytes) {
    auto event = PipeEvent::create();
    ASSERT_TRUE(event);
    // An unsignalled wait returns the non-zero result expected here and sets errno to ETIME rather
    // than blocking.
    EXPECT_EQ(110, event->wait());
    EXPECT_EQ(ETIME, errno);

    ASSERT_EQ(0, event->signal());
    ASSERT_EQ(0, event->signal());
    EXPECT_EQ(0, event->wait());
    EXPECT_EQ(0, errno);
    ASSERT_EQ(0, event->reset());
    // Two signals followed by one reset leave the event clear, so a repeated signal is idempotent.
    EXPECT_EQ(110, event->wait()) << "a second signal must not leave a second byte";
    EXPECT_EQ(0, event->reset()) << "resetting an unsignalled event succeeds";
}

TEST(PipeEvent, MissingEventIsInvalidArgument) {
    errno = 0;
    EXPECT_EQ(-1, signalEvent(nullptr));
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    EXPECT_EQ(-1, resetEvent(nullptr));
    EXPECT_EQ(EINVAL, errno);
}

class HostStreamQueuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ready = PipeEvent::create();
        ASSERT_TRUE(ready);
        queues = std::make_unique<HostStreamQueues<Buffer>>(*ready);
    }

    // Treats a zero wait result as "set". Other tests call this and then still retrieve
    // successfully, so waiting must leave the event set.
    bool signalled() const { return ready->wait() == 0; }

    // Queues the named buffers for filling.
    void queue(const std::string& which) {
        // 'A' to 'D' map to indices 0 to 3; any other letter makes at() throw.
        for (char name : which)
            queues->queueForFill(&buffers.at(name - 'A'));
    }
    // One frame arrives: takes a buffer and, when there is one, delivers it.
    char frame(BufferHandlingMode mode) {
        // A null result means the frame is dropped, shown as '-'.
        Buffer* buffer = queues->takeForFrame(mode);
        if (buffer == nullptr)
            return '-';
        queues->deliver(buffer, mode);
        return buffer->name;
    }

    // Never resized, so the queued pointers into it stay valid.
    std::vector<Buffer> buffers{{'A'}, {'B'}, {'C'}, {'D'}};
    std::unique_ptr<PipeEvent> ready;
    std::unique_ptr<HostStreamQueues<Buffer>> queues;
};

struct FrameCase {
    const char* title;
    BufferHandlingMode mode;
    const char* queued;   // buffers queued before the frames
    int frames;
    const char* filled;   // buffer each frame went into, '-' when dropped
    const char* input;    // afterwards
    const char* output;
};

TEST_F(HostStreamQueuesTest, FramesFollowTheBufferHandlingMode) {
    const FrameCase cases[] = {
        {"oldest first fills in order", BufferHandlingMode::OldestFirst, "ABC", 2, "AB", "C", "AB"},
        {"oldest first drops without a buffer", BufferHandlingMode::OldestFirst, "A", 3, "A--", "", "A"},
        {"overwrite reuses the oldest uncollected buffer", BufferHandlingMode::OldestFirstOverwrite, "AB", 3,
         "ABA", "", "BA"},
        {"overwrite prefers fresh buffers", BufferHandlingMode::OldestFirstOverwrite, "ABC", 3, "ABC", "", "ABC"},
        {"newest only keeps one buffer for collection", BufferHandlingMode::NewestOnly, "ABCD", 3, "ABC", "DAB",
         "C"},
        {"newest only cycles the older buffers", BufferHandlingMode::NewestOnly, "AB", 4, "ABAB", "A", "B"},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Rebuilds the event and queues for each case while reusing the same buffers. This keeps
        // one case's state from leaking into the next.
        SetUp();
        queue(c.queued);
        std::string filled;
        for (int i = 0; i < c.frames; ++i)
            filled += frame(c.mode);
        EXPECT_EQ(c.filled, filled);
        EXPECT_EQ(c.input, names(queues->waitingForFill()));
        EXPECT_EQ(c.output, names(queues->waitingForCollection()));
        // The event should be set exactly when at least one buffer waits for collection.
        EXPECT_EQ(!std::string(c.output).empty(), signalled());
    }
}

TEST_F(HostStreamQueuesTest, RetrievalHandsOutInOrderAndResetsWhenEmpty) {
    queue("AB");
    frame(BufferHandlingMode::OldestFirst);
    frame(BufferHandlingMode::OldestFirst);

    Buffer* got = nullptr;
    ASSERT_EQ(HostStreamQueues<Buffer>::Retrieval::Delivered, queues->retrieve(got));
    EXPECT_EQ('A', got->name);
    EXPECT_TRUE(signalled());
    ASSERT_EQ(HostStreamQueues<Buffer>::Retrieval::Delivered, queues->retrieve(got));
    EXPECT_EQ('B', got->name);
    // Taking the last waiting buffer clears the event.
    EXPECT_FALSE(signalled());
    EXPECT_EQ(HostStreamQueues<Buffer>::Retrieval::NotSignalled, queues->retrieve(got));
    EXPECT_EQ(nullptr, got);
}

TEST_F(HostStreamQueuesTest, SignalOverEmptyQueueIsReportedAndCleared) {
    ready->signal();
    Buffer* got = nullptr;
    // A signal with nothing to collect is reported as its own outcome and clears the event.
    EXPECT_EQ(HostStreamQueues<Buffer>::Retrieval::SignalledButEmpty, queues->retrieve(got));
    EXPECT_FALSE(signalled());
}

TEST_F(HostStreamQueuesTest, FlushMovesEveryWaitingBufferInOrder) {
    queue("ABC");
    queues->flush();
    EXPECT_EQ("", names(queues->waitingForFill()));
    EXPECT_EQ("ABC", names(queues->waitingForCollection()));
    EXPECT_TRUE(signalled());
}

TEST_F(HostStreamQueuesTest, RevokeForgetsEveryOccurrenceAndKeepsOrder) {
    // A is queued twice. After the frame, one A sits in collection and one in fill, and revoke
    // must remove both.
    queue("ABCA");
    frame(BufferHandlingMode::OldestFirst);  // A filled
    queues->revoke(&buffers[0]);
    EXPECT_EQ("BC", names(queues->waitingForFill()));
    EXPECT_EQ("", names(queues->waitingForCollection()));
    EXPECT_FALSE(signalled()) << "revoking the last uncollected buffer resets the event";
}

TEST_F(HostStreamQueuesTest, OverwritingTheLastUncollectedBufferResetsTheEvent) {
    queue("A");
    frame(BufferHandlingMode::OldestFirstOverwrite);
    // With no fresh buffer, overwrite mode pulls A back out of collection, leaving nothing to
    // collect.
    Buffer* reused = queues->takeForFrame(BufferHandlingMode::OldestFirstOverwrite);
    ASSERT_NE(nullptr, reused);
    EXPECT_FALSE(signalled()) << "no buffer can be collected while it is being refilled";
}

// The grab thread delivers while the consumer queues and collects; every buffer comes out
// exactly once per delivery, and the event never stays set over an empty queue.
TEST_F(HostStreamQueuesTest, ConcurrentDeliveryAndCollectionLosesNothing) {
    constexpr int kFrames = 20000;
    // All four share a name, so only the counts are checked here.
    std::vector<Buffer> pool(4, Buffer{'x'});
    for (Buffer& buffer : pool)
        queues->queueForFill(&buffer);

    std::atomic<int> delivered{0};
    std::thread grab([&] {
        // Only this thread increments delivered, so it stops at exactly kFrames deliveries.
        while (delivered.load() < kFrames) {
            Buffer* buffer = queues->takeForFrame(BufferHandlingMode::OldestFirst);
            if (buffer == nullptr) {
                std::this_thread::yield();
                continue;
            }
            queues->deliver(buffer, BufferHandlingMode::OldestFirst);
            ++delivered;
        }
    });

    int collected = 0;
    int inconsistencies = 0;
    while (collected < kFrames) {
        Buffer* buffer = nullptr;
        switch (queues->retrieve(buffer)) {
        case HostStreamQueues<Buffer>::Retrieval::Delivered:
            ++collected;
            // Requeuing each collected buffer keeps the pool circulating. Without it the grab
            // thread would run out after four frames.
            queues->queueForFill(buffer);
            break;
        case HostStreamQueues<Buffer>::Retrieval::SignalledButEmpty:
            ++inconsistencies;
            break;
        case HostStreamQueues<Buffer>::Retrieval::NotSignalled:
            std::this_thread::yield();
            break;
        }
    }
    grab.join();
    EXPECT_EQ(kFrames, collected);
    EXPECT_EQ(0, inconsistencies);
    // After join, no buffer is held by either thread, so all four must be in one of the queues.
    EXPECT_EQ(pool.size(), queues->waitingForFill().size() + queues->waitingForCollection().size());
}

}  // namespace
