#pragma once
// The message dialog. Every message of the setup goes through ShowSystemMessage: it builds a
// TMoxMessageDlg from a text in line form and a button list ("YES;Ja,NO;Nein"), sizes
// it to its content, shows it modally and returns which button was pressed.
//
// Test hook: SetMessageAnswerer installs a process-wide answerer. While one is set,
// ShowSystemMessage still builds the dialog and shows it (not modally, so the show handler runs and
// the geometry is final), then asks the answerer which button to press, presses it and returns as
// if a user had clicked. The answerer receives the dialog: its parameters (MoxAdvSet().InParams:
// MELDUNG, MELDART, ANZEIGEBUTTON, FOCUSBUTTON, ZENTRIERT, DEFAULTICON), lines, buttons and
// geometry. It returns the 1-based number of the button to press, or 0 to close the dialog
// without a button (the close box). ScriptedMessageAnswers (below) is the usual way to use it.
//
// Object names: the dialog is "MoxMessageDlg", its memo "fehlertext", its buttons "bt" + ID.
// Every dialog shown is also logged (category "korvana.messages", level info, off by default)
// as its parameter list in line form, so that a test of the whole program can follow it.

#include <QHash>
#include <QLabel>
#include <QList>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTextEdit>
#include <functional>

#include "ui/CMoxControls.h"
#include "ui/CMoxForm.h"

Q_DECLARE_LOGGING_CATEGORY(lcMessages)

// Kinds of message (argument Kind of ShowSystemMessage).
enum TMessageKind {
    mkCustom = 0,
    mkInformation = 1,
    mkWarning = 2,
    mkError = 3,
    mkConfirmation = 4
};

// The window frame that the dialog's computed width and height include, as on the system its
// layout was made for: a border on each side and a title bar. The client area is what remains,
// so the buttons keep a bottom margin of 40 - (title bar + 2 borders) pixels whatever frame the
// window manager draws around it.
inline constexpr int kDialogFrameBorder = 3;
// The title bar's height included in the computed dialog height (see kDialogFrameBorder).
inline constexpr int kDialogTitleBarHeight = 26;

// Number (1-based position in the button list) of the button pressed last; -1 when
// none was pressed. Every dialog sets it to -1 when it is built.
extern int PressedTag;

// The modal result of a known button ID (OK 1, CANCEL 2, ABORT 3, RETRY 4, IGNORE 5, YES 6, NO 7,
// NOTOALL 9, YESTOALL 10, ALL 10, CLOSE 1); 0 for an unknown ID. IDs are compared with case.
int ButtonResultOf(const QString& id);

// The dialog of ShowSystemMessage; built from its parameters by SendParams.
class TMoxMessageDlg : public TMoxForm {
    Q_OBJECT
  public:
    // An empty dialog owned by owner (taking owner's background colour when given).
    explicit TMoxMessageDlg(QWidget* owner = nullptr);

    // The memo with the lines of the message.
    QTextEdit* fehlertext;
    // The icon of the message kind (hidden for custom messages).
    QLabel* Image1;
    // The separator line above the buttons.
    QFrame* Panel1;
    // The four icons: 0 information, 1 warning, 2 error, 3 confirmation.
    QList<QPixmap> ImageList1;

    // The buttons in the order of the button list.
    const QList<TMoxBitBtn*>& Buttons() const { return buttons_; }
    // The button that gets the focus when shown; null when the focus ID names none.
    TMoxBitBtn* FocusButton() const { return focusButton_; }
    // The lines of the message as read from MELDUNG.
    const QStringList& Lines() const { return lines_; }
    // The computed dialog width: the window's outer width, border included.
    int DialogWidth() const { return width_; }
    // The computed dialog height: the window's outer height, title bar and border included.
    int DialogHeight() const { return height_; }
    // The size of the client area for the computed outer size (the frame taken off).
    QSize ClientSize() const;
    // The computed button width.
    int ButtonWidth() const { return buttonWidth_; }
    // The line height: text height of "W" in the dialog's font.
    int LineHeight() const { return lineHeight_; }
    // The computed memo height.
    int MemoHeight() const { return memoHeight_; }
    // The 1-based number of the button with the given ID, or 0.
    int ButtonNumber(const QString& id) const;
    // Presses button number n (1-based) as a click would.
    void PressButton(int n);

