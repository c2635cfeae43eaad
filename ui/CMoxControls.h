#pragma once
// Two small controls of the maker's library: TMoxBitBtn, a push button with an optional stock
// glyph, a modal result and a number (Tag), and TMoxLine, a one-pixel black horizontal rule.

#include <QFrame>
#include <QPushButton>

// The stock kinds of a bitmap button: a glyph and, on a dialog, a modal result.
enum class TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};

// A push button in Tahoma 8 pt with an optional stock glyph, modal result and number.
class TMoxBitBtn : public QPushButton {
    Q_OBJECT
  public:
    // A button with the given caption, owned by and placed in owner.
    explicit TMoxBitBtn(const QString& caption = QString(), QWidget* owner = nullptr);

    // Sets the stock kind; every kind but bkCustom shows its glyph.
    void SetKind(TBitBtnKind kind);
    // The stock kind.
    TBitBtnKind Kind() const { return kind_; }
    // The modal result the button gives its dialog when clicked (0 = none).
    int ModalResult() const { return modalResult_; }
    // Sets the modal result.
    void SetModalResult(int result) { modalResult_ = result; }
    // A free number of the owner's choice.
    int Tag() const { return tag_; }
    // Sets the free number.
    void SetTag(int tag) { tag_ = tag; }

  private:
    TBitBtnKind kind_ = TBitBtnKind::bkCustom;
    int modalResult_ = 0;
    int tag_ = 0;
};

// A horizontal rule: height 1, black, no caption, flat.
class TMoxLine : public QFrame {
    Q_OBJECT
  public:
    // A line owned by and placed in owner.
    explicit TMoxLine(QWidget* owner = nullptr);
};
