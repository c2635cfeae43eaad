#include "ui/RunProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

Q_LOGGING_CATEGORY(lcStatus, "korvana.status", QtWarningMsg)

LabelBarProgress::LabelBarProgress(QLabel* label, QProgressBar* bar) : label_(label), bar_(bar) {
    handOver_.setSingleShot(true);
    handOver_.setInterval(0);
    handOver_.callOnTimeout([this] { flush(); });
}

LabelBarProgress::~LabelBarProgress() {
    flush();
}

void LabelBarProgress::pending() {
    if (!handOver_.isActive()) handOver_.start();
}

void LabelBarProgress::setStatus(const QString& text) {
    if (text != logged_) {
        logged_ = text;
        qCInfo(lcStatus).noquote() << text;
    }
    text_ = text;
    pending();
}

void LabelBarProgress::setRange(int minimum, int maximum) {
    // The position of the phase before belongs to its own range.
    flush();
    if (bar_) bar_->setRange(minimum, maximum);
}

void LabelBarProgress::setPosition(int position) {
    position_ = position;
    pending();
}

void LabelBarProgress::flush() {
    if (text_ && label_ && label_->text() != *text_) label_->setText(*text_);
    if (position_ && bar_ && bar_->value() != *position_) {
        // A progress bar repaints itself at once whenever its text or a chunk changes; held
        // back here, it is painted with the label when the message queue runs.
        const bool updates = bar_->updatesEnabled();
        bar_->setUpdatesEnabled(false);
        bar_->setValue(*position_);
        bar_->setUpdatesEnabled(updates);
    }
    text_.reset();
    position_.reset();
}

void LabelBarProgress::processMessages() {
    if (sinceLastRun_.isValid() && sinceLastRun_.elapsed() < kPaintInterval) return;
    flush();
    QCoreApplication::processEvents();
    sinceLastRun_.start();
}
