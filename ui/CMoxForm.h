#pragma once
// TMoxForm: the maker's form base. A dialog that owns the command lists (MoxAdvSet) and answers
// page commands through OnGetFormParam. Its font is Tahoma 8 pt.

#include <QDialog>
#include <memory>

#include "ui/CMoxAdvSet.h"

class TMoxForm : public QDialog {
    Q_OBJECT
  public:
    // Creates the settings object, then the dialog, then sets the Tahoma font. The derived
    // form's constructor body (its creation handler) runs afterwards and may use MoxAdvSet.
    explicit TMoxForm(QWidget* owner = nullptr);
    // Frees the settings object.
    ~TMoxForm() override;

    // The command lists of this form.
    TMoxAdvSet& MoxAdvSet() { return *moxAdvSet_; }
    // The command lists of this form (read-only).
    const TMoxAdvSet& MoxAdvSet() const { return *moxAdvSet_; }
    // Delivers a command list: copies it into InParams and calls OnGetFormParam.
    void SendParams(const StringList* params);
    // Delivers a command list (convenience for a list at hand).
    void SendParams(const StringList& params) { SendParams(&params); }

    // The form's help context number (0 = none).
    int HelpContext() const { return helpContext_; }
    // Sets the form's help context number.
    void SetHelpContext(int context) { helpContext_ = context; }

    // The handler of page commands; unassigned means commands are only stored.
    TPGetFormParams OnGetFormParam;

  private:
    std::unique_ptr<TMoxAdvSet> moxAdvSet_;
    int helpContext_ = 0;
};
