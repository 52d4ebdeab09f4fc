/*
 * Hands out numbered jobs, lowest first, to helper threads and to the thread that waits for them.
 * start publishes a run, helpers wake and claim jobs through one shared atomic word, and await
 * works on unclaimed jobs until the one it wants is done. start, await and finish must come from
 * one thread, since they read the run's fields without the lock. The job's context must stay valid
 * until finish returns.
 */
#include "render/OrderedJobs.h"

#include <algorithm>
#include <system_error>

namespace {

// Run in the high half, next job in the low: run 3, job 4 gives 0x300000004.
uint64_t runAndJob(uint32_t run, uint32_t job) {
    return (uint64_t)run << 32 | job;
}

// A short wait in a spin, easy on the core's other thread.
void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

OrderedJobs::OrderedJobs(int helpers) {
    const int wanted = std::clamp(helpers, 0, maxHelpers);
    for (int i = 0; i < wanted; ++i) {
        try {
            threads_[i] = std::thread(&OrderedJobs::helperLoop, this, i + 1);
        } catch (const std::system_error&) {
            break; // the waiting thread does the jobs of the missing ones
        }
        ++helperCount_;
    }
}

OrderedJobs::~OrderedJobs() {
    finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (int i = 0; i < helperCount_; ++i)
        threads_[i].join();
}

void OrderedJobs::start(Job job, void* context, int count) {
    finish();
    // A helper still looking for work sees the run change and takes nothing
    // more of the last one.
    const int jobs = std::clamp(count, 0, maxJobs);
    for (int n = 0; n < jobs; ++n)
        done_[n].store(false, std::memory_order_relaxed);
    awaited_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Run 0 is skipped on wrapping, as a new helper's seen starts at 0 and would take it for
        // no run.
        run_ = run_ == UINT32_MAX ? 1 : run_ + 1;
        count_ = jobs;
        job_ = job;
        context_ = context;
        next_.store(runAndJob(run_, 0), std::memory_order_release);
    }
    if (helperCount_ > 0 && count_ > 0) wake_.notify_all();
}

bool OrderedJobs::take(uint32_t run, int count, int& job) {
    uint64_t word = next_.load(std::memory_order_acquire);
    for (;;) {
        if ((uint32_t)(word >> 32) != run) return false;
        const uint32_t n = (uint32_t)word;
        if (n >= (uint32_t)count) return false;
        // A failed exchange reloads word, so run and count are checked again; n is below count
        // here, so adding one cannot carry into the run.
        if (next_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            job = (int)n;
            return true;
        }
    }
}

void OrderedJobs::doJob(Job job, void* context, int n, int worker) {
    job(context, n, worker);
    // Release pairs with the acquire in await, making the job's results visible to the waiter.
    done_[n].store(true, std::memory_order_release);
}

void OrderedJobs::await(int n) {
    if (n < 0 || n >= count_) return;
    int spins = 0;
    while (!done_[n].load(std::memory_order_acquire)) {
        int mine = 0;
        if (take(run_, count_, mine)) {
            doJob(job_, context_, mine, 0);
            continue;
        }
        // A helper has it in hand.
        if (++spins < 64)
            spinPause();
        else
            std::this_thread::yield();
    }
    // Awaiting job 2 first leaves awaited_ at 0; finish then still passes through 0, 1 and 2.
    if (n == awaited_) ++awaited_;
}

void OrderedJobs::finish() {
    while (awaited_ < count_)
        await(awaited_);
}

void OrderedJobs::helperLoop(int worker) {
    uint32_t seen = 0;
    for (;;) {
        uint32_t run = 0;
        Job job = nullptr;
        void* context = nullptr;
        int count = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || run_ != seen; });
            if (stopping_) return;
            seen = run = run_;
            job = job_;
            context = context_;
            count = count_;
        }
        int n = 0;
        while (take(run, count, n))
            doJob(job, context, n, worker);
    }
}
