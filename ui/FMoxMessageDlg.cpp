/*
 * Implements a message dialog driven by a key-value parameter list. ShowMessage packs the text,
 * kind, button specs, focus ID, centring and icon flags into a StringList and passes it to the
 * dialog with SendParams. MoxFormGetFormParam parses that list, sizes the memo, icon and
 * separator, and builds one button per spec. showEvent applies the focus and the final size. A
 * clicked button stores its 1-based tag in the global PressedTag and ends the dialog with its
 * modal result. When a process-wide answerer is set, the dialog is shown without exec, and the
 * answerer's chosen button number is pressed through PressButton. ScriptedMessageAnswers installs
 * such an answerer and records every dialog.
 */
#include "ui/FMoxMessageDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/MoxFont.h"
#include "util/Messages.h"

// The default threshold is warnings, so the info log of each dialog stays off until the category
// is enabled.
Q_LOGGING_CATEGORY(lcMessages, "korvana.messages", QtWarningMsg)

int PressedTag = -1;

namespace {

// The known button IDs with their stock kind and modal result.
struct ButtonKind {
    const char* id;
    TBitBtnKind kind;
    int result;
};

// NOTOALL shares bkNo with NO but has result 9. YESTOALL and ALL both give 10, and CLOSE gives 1
// like OK.
constexpr ButtonKind kButtonKinds[] = {
    {"OK", TBitBtnKind::bkOK, 1},         {"CANCEL", TBitBtnKind::bkCancel, 2},
    {"ABORT", TBitBtnKind::bkAbort, 3},   {"RETRY", TBitBtnKind::bkRetry, 4},
    {"IGNORE", TBitBtnKind::bkIgnore, 5}, {"YES", TBitBtnKind::bkYes, 6},
    {"NO", TBitBtnKind::bkNo, 7},         {"NOTOALL", TBitBtnKind::bkNo, 9},
    {"YESTOALL", TBitBtnKind::bkAll, 10}, {"ALL", TBitBtnKind::bkAll, 10},
    {"CLOSE", TBitBtnKind::bkClose, 1},
};

// A linear, case-sensitive search. The returned pointer points into the static table.
const ButtonKind* findKind(const QString& id) {
    for (const ButtonKind& k : kButtonKinds)
        if (id == QLatin1String(k.id)) return &k;
    return nullptr;
}

// The result of closing the dialog without a button (and of a CANCEL button).
constexpr int kClosedResult = 2;
// Smallest button width, button height and the gap between buttons.
constexpr int kMinButtonWidth = 107;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
// Smallest dialog width.
constexpr int kMinDialogWidth = 533;

// Any value that is not a known kind gives "CUSTOM", which iconIndexOf maps to -1, so no icon is
// shown.
const char* kindName(int kind) {
    switch (kind) {
        case mkInformation:
            return "INFORMATION";
        case mkWarning:
            return "WARNING";
        case mkError:
            return "ERROR";
        case mkConfirmation:
            return "CONFIRMATION";
        default:
            return "CUSTOM";
    }
}

// Index into ImageList1 of a MELDART value; -1 for custom or unknown values.
int iconIndexOf(const QString& kind) {
    if (kind == QLatin1String("INFORMATION")) return 0;
    if (kind == QLatin1String("WARNING")) return 1;
    if (kind == QLatin1String("ERROR")) return 2;
    if (kind == QLatin1String("CONFIRMATION")) return 3;
    return -1;
}

// Without a primary screen, 1024 by 768 is assumed for centring.
int screenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
}

int screenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

// A function-local static built on first use; an empty function means no answerer is set.
MessageAnswerer& answerer() {
    static MessageAnswerer a;
    return a;
}

}  // namespace

int ButtonResultOf(const QString& id) {
    const ButtonKind* k = findKind(id);
    return k ? k->result : 0;
}

TMoxMessageDlg::TMoxMessageDlg(QWidget* owner) : TMoxForm(owner) {
    setObjectName(QStringLiteral("MoxMessageDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(MoxFont(9));
    // Only the owner's window colour is copied, not its whole palette.
    if (owner) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, owner->palette().color(QPalette::Window));
        setPalette(pal);
    }

    fehlertext = new QTextEdit(this);
    fehlertext->setObjectName(QStringLiteral("fehlertext"));
    fehlertext->setFont(MoxFont(8));
    fehlertext->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->hide();

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Plain);

    QStyle* style = QApplication::style();
    // The order must match iconIndexOf: 0 information, 1 warning, 2 error, 3 question.
    for (QStyle::StandardPixmap sp :
         {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
          QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion})
        ImageList1.append(style->standardIcon(sp).pixmap(32, 32));

    OnGetFormParam = [this](QObject* sender, const StringList* params) {
        MoxFormGetFormParam(sender, params);
    };
}

