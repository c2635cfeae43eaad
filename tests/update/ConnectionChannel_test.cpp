#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <stdexcept>

#include "update/ConnectionChannel.h"

namespace {

InsertBatch Batch(const QString& text) {
    InsertBatch batch;
    batch.text = text;
    batch.rows = 1;
    return batch;
}

// What the sender sends arrives in order on the receiving thread, calls included, also when the
// sender has to wait for room.
TEST(ConnectionChannel, BatchesAndCallsArriveInOrderOnTheReceivingThread) {
    ConnectionChannel channel(1);
    QStringList arrived;
    std::thread::id callThread;
    bool callAnswered = false;
    {
        ChannelWorker worker(channel, "korv-test", [&] {
            channel.send(Batch("1"));
            channel.send(Batch("2"));
            channel.call([&] {
                callThread = std::this_thread::get_id();
                arrived.append("call");
            });
            callAnswered = true;
            for (int i = 3; i <= 6; ++i) channel.send(Batch(QString::number(i)));
            channel.finish();
        });
        channel.receive([&](const InsertBatch& b) { arrived.append(b.text); }, [] {}, 5);
    }
    EXPECT_EQ(arrived, QStringList({"1", "2", "call", "3", "4", "5", "6"}));
    EXPECT_EQ(callThread, std::this_thread::get_id());
    EXPECT_TRUE(callAnswered);
}

// A receiver that fails and gives up wakes a sender that waits for room or for the answer of a
// call; the worker ends and what it sends then is refused.
TEST(ConnectionChannel, AReceiverThatGivesUpStopsTheSender) {
    for (const bool waitsInCall : {false, true}) {
        SCOPED_TRACE(waitsInCall ? "sender waits for a call" : "sender waits for room");
        ConnectionChannel channel(1);
        std::atomic<bool> refused = false;
        std::atomic<bool> calledAfterClose = false;
        EXPECT_THROW(
            {
                ChannelWorker worker(channel, "korv-test", [&] {
                    try {
                        channel.send(Batch("1"));
                        if (waitsInCall) channel.call([&] { calledAfterClose = true; });
                        for (;;) channel.send(Batch("more"));
                    } catch (const ChannelClosed&) {
                        refused = true;
                    }
                    channel.finish();
                });
                channel.receive(
                    [](const InsertBatch&) {
                        // Let the sender reach its wait before the failure.
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        throw std::runtime_error("server error");
                    },
                    [] {});
            },
            std::runtime_error);
        EXPECT_TRUE(refused);
        EXPECT_FALSE(calledAfterClose);
        EXPECT_THROW(channel.send(Batch("late")), ChannelClosed);
    }
}

}  // namespace
