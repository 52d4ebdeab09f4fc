// SPDX-License-Identifier: GPL-2.0-or-later
// Numbered jobs shared with helper threads: each done exactly once per run,
// by the caller or a helper, and its result there when the caller asks for
// it, however the helpers are timed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/OrderedJobs.h"

namespace {

// What one run's jobs write: the job's square, how often each was done, and
// by which worker.
struct Tally {
    int run = 0;
    std::vector<long> squares;
    std::unique_ptr<std::atomic<int>[]> times;
    std::atomic<int> badWorker{0};
    int helpers = 0;

    Tally(int run, int count, int helpers)
        : run(run), squares((size_t)count, -1), times(new std::atomic<int>[(size_t)count]),
          helpers(helpers) {
        for (int i = 0; i < count; ++i)
            times[(size_t)i] = 0;
    }

    static void job(void* context, int n, int worker) {
        Tally& t = *static_cast<Tally*>(context);
        if (worker < 0 || worker > t.helpers) t.badWorker.fetch_add(1);
        t.squares[(size_t)n] = (long)n * n + t.run;
        t.times[(size_t)n].fetch_add(1);
    }
};

struct Case {
    int helpers;
    int count;
};

class OrderedJobsTest : public ::testing::TestWithParam<Case> {};

TEST_P(OrderedJobsTest, EveryJobIsDoneOnceAndSeenInOrder) {
    const Case c = GetParam();
    OrderedJobs jobs(c.helpers);
    EXPECT_EQ(jobs.helpers(), c.helpers);
    // Many runs back to back, each with a context of its own: a helper still
    // busy with one run must not take a job of the next with the old job.
    for (int run = 1; run <= 60; ++run) {
        const int count = c.count + run % 3;
        Tally tally(run, count, c.helpers);
        jobs.start(&Tally::job, &tally, count);
        for (int n = 0; n < count; ++n) {
            jobs.await(n);
            ASSERT_EQ(tally.squares[(size_t)n], (long)n * n + run) << "run " << run << " job " << n;
        }
        jobs.finish();
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(tally.times[(size_t)n].load(), 1) << "run " << run << " job " << n;
        EXPECT_EQ(tally.badWorker.load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Helpers, OrderedJobsTest,
                         ::testing::Values(Case{0, 0}, Case{0, 37}, Case{1, 1}, Case{1, 300},
                                           Case{2, 5}, Case{2, 500}, Case{4, 2000}));

// Runs whose jobs are never asked for are finished before the next run
// starts, and at the end, so no job is lost or done after its context is gone.
TEST(OrderedJobs, JobsNotAskedForAreDoneBeforeTheNextRunAndAtTheEnd) {
    for (const int helpers : {0, 2}) {
        auto first = std::make_unique<Tally>(1, 400, helpers);
        auto second = std::make_unique<Tally>(2, 400, helpers);
        {
            OrderedJobs jobs(helpers);
            jobs.start(&Tally::job, first.get(), 400);
            jobs.await(3); // and no further
            jobs.start(&Tally::job, second.get(), 400);
            for (int n = 0; n < 400; ++n)
                EXPECT_EQ(first->times[(size_t)n].load(), 1) << helpers << " helpers, job " << n;
            // The second run is left to the end.
        }
        for (int n = 0; n < 400; ++n)
            EXPECT_EQ(second->times[(size_t)n].load(), 1) << helpers << " helpers, job " << n;
    }
}

TEST(OrderedJobs, RunsAreHeldToTheLargestCountAndAskingOutsideItReturns) {
    OrderedJobs jobs(2);
    const int count = OrderedJobs::maxJobs + 10;
    Tally tally(7, count, 2);
    jobs.start(&Tally::job, &tally, count);
    jobs.await(-1);
    jobs.await(count - 1); // past the run's end: nothing to wait for
    jobs.finish();
    for (int n = 0; n < OrderedJobs::maxJobs; ++n)
        ASSERT_EQ(tally.times[(size_t)n].load(), 1) << "job " << n;
    for (int n = OrderedJobs::maxJobs; n < count; ++n)
        EXPECT_EQ(tally.times[(size_t)n].load(), 0) << "job " << n;
}

TEST(OrderedJobs, HelpersAreHeldToTheLargestNumber) {
    OrderedJobs many(OrderedJobs::maxHelpers + 3);
    EXPECT_EQ(many.helpers(), OrderedJobs::maxHelpers);
    OrderedJobs none(-2);
    EXPECT_EQ(none.helpers(), 0);
}

} // namespace
