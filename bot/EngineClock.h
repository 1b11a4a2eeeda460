// The time manager: when a search must stop, and when it had better not start another depth.
// Positions are counted everywhere; a position limit makes the search the same on any machine.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

class TSearchClock
{
public:
    using TClock = std::chrono::steady_clock;

    // A move may take budget in all, less a little kept back for what follows the decision.
    // The search ends once stop is set, and after positionLimit positions when that is above 0.
    TSearchClock(std::chrono::milliseconds budget, const std::atomic<bool> *stop,
                 std::int64_t positionLimit)
        : started(TClock::now()), m_stop(stop), m_limit(positionLimit)
    {
        const auto kept = std::min(budget / 10, std::chrono::milliseconds(60));
        hard = started + (budget - kept);
        m_budget = budget;
        depthStarted = started;
    }

    // The clock of a helper thread of the same search: the same deadline, stop and position
    // limit, positions counted apart, and done (set once the main thread has decided) ends it
    // too. A helper deepens until it is stopped.
    TSearchClock helper(const std::atomic<bool> *done) const
    {
        TSearchClock clock(*this);
        clock.m_nodes = 0;
        clock.m_aborted = false;
        clock.m_done = done;
        clock.m_helper = true;
        return clock;
    }

    // Counts a position; true once the search must end.
    bool tick()
    {
        if (m_aborted)
            return true;
        ++m_nodes;
        m_aborted = (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) ||
                    (m_done != nullptr && m_done->load(std::memory_order_relaxed)) ||
                    (m_limit > 0 && m_nodes >= m_limit) ||
                    ((m_nodes & 1023) == 0 && TClock::now() >= hard);
        return m_aborted;
    }
    bool aborted() const { return m_aborted; }
    std::int64_t nodes() const { return m_nodes; }
    std::int64_t limit() const { return m_limit; }
    // Positions the helper threads visited, counted in once they have ended.
    void addNodes(std::int64_t count) { m_nodes += count; }

    // The move is critical from the start (the other side threatens): it may take more time.
    void setUrgent() { urgent = true; }
    // The iterations of the main search begin now: the time of each is measured from here.
    void beginDepths()
    {
        depthStarted = TClock::now();
        lastDepth = 0;
        lastGrowth = 0;
    }

    // Called as each depth completes: whether the next one is worth starting. Under a position
    // limit it always is (the limit ends the search). By the clock, the next depth is expected
    // to take as long as the last one times the growth of the last two steps (from 1.5 to 6;
    // 3 while too little is known). It starts when it should end within the time a move may
    // take, or before 70 % of that time is spent (part of a deeper search can still find a
    // better move); on a critical move (the best move changed or its score fell, or the other
    // side threatens) when it should end within half as much again, or before 85 % is spent. A
    // depth that does not finish ends at the hard limit all the same: the budget is never
    // overrun.
    bool nextDepthFits(bool critical)
    {
        if (m_aborted)
            return false;
        if (m_limit > 0 || m_helper)
            return true;
        const auto now = TClock::now();
        const double took = std::chrono::duration<double>(now - depthStarted).count();
        double growth = 3.0;
        if (lastDepth > 2e-4) {
            const double step = took / lastDepth;
            growth = lastGrowth > 0 ? std::sqrt(step * lastGrowth) : step;
            lastGrowth = step;
        }
        growth = std::clamp(growth, 1.5, 6.0);
        lastDepth = took;
        depthStarted = now;
        const double spent = std::chrono::duration<double>(now - started).count();
        const double usable = std::chrono::duration<double>(hard - started).count();
        const double end = spent + took * growth;
        if (critical || urgent)
            return end <= usable * 1.5 || spent < usable * 0.85;
        return end <= usable || spent < usable * 0.7;
    }
    std::chrono::milliseconds spent() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started);
    }
    std::chrono::milliseconds budget() const { return m_budget; }
    // Lets the search go on after a part of it (the threat search) was cut short.
    void resume()
    {
        if (!(m_stop != nullptr && m_stop->load()) && !(m_done != nullptr && m_done->load()) &&
            !(m_limit > 0 && m_nodes >= m_limit) && TClock::now() < hard)
            m_aborted = false;
    }

private:
    TClock::time_point started;
    TClock::time_point hard;
    TClock::time_point depthStarted;
    double lastDepth = 0;  // seconds the last depth took
    double lastGrowth = 0; // how much longer it took than the one before
    std::chrono::milliseconds m_budget;
    const std::atomic<bool> *m_stop;
    const std::atomic<bool> *m_done = nullptr;
    std::int64_t m_limit;
    std::int64_t m_nodes = 0;
    bool m_aborted = false;
    bool m_helper = false;
    bool urgent = false;
};
