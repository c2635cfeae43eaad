#pragma once
// How a run talks to the user without holding a page: every message and question goes through an
// ask sink by the string table's key, and the answer comes back as the pressed button's result
// (or a chosen file). The pages hand their runs a DialogAsk, which shows the real message dialog
// and file dialog; a test hands its own sink, or answers DialogAsk's dialogs by key
// (ScriptedMessageAnswers::answerKey). None of these lets an error escape.

#include <QString>
#include <QStringList>

class QWidget;

// The ask sink of a run.
class Ask {
  public:
    virtual ~Ask() = default;

    // Shows the string table's message key with args, of the message kind kind (mkError, ...),
    // with the buttons of the string table's key buttonsKey, focusButton focused; answers the
    // result number of the pressed button (ButtonResultOf), 2 when it was closed otherwise.
    virtual int message(const char* key, const QStringList& args, int kind, const char* buttonsKey,
                        const QString& focusButton) = 0;
    // Lets the user choose a file to write, under the title of the string table's key titleKey and
    // with the file filter of the string table's key filterKey; empty when cancelled.
    virtual QString chooseFileToWrite(const char* titleKey, const char* filterKey) = 0;

    // An error message with "Schließen".
    void error(const char* key, const QStringList& args = {});
    // A message of information with "Schließen".
    void inform(const char* key, const QStringList& args = {});
    // A question with "Ja" (focused) and "Nein"; true for "Ja".
    [[nodiscard]] bool yes(const char* key, const QStringList& args = {});
    // A question with "Ja" and "Nein" (focused, for a step that cannot be taken back); true for
    // "Ja".
    [[nodiscard]] bool yesNoFocused(const char* key, const QStringList& args = {});
};

// The pages' ask sink: the message dialog (ShowKeyedMessage) and the file dialog, owned by owner
// (null: the main form).
class DialogAsk final : public Ask {
  public:
    // Dialogs owned by owner (null: the main form at the time of each message).
    explicit DialogAsk(QWidget* owner = nullptr) : owner_(owner) {}

    int message(const char* key, const QStringList& args, int kind, const char* buttonsKey,
                const QString& focusButton) override;
    QString chooseFileToWrite(const char* titleKey, const char* filterKey) override;

  private:
    QWidget* owner() const;

    QWidget* owner_;
};

// An error message of the string table's key with "Schließen", owned by the main form: for the
// steps below a run, which report their own failures.
void ShowKeyedError(const char* key, const QStringList& args = {});
