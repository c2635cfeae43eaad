/*
 * Gives each form its own settings object and routes SendParams through the shared delivery.
 */
#include "ui/CMoxForm.h"

#include "ui/MoxFont.h"

TMoxForm::TMoxForm(QWidget* owner) : QDialog(owner), moxAdvSet_(std::make_unique<TMoxAdvSet>()) {
    setFont(MoxFont(8));
}

TMoxForm::~TMoxForm() = default;

void TMoxForm::SendParams(const StringList* params) {
    DeliverParams(this, *moxAdvSet_, OnGetFormParam, params);
}
