// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Numbered jobs done ahead of the thread that uses their results in order:
// helper threads take the next job in turn, and a thread waiting for a job
// that no one has taken yet does it itself. Each job is done exactly once, by
// whichever thread takes it, so what the jobs give does not depend on the
// helpers' timing; with no helpers the waiting thread does every job as it
// asks for it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class OrderedJobs {
  public:
    // `worker` is 0 for the thread that waits and 1..helpers for the
    // helpers, so that each may have scratch of its own.
    using Job = void (*)(void* context, int job, int worker);
    static constexpr int maxJobs = 4096;
    static constexpr int maxHelpers = 4;

    // Helpers are started here, at most maxHelpers; none when they cannot be.
    explicit OrderedJobs(int helpers);
    ~OrderedJobs();
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    int helpers() const { return helperCount_; }

    // Jobs 0..count-1 (count clamped to maxJobs). Whatever the last run left
    // undone is done first: a run's jobs never outlive the next start.
    void start(Job job, void* context, int count);
    // Returns once job `n` of the current run is done, with what it wrote
    // visible; ask for the jobs in ascending order.
    void await(int n);
    // Every job of the current run done: afterwards no helper reads the
    // run's context any more.
    void finish();

  private:
    void helperLoop(int worker);
    // Takes the next job of run `run`; false when there is none left.
    bool take(uint32_t run, int count, int& job);
    void doJob(Job job, void* context, int n, int worker);

    // The run and the next job to take, in one word: a helper that woke late
    // cannot take a job of a later run with an earlier run's job function.
    std::atomic<uint64_t> next_{0};
    std::atomic<bool> done_[maxJobs] = {}; // of the current run
    // The current run: written by start() under mutex_, where the helpers
    // read it; the waiting thread, the only writer, reads it freely.
    uint32_t run_ = 0; // 0 is never a run's number
    int count_ = 0;
    Job job_ = nullptr;
    void* context_ = nullptr;
    int awaited_ = 0; // jobs [0, awaited_) of the run are known done

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread threads_[maxHelpers];
    int helperCount_ = 0;
};
