/*
 * Builds the two small controls. The button maps its stock kind to a standard icon of the
 * application's current style. The rule is a borderless one-pixel frame painted black through its
 * palette.
 */
#include "ui/CMoxControls.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "ui/MoxFont.h"

namespace {

// The standard icon shown for a stock kind; bkCustom shows none.
QIcon glyphOf(TBitBtnKind kind) {
    // The icon comes from the style current at this call.
    QStyle* style = QApplication::style();
    switch (kind) {
        case TBitBtnKind::bkOK:
            return style->standardIcon(QStyle::SP_DialogOkButton);
        case TBitBtnKind::bkCancel:
            return style->standardIcon(QStyle::SP_DialogCancelButton);
        case TBitBtnKind::bkHelp:
            return style->standardIcon(QStyle::SP_DialogHelpButton);
        case TBitBtnKind::bkYes:
            return style->standardIcon(QStyle::SP_DialogYesButton);
        case TBitBtnKind::bkNo:
            return style->standardIcon(QStyle::SP_DialogNoButton);
        case TBitBtnKind::bkClose:
            return style->standardIcon(QStyle::SP_DialogCloseButton);
        case TBitBtnKind::bkAbort:
            return style->standardIcon(QStyle::SP_DialogAbortButton);
        case TBitBtnKind::bkRetry:
            return style->standardIcon(QStyle::SP_DialogRetryButton);
        case TBitBtnKind::bkIgnore:
            return style->standardIcon(QStyle::SP_DialogIgnoreButton);
        case TBitBtnKind::bkAll:
            return style->standardIcon(QStyle::SP_DialogYesToAllButton);
        case TBitBtnKind::bkCustom:
            break;
    }
    // bkCustom yields a null icon, which clears any glyph set earlier by SetKind.
    return QIcon();
}

}  // namespace

TMoxBitBtn::TMoxBitBtn(const QString& caption, QWidget* owner) : QPushButton(caption, owner) {
    setFont(MoxFont(8));
    // Not auto-default, so focusing the button inside a dialog does not make it the default
    // button.
    setAutoDefault(false);
}

void TMoxBitBtn::SetKind(TBitBtnKind kind) {
    kind_ = kind;
    setIcon(glyphOf(kind));
}

TMoxLine::TMoxLine(QWidget* owner) : QFrame(owner) {
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(1);
    // Needed so the frame paints its palette's Window colour; without it the black set below would
    // not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}
