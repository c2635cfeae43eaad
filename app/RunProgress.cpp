#include "app/RunProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

LabelBarProgress::LabelBarProgress(QLabel* label, QProgressBar* bar) : label_(label), bar_(bar) {}

void LabelBarProgress::setStatus(const QString& text) {
    if (label_ && label_->text() != text) label_->setText(text);
}

void LabelBarProgress::setRange(int minimum, int maximum) {
    if (bar_) bar_->setRange(minimum, maximum);
}

void LabelBarProgress::setPosition(int position) {
    if (!bar_ || bar_->value() == position) return;
    // A progress bar repaints itself at once whenever its text or a chunk changes; held back
    // here, it is painted with the label when the message queue runs next.
    const bool updates = bar_->updatesEnabled();
    bar_->setUpdatesEnabled(false);
    bar_->setValue(position);
    bar_->setUpdatesEnabled(updates);
}

void LabelBarProgress::processMessages() {
    if (sinceLastRun_.isValid() && sinceLastRun_.elapsed() < kPaintInterval) return;
    QCoreApplication::processEvents();
    sinceLastRun_.start();
}
