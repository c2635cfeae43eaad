#pragma once
// TMoxFrame: the maker's page base. A widget that owns the command lists (MoxAdvSet), answers
// page commands through OnGetFormParam, and has the life-cycle events OnCreate and OnDestroy.
//
// Creation order: the page's constructor first builds its controls (the stored layout), then
// calls DoCreate(), which fires OnCreate with the owner and sets the Tahoma font. A page
// therefore sets its help context and initial control states in its OnCreate handler
// (MoxFrameCreate) and may use MoxAdvSet there.

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/CMoxAdvSet.h"

class TMoxFrame : public QWidget {
    Q_OBJECT
  public:
    // Creates the page widget and its settings object; the derived constructor then builds its
    // controls and calls DoCreate().
    explicit TMoxFrame(QWidget* owner = nullptr);
    // Frees the settings object, then fires OnDestroy. At that point the derived page is gone:
    // the handler must not touch its members.
    ~TMoxFrame() override;

    // The command lists of this page.
    TMoxAdvSet& MoxAdvSet() { return *moxAdvSet_; }
    // The command lists of this page (read-only).
    const TMoxAdvSet& MoxAdvSet() const { return *moxAdvSet_; }
    // Delivers a command list: copies it into InParams and calls OnGetFormParam.
    void SendParams(const StringList* params);
    // Delivers a command list (convenience for a list at hand).
    void SendParams(const StringList& params) { SendParams(&params); }

    // The page's help context number (0 = none).
    int HelpContext() const { return helpContext_; }
    // Sets the page's help context number.
    void SetHelpContext(int context) { helpContext_ = context; }

    // The handler of page commands; unassigned means commands are only stored.
    TPGetFormParams OnGetFormParam;
    // Fired once by DoCreate() with the owner, after the controls are built.
    std::function<void(QWidget* owner)> OnCreate;
    // Fired when the page is destroyed.
    std::function<void()> OnDestroy;

  protected:
    // Ends the creation: fires OnCreate with the owner, then sets the Tahoma font. The derived
    // constructor calls it last.
    void DoCreate();

  private:
    std::unique_ptr<TMoxAdvSet> moxAdvSet_;
    QWidget* owner_;
    int helpContext_ = 0;
};