void TMoxMessageDlg::MoxFormGetFormParam(QObject*, const StringList* params) {
    PressedTag = -1;
    const StringList none;
    // Null params act as an empty list. That gives no buttons, centred text (empty is not "N") and
    // the default icon (empty counts as "J").
    const StringList& p = params ? *params : none;

    const QString meldung = p.value(QStringLiteral("MELDUNG"));
    const QString meldart = p.value(QStringLiteral("MELDART")).toUpper();
    const StringList specs = StringList::fromCommaText(p.value(QStringLiteral("ANZEIGEBUTTON")));
    QString focusId = p.value(QStringLiteral("FOCUSBUTTON")).toUpper();
    const bool centred = p.value(QStringLiteral("ZENTRIERT")).toUpper() != QLatin1String("N");
    const QString defaultIconText = p.value(QStringLiteral("DEFAULTICON")).toUpper();
    const bool defaultIcon = defaultIconText.isEmpty() || defaultIconText == QLatin1String("J");

    QStringList ids, captions;
    for (const QString& item : specs) {
        // Splits at the first ';'. "YES;Ja" gives ID YES with caption Ja; "OK" alone gives an
        // empty caption.
        const qsizetype semi = item.indexOf(';');
        ids.append(semi < 0 ? item : item.left(semi));
        captions.append(semi < 0 ? QString() : item.mid(semi + 1));
    }
    // Without a focus ID, the first button gets the focus.
    if (focusId.isEmpty() && !ids.isEmpty()) focusId = ids.first();

    // Button width: the widest caption plus "W", at least 107.
    const QFontMetrics dialogMetrics(font());
    buttonWidth_ = kMinButtonWidth;
    for (const QString& caption : captions)
        buttonWidth_ =
            std::max(buttonWidth_, dialogMetrics.horizontalAdvance(caption + QLatin1Char('W')));
    const int step = buttonWidth_ + kButtonGap;
    const int count = static_cast<int>(ids.size());
    // For example, three buttons of 107 give a step of 113, and 3*113+22=361 rises to the minimum
    // 533.
    width_ = std::max(count * step + 22, kMinDialogWidth);

    // The memo with the lines of the message.
    lines_ = StringList::fromCommaText(meldung).lines();
    fehlertext->setLineWrapMode(QTextEdit::NoWrap);
    // Click focus only, so Tab moves among the buttons and skips the memo.
    fehlertext->setFocusPolicy(Qt::ClickFocus);
    fehlertext->setReadOnly(true);
    fehlertext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fehlertext->setPlainText(lines_.join(QLatin1Char('\n')));
    QTextCursor all(fehlertext->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    // The whole document is selected, so every block gets the alignment.
    all.mergeBlockFormat(blockFormat);
    fehlertext->moveCursor(QTextCursor::Start);

    // Memo height: one line more than the text, between 4 lines (+24) and 20 lines.
    lineHeight_ = dialogMetrics.height();
    const int h = lineHeight_;
    // For example, with h=15 and 3 lines: (3+1)*15=60, below 4*15+24=84, so the memo is 84 high.
    // 25 lines give 390, capped at 300.
    memoHeight_ = (static_cast<int>(lines_.size()) + 1) * h;
    if (memoHeight_ > 20 * h)
        memoHeight_ = 20 * h;
    else if (memoHeight_ < 4 * h + 24)
        memoHeight_ = 4 * h + 24;
    const int d = memoHeight_;
    fehlertext->setGeometry(8, 8, width_ - 32, d);
    const int buttonTop = d + 32;
    Panel1->setGeometry(0, d + 24, width_, 1);
    // The buttons end at d+57. The 97 adds 40 for the title bar (26) and two borders (6), which
    // leaves an 8-pixel bottom margin in the client area.
    height_ = d + 97;

    Image1->setGeometry(8, 8, 40, 40);
    Image1->hide();

    setWindowTitle(StringList::fromCommaText(Messages::text("MSG_DIALOG_CAPTION")).text());
    setFixedSize(ClientSize());
    // Centred from the outer size; on a 1024-wide screen a 533-wide dialog starts at x 245.
    move(screenWidth() / 2 - width_ / 2, (screenHeight() - height_) / 2);

    const int icon = iconIndexOf(meldart);
    if (icon >= 0) {
        Image1->setPixmap(ImageList1.at(icon));
        // With an icon, the memo moves 48 pixels right and narrows by 48, so its right edge stays
        // put.
        fehlertext->setGeometry(56, 8, fehlertext->width() - 48, d);
        Image1->show();
    }

    // The buttons, centred as a row.
    qDeleteAll(buttons_);
    buttons_.clear();
    focusButton_ = nullptr;
    // For example, width 533 and three buttons of step 113 give x0 = 266.5 - 169.5 = 97.
    const int x0 = static_cast<int>(width_ / 2.0 - count * step / 2.0);
    for (int i = 0; i < count; ++i) {
        auto* button = new TMoxBitBtn(captions.at(i), this);
        button->setObjectName(QStringLiteral("bt") + ids.at(i));
        button->setFont(font());
        button->setAutoDefault(true);
        button->setGeometry(x0 + i * step, buttonTop, buttonWidth_, kButtonHeight);
        // The tag is the button's 1-based position; PressedTag and ScriptedMessageAnswers rely on
        // it.
        button->SetTag(i + 1);
        if (const ButtonKind* k = findKind(ids.at(i))) {
            // defaultIcon affects only the stock kind; known IDs always get their modal result.
            if (defaultIcon) button->SetKind(k->kind);
            button->SetModalResult(k->result);
        } else {
            // An unknown ID still gets its place and caption; it closes like the close box.
            button->SetModalResult(kClosedResult);
        }
        // Only the first button with the focus ID gets the focus; later duplicates are ignored.
        if (ids.at(i) == focusId && !focusButton_) focusButton_ = button;
        connect(button, &QPushButton::clicked, this, [this, button] { buttonClicked(button); });
        button->show();
        buttons_.append(button);
    }
}

void TMoxMessageDlg::buttonClicked(TMoxBitBtn* button) {
    PressedTag = button->Tag();
    // A button with result 0 would record its tag but leave the dialog open; each button built
    // above has a non-zero result.
    if (button->ModalResult() != 0) done(button->ModalResult());
}

QSize TMoxMessageDlg::ClientSize() const {
    // For example, a computed size of 533 by 181 gives a client area of 527 by 149.
    return QSize(width_ - 2 * kDialogFrameBorder,
                 height_ - kDialogTitleBarHeight - 2 * kDialogFrameBorder);
}

int TMoxMessageDlg::ButtonNumber(const QString& id) const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_.at(i)->objectName() == QStringLiteral("bt") + id) return i + 1;
    return 0;
}

