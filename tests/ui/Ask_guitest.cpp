#include <gtest/gtest.h>

#include "ui/Ask.h"
#include "ui/FMoxMessageDlg.h"
#include "util/Messages.h"

// DialogAsk shows the string table's texts and buttons; a test answers its dialogs by key, and
// a dialog of another key (or of none) still takes the next answer of the script.
TEST(DialogAsk, ShowsTheKeysTextAndIsAnsweredByKey) {
    ScriptedMessageAnswers answers({QStringLiteral("CLOSE")});
    answers.answerKey(QStringLiteral("UPDATE_QUESTION"), QStringLiteral("NO"));
    answers.answerKey(QStringLiteral("UPDATE_BACKUP_QUESTION"), QStringLiteral("YES"));
    DialogAsk ask;

    EXPECT_FALSE(ask.yes("UPDATE_QUESTION"));
    EXPECT_TRUE(ask.yes("UPDATE_BACKUP_QUESTION"));
    ask.error("UPDATE_DIR_NOT_CREATED", {QStringLiteral("/opt/x")});
    EXPECT_FALSE(ask.yes("UPDATE_QUESTION"));  // a keyed answer holds every time
    ShowSystemMessage(nullptr, QStringLiteral("Text"), mkInformation,
                      Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));

    ASSERT_EQ(answers.shown().size(), 5);
    EXPECT_TRUE(answers.shown().at(4).key.isEmpty());
    const ShownMessage& error = answers.shown().at(2);
    EXPECT_EQ(error.key, QStringLiteral("UPDATE_DIR_NOT_CREATED"));
    EXPECT_EQ(error.params.value(QStringLiteral("MELDUNG")),
              Messages::format("UPDATE_DIR_NOT_CREATED", QStringLiteral("/opt/x")));
    EXPECT_EQ(error.params.value(QStringLiteral("MELDART")), QStringLiteral("ERROR"));
    EXPECT_EQ(error.params.value(QStringLiteral("ANZEIGEBUTTON")), Messages::text("BUTTONS_CLOSE"));
    EXPECT_EQ(error.pressed, QStringLiteral("CLOSE"));
    EXPECT_EQ(answers.shown().at(0).pressed, QStringLiteral("NO"));
    EXPECT_EQ(answers.shown().at(1).params.value(QStringLiteral("MELDART")),
              QStringLiteral("CONFIRMATION"));
}
