#include "ui/CMoxFrame.h"

#include "ui/MoxFont.h"

TMoxFrame::TMoxFrame(QWidget* owner)
    : QWidget(owner), moxAdvSet_(std::make_unique<TMoxAdvSet>()), owner_(owner) {
    // Pages are 412 x 360 pixels; the wizard places them.
    resize(412, 360);
}

TMoxFrame::~TMoxFrame() {
    moxAdvSet_.reset();
    if (OnDestroy) {
        try {
            OnDestroy();
        } catch (...) {
            // A destructor never lets an error escape.
        }
    }
}

void TMoxFrame::DoCreate() {
    if (OnCreate) OnCreate(owner_);
    setFont(MoxFont(8));
}

void TMoxFrame::SendParams(const StringList* params) {
    DeliverParams(this, *moxAdvSet_, OnGetFormParam, params);
}