void TMoxMessageDlg::PressButton(int n) {
    // 0 or any out-of-range number closes the dialog as the close box would, with result 2.
    if (n >= 1 && n <= buttons_.size())
        buttons_.at(n - 1)->click();
    else
        reject();
}

void TMoxMessageDlg::reject() {
    // Closing without a button ends with the same result as CANCEL.
    done(kClosedResult);
}

void TMoxMessageDlg::showEvent(QShowEvent* event) {
    TMoxForm::showEvent(event);
    // The base handler runs first, then the focus and fixed size are set for the shown window.
    MoxFormShow();
}

void TMoxMessageDlg::MoxFormShow() {
    if (focusButton_) focusButton_->setFocus();
    setFixedSize(ClientSize());
    // The separator keeps its y and is stretched to the computed width again.
    Panel1->setGeometry(0, Panel1->y(), width_, 1);
}

namespace {

// ShowSystemMessage for a text that the string table's key names (empty for a text of no key).
int ShowMessage(QWidget* owner, const QString& key, const QString& text, int kind,
                const QString& buttons, const QString& focusButton, bool centred, bool defaultIcon,
                bool returnTag) {
    // This stays the result if anything below throws.
    int result = kClosedResult;
    try {
        TMoxMessageDlg dialog(owner);
        // The key lets a scripted answerer match this dialog; it is empty for ShowSystemMessage.
        dialog.setProperty(kMessageKeyProperty, key);
        StringList params;
        params.add(QStringLiteral("MELDUNG"), text);
        params.add(QStringLiteral("MELDART"), QLatin1String(kindName(kind)));
        params.add(QStringLiteral("ANZEIGEBUTTON"), buttons);
        params.add(QStringLiteral("FOCUSBUTTON"), focusButton);
        params.add(QStringLiteral("ZENTRIERT"),
                   centred ? QStringLiteral("J") : QStringLiteral("N"));
        params.add(QStringLiteral("DEFAULTICON"),
                   defaultIcon ? QStringLiteral("J") : QStringLiteral("N"));
        dialog.SendParams(params);
        qCInfo(lcMessages).noquote() << params.commaText();

        QCoreApplication::processEvents();
        if (MessageAnswerer hook = answerer()) {
            // Preset so the result reads 2 unless the press ends the dialog with another value.
            dialog.setResult(kClosedResult);
            dialog.show();
            // show runs showEvent first, so the answerer sees the final focus and size.
            dialog.PressButton(hook(dialog));
            result = dialog.result();
            dialog.hide();
        } else {
            result = dialog.exec();
        }
        // A CANCEL button also yields 2, so with returnTag it reports -1 just like the close box.
        if (result == kClosedResult && returnTag) PressedTag = -1;
        QCoreApplication::processEvents();
    } catch (...) {
        result = kClosedResult;
        if (returnTag) PressedTag = -1;
    }
    // With returnTag, the caller gets the pressed button's 1-based tag, or -1.
    if (returnTag) result = PressedTag;
    return result;
}

}  // namespace

