#pragma once
// The way from a thread that encodes rows to the thread that owns the connection. The connection's
// thread executes what arrives, in the order it was sent: batches of rows and the few calls that
// need the database. The channel is bounded: the sending thread waits while `capacity` batches
// are waiting, so memory does not grow with a table. Either side may end: the sender finishes,
// the receiver closes (after an error), which wakes and stops a sender that waits.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "update/BatchInsertTable.h"

// Raised on the sending thread when the receiving side has closed the channel.
struct ChannelClosed : std::exception {
    const char* what() const noexcept override { return "channel closed"; }
};

// A bounded channel of batches and calls between two threads.
class ConnectionChannel {
  public:
    // A channel that holds at most capacity batches (at least 1).
    explicit ConnectionChannel(int capacity);
    // Fails calls that still wait; never throws.
    ~ConnectionChannel();
    ConnectionChannel(const ConnectionChannel&) = delete;
    ConnectionChannel& operator=(const ConnectionChannel&) = delete;

    // Sender: queues batch, waiting while the channel is full. Raises ChannelClosed.
    void send(InsertBatch&& batch);
    // Sender: has call run on the receiving thread after what was sent before, waits for it and
    // raises what it raised. Raises ChannelClosed when the receiver gave up before.
    void call(const std::function<void()>& call);
    // Sender: nothing more follows. Never throws.
    void finish() noexcept;
    // True once the receiver has closed the channel.
    [[nodiscard]] bool closed() const;

    // Receiver: executes what arrives until the sender finishes: each batch with execute, each
    // call directly. While nothing arrives it calls idle about every idleMs milliseconds. Raises
    // what execute or idle raise (the channel stays open: close it then).
    void receive(const std::function<void(const InsertBatch&)>& execute,
                 const std::function<void()>& idle, int idleMs = 50);
    // Receiver: gives up. What waits is dropped (a waiting call raises ChannelClosed on its
    // thread); a waiting sender wakes and later sends raise ChannelClosed. Never throws.
    void close() noexcept;

  private:
    struct Item {
        InsertBatch batch;
        const std::function<void()>* call = nullptr;  // a call, answered through answer
        std::promise<void>* answer = nullptr;
        bool end = false;  // the sender finished
    };

    const int capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    int batches_ = 0;  // batches among items_
    bool closed_ = false;
};

// A thread that works for a channel's receiver. It is always joined: the destructor closes the
// channel first, so that a sender that waits for room or an answer wakes up and ends.
class ChannelWorker {
  public:
    // Starts body on a thread of its own, named name (at most 15 characters; shown by the
    // system's process tools).
    ChannelWorker(ConnectionChannel& channel, const char* name, std::function<void()> body);
    // Closes the channel and joins the thread.
    ~ChannelWorker();
    ChannelWorker(const ChannelWorker&) = delete;
    ChannelWorker& operator=(const ChannelWorker&) = delete;

  private:
    ConnectionChannel& channel_;
    std::thread thread_;
};
