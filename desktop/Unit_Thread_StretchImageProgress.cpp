/*
 * Animates a bar on its own thread. A worker calls Step, which stores a pixel count and sets the
 * event; run() wakes, widens the middle picture and moves the end cap through blocking calls on
 * the interface thread, then sleeps again. Finish and FinishFull raise stopped_ and set the same
 * event, so a single wait serves both steps and the end. When the loop ends, by a stop or by a
 * full bar, the event is closed under handOver_ and later calls return at once.
 */
#include "Unit_Thread_StretchImageProgress.h"

#include <QLabel>
#include <QMetaObject>

#include <algorithm>

namespace varnel {

void AutoResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        signaled_ = true;
    }
    cv_.notify_one();
}

void AutoResetEvent::Wait()
{
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return signaled_; });
    signaled_ = false;
}

// The middle picture may grow to the bar's width less the start cap: 300 with a cap of 10 leaves
// 290. The labels are laid out directly, not through invokeMethod, so this must be constructed on
// the interface thread.
Thread_StretchImageProgress::Thread_StretchImageProgress(int barHeight, int barWidth, int barLeft, int barTop,
                                                         QLabel* startCap, QLabel* middle, QLabel* endCap,
                                                         QObject* parent)
    : QThread(parent),
      barHeight_(barHeight),
      maxWidth_(barWidth - startCap->width()),
      barLeft_(barLeft),
      barTop_(barTop),
      start_(startCap),
      middle_(middle),
      end_(endCap)
{
    LayoutBar();
    start();
}

Thread_StretchImageProgress::~Thread_StretchImageProgress()
{
    Finish();
    wait();
}

void Thread_StretchImageProgress::LayoutBar()
{
    const int capWidth = start_->width();
    for (QLabel* l : {start_, middle_, end_})
        l->setScaledContents(true);
    start_->setGeometry(barLeft_, barTop_, capWidth, barHeight_);
    middle_->setGeometry(barLeft_ + capWidth, barTop_, 0, barHeight_);
    end_->setGeometry(barLeft_ + capWidth, barTop_, end_->width(), barHeight_);
    width_ = 0;
    for (QLabel* l : {start_, middle_, end_}) {
        l->raise();
        l->show();
    }
}

void Thread_StretchImageProgress::Step(int n)
{
    {
        std::lock_guard<std::mutex> lock(handOver_);
        if (!eventOpen_ || stopped_)
            return;
        stepSize_ = n;
        stepEvent_.Set();
    }
    // Gives the animation time to take StepSize before it can be overwritten.
    QThread::msleep(2);
}

void Thread_StretchImageProgress::Finish()
{
    std::lock_guard<std::mutex> lock(handOver_);
    if (!eventOpen_ || stopped_)
        return;
    stopped_ = true;
    stepEvent_.Set();
}

void Thread_StretchImageProgress::FinishFull()
{
    std::lock_guard<std::mutex> lock(handOver_);
    if (!eventOpen_ || stopped_)
        return;
    // Set before Stopped: the thread reads it once it sees Stopped.
    fillOnStop_ = true;
    stopped_ = true;
    stepEvent_.Set();
}

void Thread_StretchImageProgress::GrowBar()
{
    // The clamp lets run() pass maxWidth_ as the step to fill the bar: at 120 of 290, 120 + 290 is
    // cut to 290.
    const int w = std::min(middle_->width() + stepSize_.load(), maxWidth_);
    middle_->resize(w, middle_->height());
    width_ = w;
}

void Thread_StretchImageProgress::MoveEndCap()
{
    // The right edges coincide: a middle at x 10, 100 wide, puts a cap 8 wide at 102.
    end_->move(middle_->x() + middle_->width() - end_->width(), middle_->y());
}

void Thread_StretchImageProgress::ShowStep()
{
    // Pictures are widgets: they change on the interface thread only, while
    // this thread waits.
    QMetaObject::invokeMethod(middle_, [this] { GrowBar(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(middle_, [this] { MoveEndCap(); }, Qt::BlockingQueuedConnection);
}

void Thread_StretchImageProgress::run()
{
    while (width_ < maxWidth_) {
        stepEvent_.Wait();
        if (stopped_) {
            if (fillOnStop_) {
                stepSize_ = maxWidth_;
                ShowStep();
            }
            break;
        }
        ShowStep();
    }
    // A Step that already holds the lock completes its Set first; one that comes later finds the
    // event closed.
    std::lock_guard<std::mutex> lock(handOver_);
    stopped_ = true;
    eventOpen_ = false;
}

}  // namespace varnel