    // Closing the dialog without a button gives the result 2.
    void reject() override;

  protected:
    // Sets the focus and the final size (MoxFormShow).
    void showEvent(QShowEvent* event) override;

  private:
    void MoxFormGetFormParam(QObject* sender, const StringList* params);
    void MoxFormShow();
    void buttonClicked(TMoxBitBtn* button);

    QList<TMoxBitBtn*> buttons_;
    TMoxBitBtn* focusButton_ = nullptr;
    QStringList lines_;
    int width_ = 0;
    int height_ = 0;
    int buttonWidth_ = 0;
    int lineHeight_ = 0;
    int memoHeight_ = 0;
};

// Shows a message and returns the result number of the pressed button (2 when the dialog was
// closed otherwise); with returnTag the 1-based number of the pressed button, or -1 when the
// dialog ended with result 2. Never throws: any error gives 2 (or -1 with returnTag).
int ShowSystemMessage(QWidget* owner, const QString& text, int kind, const QString& buttons,
                      const QString& focusButton, bool centred = true, bool defaultIcon = false,
                      bool returnTag = false);

// Shows the string table's message key with args (Messages::format), of kind, with the buttons of
// the string table's key buttonsKey and focusButton focused, centred; returns the result number
// of the pressed button (2 when closed otherwise). The dialog carries the key (property
// kMessageKeyProperty), so that a test can answer it by key. Never throws.
int ShowKeyedMessage(QWidget* owner, const char* key, const QStringList& args, int kind,
                     const char* buttonsKey, const QString& focusButton);

// The dialog property that holds the string table's key of its text ("" for a text of no key).
inline constexpr char kMessageKeyProperty[] = "messageKey";

// The test hook: gets the built dialog, returns the 1-based number of the button to press or 0.
using MessageAnswerer = std::function<int(TMoxMessageDlg& dialog)>;
// Installs the answerer (an empty one restores real modal dialogs); returns the previous one.
MessageAnswerer SetMessageAnswerer(MessageAnswerer answerer);

// One dialog as a scripted answerer saw it.
struct ShownMessage {
    // The dialog's parameter list (MELDUNG, MELDART, ANZEIGEBUTTON, ...).
    StringList params;
    // The lines of the message.
    QStringList lines;
    // The ID that was pressed ("" for the close box).
    QString pressed;
    // The string table's key of the text ("" for a text of no key).
    QString key;
};

// Answers message dialogs for the time of its life (tests): a dialog whose key has an answer
// (answerKey) gets that one, every time it is shown; any other gets the next of the button IDs
// given, in order; when the script is used up, the dialog's focus button is pressed (as Enter
// would). An ID of "" closes the dialog without a button. Records every dialog. Restores the
// previous answerer when destroyed.
class ScriptedMessageAnswers {
  public:
    // Installs itself with the given answers (button IDs, in the order of the dialogs).
    explicit ScriptedMessageAnswers(QStringList answers = {});
    // Restores the previous answerer.
    ~ScriptedMessageAnswers();
    ScriptedMessageAnswers(const ScriptedMessageAnswers&) = delete;
    ScriptedMessageAnswers& operator=(const ScriptedMessageAnswers&) = delete;

    // Adds an answer at the end of the script.
    void push(const QString& id) { answers_.append(id); }
    // Answers every dialog of the string table's key with the button ID id ("" closes it).
    void answerKey(const QString& key, const QString& id) { keyed_.insert(key, id); }
    // Every dialog shown so far.
    const QList<ShownMessage>& shown() const { return shown_; }
    // The MELDUNG texts of every dialog shown so far.
    QStringList texts() const;
    // Forgets the dialogs shown so far.
    void clearShown() { shown_.clear(); }

  private:
    int answer(TMoxMessageDlg& dialog);

    QStringList answers_;
    QHash<QString, QString> keyed_;
    QList<ShownMessage> shown_;
    MessageAnswerer previous_;
};
