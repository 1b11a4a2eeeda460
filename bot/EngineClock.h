// The time manager: when a search must stop, and when it had better not start another depth.
// Positions are counted everywhere; a position limit makes the search the same on any machine.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

class TSearchClock
{
public:
    using TClock = std::chrono::steady_clock;

    // Budget is the whole time a move may take; a little is kept back for what follows the
    // decision. Stop ends the search when set; PositionLimit above 0 after that many positions.
    TSearchClock(std::chrono::milliseconds Budget, const std::atomic<bool> *Stop,
                 std::int64_t PositionLimit)
        : started(TClock::now()), stop(Stop), limit(PositionLimit)
    {
        const auto kept = std::min(Budget / 10, std::chrono::milliseconds(60));
        hard = started + (Budget - kept);
        // A depth is not started after 45 % of the budget (70 % on a critical move): it would
        // seldom finish.
        softShare = Budget * 45 / 100;
        criticalShare = Budget * 70 / 100;
        budget = Budget;
    }

    // Counts a position; true once the search must end.
    bool Tick()
    {
        if (aborted)
            return true;
        ++nodes;
        aborted = (stop != nullptr && stop->load(std::memory_order_relaxed)) ||
                  (limit > 0 && nodes >= limit) || ((nodes & 1023) == 0 && TClock::now() >= hard);
        return aborted;
    }
    bool Aborted() const { return aborted; }
    std::int64_t Nodes() const { return nodes; }
    std::int64_t Limit() const { return limit; }

    // Whether another depth is worth starting: by the clock, or under a position limit by the
    // positions left. Critical (the best move changed or its score fell) allows more time.
    bool NextDepthFits(bool Critical) const
    {
        if (aborted)
            return false;
        if (limit > 0)
            return true;
        const auto spent = TClock::now() - started;
        return spent < (Critical ? criticalShare : softShare);
    }
    std::chrono::milliseconds Spent() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started);
    }
    std::chrono::milliseconds Budget() const { return budget; }
    // Lets the search go on after a part of it (the threat search) was cut short.
    void Resume()
    {
        if (!(stop != nullptr && stop->load()) && !(limit > 0 && nodes >= limit) &&
            TClock::now() < hard)
            aborted = false;
    }

private:
    TClock::time_point started;
    TClock::time_point hard;
    TClock::duration softShare;
    TClock::duration criticalShare;
    std::chrono::milliseconds budget;
    const std::atomic<bool> *stop;
    std::int64_t limit;
    std::int64_t nodes = 0;
    bool aborted = false;
};
