// Page commands between forms and pages: delivery, lookup rules, creation order, controls.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "ui/CMoxControls.h"
#include "ui/CMoxForm.h"
#include "ui/CMoxFrame.h"
#include "ui/MoxFont.h"

namespace {

// A page that records its life and answers MODUS=STARTINSTALL (value compared with case).
class RecordingPage : public TMoxFrame {
  public:
    // The handlers are assigned before DoCreate runs, so the create handler already sees the check
    // box and the owner; the log pointer is kept and must outlive the page.
    explicit RecordingPage(QWidget* owner, QStringList* log) : TMoxFrame(owner), log_(log) {
        box = new QCheckBox(QStringLiteral("Box"), this);
        // Logs the owner's object name, or "-" when there is none, whether the box exists yet, and
        // the size of OutParams, which is 0 on a fresh page.
        OnCreate = [this](QWidget* o) {
            log_->append(QStringLiteral("create owner=%1 box=%2 lists=%3")
                             .arg(o ? o->objectName() : QStringLiteral("-"))
                             .arg(box ? QStringLiteral("yes") : QStringLiteral("no"))
                             .arg(MoxAdvSet().OutParams.count()));
            SetHelpContext(30);
        };
        // Runs with the sender and the sent list, or with null; without a list it returns after
        // logging, so OutParams keeps its earlier answer.
        OnGetFormParam = [this](QObject* sender, const StringList* in) {
            log_->append(QStringLiteral("command sender=%1 list=%2")
                             .arg(sender == this ? QStringLiteral("self") : QStringLiteral("other"))
                             .arg(in ? in->commaText() : QStringLiteral("none")));
            if (!in) return;
            MoxAdvSet().OutParams.clear();
            // The value is compared exactly, so "startinstall" gives ERROR=False while a
            // lower-case name "modus" is still found.
            const bool start = in->value(QStringLiteral("MODUS")) == QLatin1String("STARTINSTALL");
            MoxAdvSet().OutParams.addBool(QStringLiteral("ERROR"), start);
            // DIR is empty whenever the list has no INSTALLDIR line.
            MoxAdvSet().OutParams.add(QStringLiteral("DIR"),
                                      in->value(QStringLiteral("INSTALLDIR")));
        };
        // Called last so that both handlers and the box exist when the create handler fires.
        DoCreate();
    }
    QCheckBox* box = nullptr;

  private:
    QStringList* log_;
};

TEST(PageProtocol, DeliversCopiesAndAnswers) {
    QStringList log;
    QWidget owner;
    owner.setObjectName("wizard");
    RecordingPage page(&owner, &log);
    // A single log line shows that the create handler ran once, during construction.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], "create owner=wizard box=yes lists=0");
    EXPECT_EQ(page.HelpContext(), 30);
    EXPECT_EQ(page.font().family(), MoxFontFamily());

    struct Case {
        StringList command;
        bool error;
        QString dir;
    };
    // Each case holds the command sent, the expected ERROR answer and the expected DIR value.
    const Case cases[] = {
        {{"MODUS=STARTINSTALL"}, true, ""},
        {{"modus=STARTINSTALL"}, true, ""},                         // names without regard to case
        {{"MODUS=startinstall"}, false, ""},                        // values with it
        {{"MODUS=X", "INSTALLDIR=/opt/a=b/"}, false, "/opt/a=b/"},  // only the first '=' splits
        {{"MODUS=STARTINSTALL", "MODUS=X"}, true, ""},              // the first matching line wins
    };
    for (const Case& c : cases) {
        page.SendParams(c.command);
        EXPECT_EQ(page.MoxAdvSet().InParams, c.command);
        EXPECT_EQ(page.MoxAdvSet().OutParams.boolValue("ERROR"), c.error)
            << c.command.commaText().toStdString();
        // Reading "dir" in lower case relies on names being looked up without regard to case.
        EXPECT_EQ(page.MoxAdvSet().OutParams.value("dir"), c.dir);
    }
    // "self" shows that SendParams passes the receiving page itself as the sender.
    EXPECT_EQ(log.last(), "command sender=self list=MODUS=STARTINSTALL,MODUS=X");

    // Without a list: InParams stays, the handler runs with none.
    page.SendParams(nullptr);
    EXPECT_EQ(page.MoxAdvSet().InParams, (StringList{"MODUS=STARTINSTALL", "MODUS=X"}));
    EXPECT_EQ(log.last(), "command sender=self list=none");
}

TEST(PageProtocol, ReceiverWithoutHandlerOnlyStoresTheCommand) {
    TMoxForm form;
    EXPECT_EQ(form.font().family(), MoxFontFamily());
    form.MoxAdvSet().OutParams.add("ERROR", "True");
    // The form has no command handler, so the ERROR=True added above stays as it was.
    form.SendParams(StringList{"AKTION=CAPTION_BTNEXT"});
    EXPECT_EQ(form.MoxAdvSet().InParams, StringList{"AKTION=CAPTION_BTNEXT"});
    EXPECT_EQ(form.MoxAdvSet().OutParams, StringList{"ERROR=True"});
}

TEST(PageProtocol, DestroyEventFiresOnce) {
    int destroyed = 0;
    {
        TMoxFrame frame;
        // Leaving the block destroys the frame; the count shows the handler ran exactly once.
        frame.OnDestroy = [&] { ++destroyed; };
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(MoxControls, LineAndButton) {
    TMoxLine line;
    EXPECT_EQ(line.height(), 1);
    EXPECT_EQ(line.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(line.autoFillBackground());
    TMoxBitBtn button("Weiter");
    EXPECT_EQ(button.font().family(), MoxFontFamily());
    EXPECT_TRUE(button.icon().isNull());
    // The kind gives the button an icon where it had none.
    button.SetKind(TBitBtnKind::bkYes);
    EXPECT_FALSE(button.icon().isNull());
}

}  // namespace