int ShowSystemMessage(QWidget* owner, const QString& text, int kind, const QString& buttons,
                      const QString& focusButton, bool centred, bool defaultIcon, bool returnTag) {
    return ShowMessage(owner, QString(), text, kind, buttons, focusButton, centred, defaultIcon,
                       returnTag);
}

int ShowKeyedMessage(QWidget* owner, const char* key, const QStringList& args, int kind,
                     const char* buttonsKey, const QString& focusButton) {
    QString text;
    try {
        // If formatting fails, no dialog is shown and 2 is returned.
        text = Messages::format(key, args);
    } catch (...) {
        return kClosedResult;
    }
    // Keyed messages are always centred, have no stock button icons and return the modal result,
    // not the tag.
    return ShowMessage(owner, QLatin1String(key), text, kind, Messages::text(buttonsKey),
                       focusButton, true, false, false);
}

MessageAnswerer SetMessageAnswerer(MessageAnswerer a) {
    // The old answerer is moved out before the new one is stored, so it can be handed back for
    // restoring.
    MessageAnswerer previous = std::move(answerer());
    answerer() = std::move(a);
    return previous;
}

ScriptedMessageAnswers::ScriptedMessageAnswers(QStringList answers) : answers_(std::move(answers)) {
    // The lambda holds this, so the object must stay alive while installed. Copying is deleted for
    // that reason, and nested instances restore correctly only when destroyed in reverse order.
    previous_ = SetMessageAnswerer([this](TMoxMessageDlg& dialog) { return answer(dialog); });
}

ScriptedMessageAnswers::~ScriptedMessageAnswers() {
    SetMessageAnswerer(std::move(previous_));
}

int ScriptedMessageAnswers::answer(TMoxMessageDlg& dialog) {
    const QString key = dialog.property(kMessageKeyProperty).toString();
    ShownMessage shown{dialog.MoxAdvSet().InParams, dialog.Lines(), QString(), key};
    int number = 0;
    // Keyed answers do not use up the script and apply each time; dialogs without a key never
    // match here.
    if (!key.isEmpty() && keyed_.contains(key)) {
        const QString id = keyed_.value(key);
        // An empty ID, or an ID with no button, gives 0 and closes the dialog as the close box.
        number = id.isEmpty() ? 0 : dialog.ButtonNumber(id);
    } else if (!answers_.isEmpty()) {
        const QString id = answers_.takeFirst();
        number = id.isEmpty() ? 0 : dialog.ButtonNumber(id);
    } else if (TMoxBitBtn* focus = dialog.FocusButton()) {
        number = focus->Tag();
    }
    // Removes the "bt" prefix of the object name to recover the button ID.
    if (number > 0) shown.pressed = dialog.Buttons().at(number - 1)->objectName().mid(2);
    shown_.append(shown);
    return number;
}

QStringList ScriptedMessageAnswers::texts() const {
    QStringList result;
    // Each text is MELDUNG as passed, in comma-text form and not yet split into lines.
    for (const ShownMessage& m : shown_) result.append(m.params.value(QStringLiteral("MELDUNG")));
    return result;
}
