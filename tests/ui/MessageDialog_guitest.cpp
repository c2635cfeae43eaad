// The message dialog: geometry, focus, results, ReturnTag, and the error report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <stdexcept>

#include "ui/FMoxMessageDlg.h"
#include "ui/MoxFont.h"
#include "ui/ReportException.h"
#include "util/Errors.h"

namespace {

// What a dialog looked like when it was answered. width and height are the computed outer size
// (frame included); the client area is clientWidth x clientHeight.
struct Seen {
    // Outer size and margins of the dialog plus the line height, memo height and button width it
    // computed.
    int width = 0, height = 0, left = 0, lineHeight = 0, memoHeight = 0, buttonWidth = 0;
    int clientWidth = 0, clientHeight = 0;
    int memoLeft = 0, memoWidth = 0, panelTop = 0, panelWidth = 0;
    // scrollBar is true when the memo's vertical scroll range is above zero.
    bool iconShown = false, scrollBar = false;
    QList<QRect> buttons;
    QStringList captions, lines;
    // Caption of the focus button, or empty when the dialog has none.
    QString focused;
    bool glyphs = false;
};

// Shows a message through ShowSystemMessage, records the dialog and presses button `press`
// (1-based; 0 = close box).
int show(const QString& text, int kind, const QString& buttons, const QString& focus, int press,
         Seen* seen = nullptr, bool returnTag = false, bool defaultIcon = false) {
    // The answerer takes the place of the modal run: it records the layout, returns `press` as the
    // button clicked, and is replaced by the previous answerer afterwards so other tests keep
    // their own.
    MessageAnswerer previous = SetMessageAnswerer([&](TMoxMessageDlg& d) {
        if (seen) {
            seen->width = d.DialogWidth();
            seen->height = d.DialogHeight();
            seen->clientWidth = d.width();
            seen->clientHeight = d.height();
            seen->left = d.x();
            seen->lineHeight = d.LineHeight();
            seen->memoHeight = d.fehlertext->height();
            seen->memoLeft = d.fehlertext->x();
            seen->memoWidth = d.fehlertext->width();
            seen->buttonWidth = d.ButtonWidth();
            seen->panelTop = d.Panel1->y();
            seen->panelWidth = d.Panel1->width();
            seen->iconShown = d.Image1->isVisible();
            seen->scrollBar = d.fehlertext->verticalScrollBar()->maximum() > 0;
            seen->lines = d.Lines();
            for (TMoxBitBtn* b : d.Buttons()) {
                seen->buttons.append(b->geometry());
                seen->captions.append(b->text());
                seen->glyphs = seen->glyphs || !b->icon().isNull();
            }
            if (d.FocusButton()) seen->focused = d.FocusButton()->text();
        }
        return press;
    });
    const int result =
        ShowSystemMessage(nullptr, text, kind, buttons, focus, true, defaultIcon, returnTag);
    SetMessageAnswerer(previous);
    return result;
}

// Button specs are comma-separated "ID;Caption" pairs.
const QString kYesNo = QStringLiteral("YES;Ja,NO;Nein");
const QString kClose = QStringLiteral("CLOSE;Schließen");

TEST(MoxFont, IsTheTahomaMetricFontFromTheFile) {
    // With the real Tahoma metrics "W" is 10 pixels wide at 8 pt (the substitute gives 11).
    EXPECT_EQ(MoxFontFamily(), "Tahoma");
    // At 8 pt the font is 11 pixels, and "W" is 10 pixels wide.
    EXPECT_EQ(QFontMetrics(MoxFont(8)).horizontalAdvance('W'), 10);
    EXPECT_EQ(MoxFont(8).pixelSize(), 11);
    EXPECT_EQ(MoxFont(9).pixelSize(), 12);
}

// Two 107-pixel buttons, 6 apart (a step of 113), centred in 533: 533/2 − 113 = 153.5, taken as
// 153, and the next button at 266. The icon moves the memo from 8 to 56 and makes it 48 narrower.
TEST(MessageDialog, ConfirmationWithTwoButtons) {
    Seen s;
    const int result =
        show("\"Installation wirklich abbrechen?\"", mkConfirmation, kYesNo, "NO", 2, &s);
    // Pressing the second button (Nein) gives 7, the first gives 6 and the close box gives 2.
    EXPECT_EQ(result, 7);
    EXPECT_EQ(s.width, 533);
    EXPECT_TRUE(s.iconShown);
    EXPECT_EQ(s.memoLeft, 56);
    EXPECT_EQ(s.memoWidth, 533 - 32 - 48);
    ASSERT_EQ(s.buttons.size(), 2);
    EXPECT_EQ(s.buttons[0], QRect(153, s.memoHeight + 32, 107, 25));
    EXPECT_EQ(s.buttons[1], QRect(266, s.memoHeight + 32, 107, 25));
    EXPECT_EQ(s.captions, QStringList({"Ja", "Nein"}));
    EXPECT_EQ(s.focused, "Nein");
    EXPECT_FALSE(s.glyphs);
    // The dialog is centred horizontally on the primary screen.
    EXPECT_EQ(s.left, QGuiApplication::primaryScreen()->geometry().width() / 2 - 533 / 2);
    EXPECT_EQ(show("\"x\"", mkConfirmation, kYesNo, "NO", 1), 6);
    EXPECT_EQ(show("\"x\"", mkConfirmation, kYesNo, "NO", 0), 2);
}

TEST(MessageDialog, SingleCloseButtonAndVerticalLayout) {
    Seen s;
    EXPECT_EQ(show("\"Fehler\"", mkError, kClose, "CLOSE", 1, &s), 1);
    ASSERT_EQ(s.buttons.size(), 1);
    const int h = s.lineHeight;
    EXPECT_EQ(h, QFontMetrics(MoxFont(9)).height());
    EXPECT_EQ(s.memoHeight, 4 * h + 24);  // a one-line message
    // One button: 533/2 − 113/2 = 210.
    EXPECT_EQ(s.buttons[0], QRect(210, s.memoHeight + 32, 107, 25));
    EXPECT_EQ(s.panelTop, s.memoHeight + 24);
    EXPECT_EQ(s.panelWidth, 533);
    // The outer height is memoHeight + 97 and the client height is memoHeight + 65, so the title
    // bar and both frame borders together take 32 here.
    EXPECT_EQ(s.height, s.memoHeight + 97);
    // The computed size is the window's outer size: the client area is smaller by the frame, so
    // no empty band of the frame's height is left under the buttons. What remains below them is
    // as much as lies between the separator line and the buttons.
    EXPECT_EQ(s.clientWidth, 533 - 2 * kDialogFrameBorder);
    EXPECT_EQ(s.clientHeight, s.height - kDialogTitleBarHeight - 2 * kDialogFrameBorder);
    const int bottomMargin = s.clientHeight - s.buttons[0].bottom() - 1;
    EXPECT_EQ(bottomMargin, s.buttons[0].top() - s.panelTop);
    // Buttons start at memoHeight + 32 and the panel at memoHeight + 24, so the gap is 8. The last
    // button row is memoHeight + 56, which leaves 65 − 56 − 1 = 8 below it.
    EXPECT_EQ(bottomMargin, 8);
}

TEST(MessageDialog, MemoHeightFollowsTheLineCount) {
    struct Case {
        int lines;
        int expectedLines;  // memo height in line heights; 0 = the minimum 4h+24
    };
    // Up to 4 lines the memo keeps its minimum. Beyond that it grows, 6 lines giving 7 line
    // heights and 19 giving 20, and stops at 20 line heights, so only 30 lines need a scroll bar.
    for (const Case c : {Case{1, 0}, Case{4, 0}, Case{6, 7}, Case{19, 20}, Case{30, 20}}) {
        QStringList items;
        for (int i = 0; i < c.lines; ++i) items << QStringLiteral("\"Zeile %1\"").arg(i + 1);
        Seen s;
        show(items.join(','), mkInformation, kClose, "CLOSE", 1, &s);
        const int h = s.lineHeight;
        const int expected = c.expectedLines ? c.expectedLines * h : 4 * h + 24;
        EXPECT_EQ(s.memoHeight, expected) << c.lines << " lines";
        EXPECT_EQ(s.height, expected + 97);
        EXPECT_EQ(s.clientHeight, expected + 32 + 25 + 8) << c.lines << " lines";
        EXPECT_EQ(s.scrollBar, c.lines == 30) << c.lines << " lines";
    }
}

TEST(MessageDialog, WideCaptionWidensEveryButtonAndTheDialog) {
    const QString caption = "Aktuelle Feuerwehr wählen und weiter";
    // The expected button width is the caption's width plus one "W".
    const int w = QFontMetrics(MoxFont(9)).horizontalAdvance(caption + "W");
    ASSERT_GT(w, 107);
    Seen s;
    show("\"Frage\"", mkConfirmation,
         "\"YES;" + caption + "\",\"NO;Neue wählen\",\"CANCEL;Abbrechen\"", "YES", 1, &s);
    EXPECT_EQ(s.buttonWidth, w);
    // Every button takes the widest one's width, and the dialog is 3 steps of w + 6 plus 22, but
    // at least 533.
    const int width = std::max(3 * (w + 6) + 22, 533);
    EXPECT_EQ(s.width, width);
    // Buttons are centred, and the cast truncates half pixels.
    const int x0 = static_cast<int>(width / 2.0 - 3 * (w + 6) / 2.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.buttons[i], QRect(x0 + i * (w + 6), s.memoHeight + 32, w, 25));

    Seen many;  // five narrow buttons exceed the smallest width
    show("\"x\"", mkCustom, "OK;A,CANCEL;B,ABORT;C,RETRY;D,IGNORE;E", "OK", 1, &many);
    // Five buttons need 5 × 113 + 22 = 587 > 533, so the first starts at 587/2 − 565/2 = 11.
    EXPECT_EQ(many.width, 5 * 113 + 22);
    EXPECT_EQ(many.clientWidth, many.width - 2 * kDialogFrameBorder);
    EXPECT_EQ(many.buttons[0].x(), 11);
    // mkCustom shows no icon, so the memo starts at 8 and spans width − 32.
    EXPECT_FALSE(many.iconShown);
    EXPECT_EQ(many.memoLeft, 8);
    EXPECT_EQ(many.memoWidth, many.width - 32);
}

TEST(MessageDialog, ResultsOfEveryKnownButton) {
    const QString spec =
        "OK;a,CANCEL;b,ABORT;c,RETRY;d,IGNORE;e,YES;f,NO;g,NOTOALL;h,YESTOALL;i,ALL;j,CLOSE;k";
    // Expected results in spec order: YESTOALL and ALL both give 10, and CLOSE gives 1 like OK.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 10, 1};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(show("\"x\"", mkCustom, spec, "OK", i + 1), expected[i]);
    // An unknown ID still shows its caption and closes like the close box.
    Seen s;
    // The unknown ID is pressed, returns 2 like the close box and still takes a full 113-pixel
    // slot.
    EXPECT_EQ(show("\"x\"", mkCustom, "MAYBE;Vielleicht,OK;Gut", "OK", 1, &s), 2);
    EXPECT_EQ(s.captions, QStringList({"Vielleicht", "Gut"}));
    EXPECT_EQ(s.buttons[0].x() + 113, s.buttons[1].x());
}

TEST(MessageDialog, ReturnTagGivesTheButtonNumber) {
    // With ReturnTag the result is the 1-based number of the button, and the close box gives -1.
    EXPECT_EQ(show("\"x\"", mkConfirmation, kYesNo, "NO", 1, nullptr, true), 1);
    EXPECT_EQ(show("\"x\"", mkConfirmation, kYesNo, "NO", 2, nullptr, true), 2);
    EXPECT_EQ(show("\"x\"", mkConfirmation, kYesNo, "NO", 0, nullptr, true), -1);
    // Pressing CANCEL in a custom dialog also gives -1, and PressedTag keeps the last dialog's
    // value.
    EXPECT_EQ(show("\"x\"", mkCustom, "OK;Gut,CANCEL;Nein", "OK", 2, nullptr, true), -1);
    EXPECT_EQ(PressedTag, -1);
}

TEST(MessageDialog, FocusLinesAndGlyphs) {
    Seen s;
    // Quoted items become lines and an empty item stays an empty line, and an empty focus ID
    // focuses the first button.
    show("\"a\",\"\",\"c\"", mkCustom, kYesNo, "", 1, &s);
    EXPECT_EQ(s.focused, "Ja");  // empty focus ID: the first button
    EXPECT_EQ(s.lines, QStringList({"a", "", "c"}));
    Seen words;
    // Unquoted text splits at spaces into separate lines, and defaultIcon puts glyphs on the
    // buttons.
    show("Installation wirklich abbrechen?", mkCustom, kYesNo, "no", 1, &words, false, true);
    EXPECT_EQ(words.lines, QStringList({"Installation", "wirklich", "abbrechen?"}));
    EXPECT_EQ(words.focused, "Nein");  // the focus ID is read in upper case
    EXPECT_TRUE(words.glyphs);
    Seen none;
    // A focus ID that matches no button leaves no button focused.
    show("\"x\"", mkCustom, kYesNo, "MAYBE", 1, &none);
    EXPECT_TRUE(none.focused.isEmpty());
}

// SendParams alone: DEFAULTICON and ZENTRIERT are read as j/J or n/N, glyphs appear unless N is
// given and the text is centred unless n is given. The title stays "Systemmeldung", and without
// MELDART the icon stays hidden.
TEST(MessageDialog, ParametersReadWithDefaults) {
    struct Case {
        StringList params;
        bool glyphs;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {{"MELDUNG=\"a\"", "ANZEIGEBUTTON=OK;Gut"}, true, Qt::AlignHCenter},
        {{"MELDUNG=\"a\"", "ANZEIGEBUTTON=OK;Gut", "DEFAULTICON=j", "ZENTRIERT=n"},
         true,
         Qt::AlignLeft},
        {{"MELDUNG=\"a\"", "ANZEIGEBUTTON=OK;Gut", "DEFAULTICON=N", "ZENTRIERT=J"},
         false,
         Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        TMoxMessageDlg dialog;
        dialog.SendParams(c.params);
        ASSERT_EQ(dialog.Buttons().size(), 1);
        EXPECT_EQ(!dialog.Buttons()[0]->icon().isNull(), c.glyphs)
            << c.params.commaText().toStdString();
        // Masking keeps only the horizontal part of the alignment.
        EXPECT_EQ(dialog.fehlertext->document()->firstBlock().blockFormat().alignment() &
                      Qt::AlignHorizontal_Mask,
                  c.alignment)
            << c.params.commaText().toStdString();
        EXPECT_EQ(dialog.windowTitle(), "Systemmeldung");
        EXPECT_FALSE(dialog.Image1->isVisibleTo(&dialog));
    }
}

// A real modal run: a timer fires inside the dialog's loop, records its title, palette and focus,
// and clicks btYES. The dialog takes its owner's window colour, focuses btNO for focus ID "NO" and
// sets PressedTag to 1 for the first button.
TEST(MessageDialog, ModalDialogAnswersRealClicks) {
    QWidget owner;
    QPalette pal = owner.palette();
    pal.setColor(QPalette::Window, QColor(200, 10, 10));
    owner.setPalette(pal);
    QString caption;
    QColor colour;
    QWidget* focused = nullptr;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<TMoxMessageDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        colour = dialog->palette().color(QPalette::Window);
        focused = QApplication::focusWidget();
        dialog->findChild<QPushButton*>("btYES")->click();
    });
    EXPECT_EQ(ShowSystemMessage(&owner, "\"Frage?\"", mkConfirmation, kYesNo, "NO"), 6);
    EXPECT_EQ(caption, "Systemmeldung");
    EXPECT_EQ(colour, QColor(200, 10, 10));
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "btNO");
    EXPECT_EQ(PressedTag, 1);
}

