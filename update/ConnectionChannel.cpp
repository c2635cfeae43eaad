/*
 * A bounded queue of batches, calls and an end marker between a sending and a receiving thread,
 * guarded by one mutex and one condition variable that every change notifies. Only batches count
 * against the capacity, so a call or finish never waits for room. A call blocks on a promise that
 * the receiver fulfils after running it, or that close fails. ChannelWorker runs a body on a named
 * thread and closes the channel before joining it.
 */
#include "update/ConnectionChannel.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

// A capacity below 1 becomes 1, e.g. 0 gives 1, so send can always queue a batch.
ConnectionChannel::ConnectionChannel(int capacity) : capacity_(std::max(1, capacity)) {}

ConnectionChannel::~ConnectionChannel() {
    close();
}

void ConnectionChannel::send(InsertBatch&& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || batches_ < capacity_; });
    if (closed_) throw ChannelClosed();
    Item item;
    item.batch = std::move(batch);
    items_.push_back(std::move(item));
    ++batches_;
    changed_.notify_all();
}

void ConnectionChannel::call(const std::function<void()>& call) {
    std::promise<void> answer;
    std::future<void> answered = answer.get_future();
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw ChannelClosed();
        Item item;
        // The item points into this frame; answered.get() keeps the frame alive until receive or
        // close answers the promise.
        item.call = &call;
        item.answer = &answer;
        items_.push_back(std::move(item));
        changed_.notify_all();
    }
    answered.get();
}

void ConnectionChannel::finish() noexcept {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    Item item;
    item.end = true;
    items_.push_back(std::move(item));
    changed_.notify_all();
}

bool ConnectionChannel::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void ConnectionChannel::receive(const std::function<void(const InsertBatch&)>& execute,
                                const std::function<void()>& idle, int idleMs) {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            // On a timeout with nothing queued, idle runs without the lock, so a sender is not
            // held up meanwhile.
            if (!changed_.wait_for(lock, std::chrono::milliseconds(idleMs),
                                   [&] { return !items_.empty(); })) {
                lock.unlock();
                idle();
                continue;
            }
            item = std::move(items_.front());
            items_.pop_front();
            // Taking a batch frees room, and the notify wakes a sender waiting in send.
            if (item.call == nullptr && !item.end) {
                --batches_;
                changed_.notify_all();
            }
        }
        if (item.end) return;
        if (item.call != nullptr) {
            // A call's exception goes back to the caller's thread through the promise; receive
            // continues.
            try {
                (*item.call)();
                item.answer->set_value();
            } catch (...) {
                item.answer->set_exception(std::current_exception());
            }
            continue;
        }
        // An exception from execute leaves receive with the channel still open.
        execute(item.batch);
    }
}

void ConnectionChannel::close() noexcept {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    // Failing each queued call makes its caller's get() raise ChannelClosed instead of waiting
    // forever.
    for (Item& item : items_) {
        if (item.answer != nullptr)
            item.answer->set_exception(std::make_exception_ptr(ChannelClosed()));
    }
    items_.clear();
    batches_ = 0;
    changed_.notify_all();
}

ChannelWorker::ChannelWorker(ConnectionChannel& channel, const char* name,
                             std::function<void()> body)
    : channel_(channel), thread_([name, body = std::move(body)] {
          pthread_setname_np(pthread_self(), name);
          body();
      }) {}

ChannelWorker::~ChannelWorker() {
    // Closing first wakes a body blocked in send or call, so join can return.
    channel_.close();
    if (thread_.joinable()) thread_.join();
}
