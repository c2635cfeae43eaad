#pragma once
// Where a run reports its progress: the status text, the progress bar of the current phase, and
// the moments at which the message queue runs once so that the page is repainted. The install
// and update pages give their label and bar; tests record the calls or ignore them.

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

// Every status text a page's display is given is logged (category "korvana.status", level info,
// off by default), so that a test of a whole run can follow its steps from outside.
Q_DECLARE_LOGGING_CATEGORY(lcStatus)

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
// painting of their own. Status text and bar position are handed to label and bar when the queue
// runs, not at every step (a label lays itself out and a bar repaints itself at once whenever
// they change); whatever is still pending is handed over when the queue runs in another way
// (a message dialog of the run) and when the display is destroyed at the end of the run.
class LabelBarProgress : public RunProgress {
  public:
    // Shortest time between two runs of the message queue, in milliseconds.
    static constexpr int kPaintInterval = 30;
    // The display on label and bar (either may be null).
    LabelBarProgress(QLabel* label, QProgressBar* bar);
    // Hands over what is pending.
    ~LabelBarProgress() override;
    LabelBarProgress(const LabelBarProgress&) = delete;
    LabelBarProgress& operator=(const LabelBarProgress&) = delete;
    void setStatus(const QString& text) override;
    void setRange(int minimum, int maximum) override;
    void setPosition(int position) override;
    void processMessages() override;
    // Hands the pending status text and position to label and bar now.
    void flush();

  private:
    // Makes sure pending values are handed over when the message queue runs next.
    void pending();

    QPointer<QLabel> label_;
    QPointer<QProgressBar> bar_;
    QElapsedTimer sinceLastRun_;
    std::optional<QString> text_;
    QString logged_;  // the status text logged last
    std::optional<int> position_;
    QTimer handOver_;
};