// A line break, CR LF or LF alike, becomes an empty line between the parts. The text is wrapped in
// single quotes, single quotes inside are doubled and double quotes are dropped.
TEST(ReportException, TurnsTheMessageIntoLines) {
    struct Case {
        QString message;
        QStringList lines;
    };
    const Case cases[] = {
        {"Fehler\r\nDetails", {"'Fehler", "", "Details'"}},
        {"Fehler\nDetails", {"'Fehler", "", "Details'"}},
        {"Tabelle 'KRVPERSONAL' fehlt", {"'Tabelle ''KRVPERSONAL'' fehlt'"}},
        {"Sagt \"nein\", sonst", {"'Sagt nein, sonst'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringList::fromCommaText(ExceptionMessageText(c.message)).lines(), c.lines)
            << c.message.toStdString();
}

// EAbort shows nothing. Both Exception and std::runtime_error are shown as an error with a single
// close button, centred text and no default icon.
TEST(ReportException, ShowsErrorsAndIgnoresTheSilentAbort) {
    ScriptedMessageAnswers answers;
    ReportException(EAbort());
    EXPECT_TRUE(answers.shown().isEmpty());
    ReportException(Exception("Verbindung verloren\r\nServer antwortet nicht"));
    ReportException(std::runtime_error("Größe falsch"));
    ASSERT_EQ(answers.shown().size(), 2);
    const StringList& p = answers.shown()[0].params;
    EXPECT_EQ(p.value("MELDART"), "ERROR");
    EXPECT_EQ(p.value("ANZEIGEBUTTON"), "\"CLOSE;Schließen\"");
    EXPECT_EQ(p.value("FOCUSBUTTON"), "CLOSE");
    EXPECT_EQ(p.value("ZENTRIERT"), "J");
    EXPECT_EQ(p.value("DEFAULTICON"), "N");
    EXPECT_EQ(answers.shown()[0].lines,
              QStringList({"'Verbindung verloren", "", "Server antwortet nicht'"}));
    EXPECT_EQ(answers.shown()[1].lines, QStringList({"'Größe falsch'"}));
    EXPECT_EQ(answers.shown()[1].pressed, "CLOSE");
}

}  // namespace
