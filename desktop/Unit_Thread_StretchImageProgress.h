// The job's progress bar: a start cap, a middle picture stretched wider step
// by step and an end cap riding on the middle's right end. Runs on a thread of
// its own that sleeps on an auto-reset event until the worker asks for a step.
#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QLabel;

namespace varnel {

// Auto-reset event private to the process: one Set wakes one Wait, and Sets
// that come before the waiter wakes count as one.
class AutoResetEvent {
public:
    void Set();
    void Wait();

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signaled_ = false;
};

class Thread_StretchImageProgress : public QThread {
    Q_OBJECT
public:
    // Lays the bar out at once and starts the thread.
    Thread_StretchImageProgress(int barHeight, int barWidth, int barLeft, int barTop, QLabel* startCap,
                                QLabel* middle, QLabel* endCap, QObject* parent = nullptr);
    ~Thread_StretchImageProgress() override;

    int GetMaxWidth() const { return maxWidth_; }
    void Step(int n);
    void Finish();
    // Like Finish, but the bar is drawn full before the animation ends.
    void FinishFull();

    // Current width of the middle picture, as last set by GrowBar.
    int MiddleWidth() const { return width_.load(); }
    bool IsStopped() const { return stopped_.load(); }

protected:
    void run() override;

private:
    void LayoutBar();
    void GrowBar();
    void MoveEndCap();
    // GrowBar and MoveEndCap by StepSize, run on the interface thread.
    void ShowStep();

    int barHeight_;
    int maxWidth_;
    int barLeft_, barTop_;
    QLabel* start_;
    QLabel* middle_;
    QLabel* end_;

    AutoResetEvent stepEvent_;
    // Guards the hand-over: Step and Finish never signal once the thread has
    // closed its event.
    std::mutex handOver_;
    bool eventOpen_ = true;
    std::atomic<int> stepSize_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> fillOnStop_{false};
    std::atomic<int> width_{0};
};

}  // namespace varnel
