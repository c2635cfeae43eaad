// The status display of a run: thousands of steps paint a few dozen times a second at most, and
// label and bar still end up showing the last status and position.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "ui/RunProgress.h"

namespace {

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Panel {
    QWidget window;
    QLabel* label = new QLabel(&window);
    QProgressBar* bar = new QProgressBar(&window);
    PaintCounter labelPaints, barPaints;
    Panel() {
        label->setGeometry(8, 6, 393, 17);
        bar->setGeometry(8, 28, 393, 17);
        window.resize(417, 52);
        window.show();
        QCoreApplication::processEvents();
        label->installEventFilter(&labelPaints);
        bar->installEventFilter(&barPaints);
    }
};

TEST(LabelBarProgress, ManyStepsPaintThrottledAndEndOnTheLastValues) {
    Panel panel;
    constexpr int steps = 20000;
    QElapsedTimer clock;
    {
        LabelBarProgress progress(panel.label, panel.bar);
        progress.setStatus(QStringLiteral("Installation wird vorbereitet..."));
        progress.processMessages();  // the first call always runs the queue
        EXPECT_EQ(panel.label->text(), QStringLiteral("Installation wird vorbereitet..."));
        progress.setRange(0, steps);
        clock.start();
        for (int i = 1; i <= steps; ++i) {
            progress.setStatus(QStringLiteral("Kopiere Datei (datei%1.txt)").arg(i));
            progress.setPosition(i);
            progress.processMessages();
        }
    }
    const double seconds = qMax<qint64>(clock.elapsed(), 1) / 1000.0;
    EXPECT_EQ(panel.label->text(), QStringLiteral("Kopiere Datei (datei%1.txt)").arg(steps));
    EXPECT_EQ(panel.bar->value(), steps);
    // One paint for the first run of the queue, then at most one per interval.
    const int allowed = 2 + static_cast<int>(seconds * 1000 / LabelBarProgress::kPaintInterval);
    EXPECT_LE(panel.labelPaints.paints, allowed);
    EXPECT_LE(panel.barPaints.paints, allowed);
}

TEST(LabelBarProgress, PendingValuesAreShownWhenTheQueueRunsOtherwise) {
    Panel panel;
    LabelBarProgress progress(panel.label, panel.bar);
    progress.setRange(0, 10);
    progress.processMessages();
    progress.setStatus(QStringLiteral("Erstelle Datenbank. Bitte warten..."));
    progress.setPosition(4);
    progress.processMessages();  // within the interval: nothing runs yet
    // A message dialog runs the queue itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.label->text(), QStringLiteral("Erstelle Datenbank. Bitte warten..."));
    EXPECT_EQ(panel.bar->value(), 4);
    // A new phase's range comes after the last position of the phase before.
    progress.setPosition(10);
    progress.setRange(0, 3);
    EXPECT_EQ(panel.bar->maximum(), 3);
    progress.setPosition(1);
    progress.flush();
    EXPECT_EQ(panel.bar->value(), 1);
}

}  // namespace
