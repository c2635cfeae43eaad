#pragma once
// Where a run reports its progress: the status text, the progress bar of the current phase, and
// the moments at which the message queue runs once so that the page is repainted. The install
// and update pages give their label and bar; tests record the calls or ignore them.

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;

// The status and progress display of a run.
class RunProgress {
  public:
    virtual ~RunProgress() = default;
    // Sets the status text.
    virtual void setStatus(const QString& text) = 0;
    // Sets the bar's range of the current phase.
    virtual void setRange(int minimum, int maximum) = 0;
    // Sets the bar's position.
    virtual void setPosition(int position) = 0;
    // Lets the message queue run once, so that label and bar are painted.
    virtual void processMessages() = 0;
};

// A display that shows nothing (for runs without a page).
class NoRunProgress : public RunProgress {
  public:
    void setStatus(const QString&) override {}
    void setRange(int, int) override {}
    void setPosition(int) override {}
    void processMessages() override {}
};

// The status label and progress bar of a page. The message queue runs at most every
// kPaintInterval milliseconds (always on the first call), so thousands of small steps cost no
// painting of their own.
class LabelBarProgress : public RunProgress {
  public:
    // Shortest time between two runs of the message queue, in milliseconds.
    static constexpr int kPaintInterval = 30;
    // The display on label and bar (either may be null).
    LabelBarProgress(QLabel* label, QProgressBar* bar);
    void setStatus(const QString& text) override;
    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;
    void processMessages() override;

  private:
    QLabel* label_;
    QProgressBar* bar_;
    QElapsedTimer sinceLastRun_;
};
