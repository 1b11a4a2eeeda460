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
                 std::int64_t positionLimit)
        : started(TClock::now()), stop(Stop), m_limit(positionLimit)
    {
        const auto kept = std::min(Budget / 10, std::chrono::milliseconds(60));
        hard = started + (Budget - kept);
        // A depth is not started after 45 % of the budget (70 % on a critical move): it would
        // seldom finish.
        softShare = Budget * 45 / 100;
        criticalShare = Budget * 70 / 100;
        m_budget = Budget;
    }

    // The clock of a helper thread of the same search: the same deadline, stop and position
    // limit, positions counted apart, and Done (set once the main thread has decided) ends it
    // too. A helper deepens until it is stopped.
    TSearchClock helper(const std::atomic<bool> *Done) const
    {
        TSearchClock clock(*this);
        clock.m_nodes = 0;
        clock.m_aborted = false;
        clock.done = Done;
        clock.m_helper = true;
        return clock;
    }

    // Counts a position; true once the search must end.
    bool tick()
    {
        if (m_aborted)
            return true;
        ++m_nodes;
        m_aborted = (stop != nullptr && stop->load(std::memory_order_relaxed)) ||
                    (done != nullptr && done->load(std::memory_order_relaxed)) ||
                    (m_limit > 0 && m_nodes >= m_limit) ||
                    ((m_nodes & 1023) == 0 && TClock::now() >= hard);
        return m_aborted;
    }
    bool aborted() const { return m_aborted; }
    std::int64_t nodes() const { return m_nodes; }
    std::int64_t limit() const { return m_limit; }
    // Positions the helper threads visited, counted in once they have ended.
    void addNodes(std::int64_t count) { m_nodes += count; }

    // Whether another depth is worth starting: by the clock, or under a position limit by the
    // positions left. Critical (the best move changed or its score fell) allows more time. A
    // helper thread deepens until it is stopped.
    bool nextDepthFits(bool critical) const
    {
        if (m_aborted)
            return false;
        if (m_limit > 0 || m_helper)
            return true;
        const auto spent = TClock::now() - started;
        return spent < (critical ? criticalShare : softShare);
    }
    std::chrono::milliseconds spent() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started);
    }
    std::chrono::milliseconds budget() const { return m_budget; }
    // Lets the search go on after a part of it (the threat search) was cut short.
    void resume()
    {
        if (!(stop != nullptr && stop->load()) && !(done != nullptr && done->load()) &&
            !(m_limit > 0 && m_nodes >= m_limit) && TClock::now() < hard)
            m_aborted = false;
    }

private:
    TClock::time_point started;
    TClock::time_point hard;
    TClock::duration softShare;
    TClock::duration criticalShare;
    std::chrono::milliseconds m_budget;
    const std::atomic<bool> *stop;
    const std::atomic<bool> *done = nullptr;
    std::int64_t m_limit;
    std::int64_t m_nodes = 0;
    bool m_aborted = false;
    bool m_helper = false;
};
