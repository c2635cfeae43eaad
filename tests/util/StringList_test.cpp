/*
 * Checks how StringList reads and writes comma text, looks up name=value lines and parses lenient
 * booleans, and checks the Messages string table against that line form. A parameterized suite
 * feeds each text and its expected items through fromCommaText. The other tests cover quoting and
 * round trips, case-blind name lookup and update, boolean parsing, and how Messages fills
 * placeholders. The last test scans the sources under KORV_SOURCE_DIR for literal keys passed to
 * Messages::text or Messages::format, and requires every such key to be stored.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "util/Messages.h"
#include "util/StringList.h"

namespace {

// One case: UTF-8 input and the items fromCommaText must yield.
struct CommaCase {
    const char* text;
    QStringList items;
};

class CommaTextRead : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextRead, SplitsLikeTheLineForm) {
    const CommaCase& c = GetParam();
    // The streamed text names the failing input in the test output.
    EXPECT_EQ(StringList::fromCommaText(QString::fromUtf8(c.text)).lines(), c.items) << c.text;
}

// Empty text gives no items, but a quoted empty string gives one empty item. Unquoted blanks split
// items like commas ("Space string" gives two items), and blanks around items are dropped. A
// closing quote ends an item ("\"ab\"cd" gives ab and cd), a doubled quote inside quotes becomes
// one quote, an unclosed quote runs to the end, and semicolons never split.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextRead,
    ::testing::Values(
        CommaCase{"", {}}, CommaCase{"\"\"", {""}}, CommaCase{"a,,b", {"a", "", "b"}},
        CommaCase{",a", {"", "a"}}, CommaCase{"a,", {"a", ""}}, CommaCase{"\"ab\"cd", {"ab", "cd"}},
        CommaCase{"Space string", {"Space", "string"}}, CommaCase{"  \t a , b ", {"a", "b"}},
        CommaCase{"\"He said \"\"hi\"\", then\",x", {"He said \"hi\", then", "x"}},
        CommaCase{"\"unclosed, runs", {"unclosed, runs"}},
        CommaCase{
            "\"Installation erfolgreich beendet.\",\"\",\"Installationsprogramm wird "
            "verlassen\"",
            {"Installation erfolgreich beendet.", "", "Installationsprogramm wird verlassen"}},
        CommaCase{"\"YES;Aktuelle Feuerwehr wählen\",\"NO;Neue wählen\"",
                  {"YES;Aktuelle Feuerwehr wählen", "NO;Neue wählen"}},
        CommaCase{"YES;Ja,NO;Nein", {"YES;Ja", "NO;Nein"}}));

// Only empty items and items with a blank, quote or comma are quoted, with inner quotes doubled:
// c"d becomes "c""d".
TEST(CommaTextWrite, QuotesOnlyWhereNeededAndRoundTrips) {
    EXPECT_EQ((StringList{"a", "", "b"}).commaText(), "a,,b");
    EXPECT_EQ((StringList{""}).commaText(), "\"\"");
    EXPECT_EQ((StringList{"a b", "c\"d", "e,f", "plain"}).commaText(),
              "\"a b\",\"c\"\"d\",\"e,f\",plain");
    // The round trip covers umlauts, an empty item, quotes and a trailing backslash.
    const StringList original{"Größe = 3", "", "\"quoted\"", "C:\\Programme\\Korvana\\"};
    EXPECT_EQ(StringList::fromCommaText(original.commaText()), original);
}

// Names match without case and the first match wins, so MODUS finds the lowercase line. The value
// is everything after the first '='. A line without '=' has an empty name and never matches, and a
// missing name gives an empty value.
TEST(NameValue, FirstMatchWithoutCaseAndValueWithEqualsSign) {
    StringList list{"modus=STARTINSTALL", "MODUS=other", "INSTALLDIR=/opt/a=b/", "noequals"};
    EXPECT_EQ(list.value("MODUS"), "STARTINSTALL");
    EXPECT_EQ(list.value("installdir"), "/opt/a=b/");
    EXPECT_EQ(list.value("noequals"), "");
    EXPECT_EQ(list.value("MISSING"), "");
    EXPECT_EQ(StringList::nameOf("noequals"), "");
    // setValue rewrites the first match but keeps its stored spelling ("modus=X"), and appends
    // NAME=value when no line matches.
    list.setValue("Modus", "X");
    EXPECT_EQ(list.at(0), "modus=X");
    list.setValue("NEW", "1");
    EXPECT_EQ(list.at(list.count() - 1), "NEW=1");
}

// Any finite number parses, nonzero as true (-1 and 2.5 both give true), and True/False parse in
// any case. Abbreviations, empty text, inf and nan fail. The value is compared only when parsing
// succeeds.
TEST(LenientBoolean, NumbersAndTrueFalseInAnyCase) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {{"True", true, true}, {"FALSE", true, false}, {"true", true, true},
                          {"0", true, false},   {"1", true, true},      {"-1", true, true},
                          {"2.5", true, true},  {"T", false, false},    {"Yes", false, false},
                          {"", false, false},   {"inf", false, false},  {"nan", false, false}};
    for (const Case& c : cases) {
        bool value = false;
        EXPECT_EQ(TryStrToBool(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // StrToBoolDef returns the given default for text that does not parse.
    EXPECT_TRUE(StrToBoolDef("garbage", true));
    EXPECT_EQ(BoolToStr(true), "True");
    EXPECT_EQ(BoolToStr(false), "False");
}

TEST(StringTable, StoredTextsAndPlaceholders) {
    // Stored texts are kept in quoted comma form, and an unknown key yields its name in brackets,
    // quoted the same way.
    EXPECT_EQ(Messages::text("MSG_DIALOG_CAPTION"), "\"Systemmeldung\"");
    EXPECT_FALSE(Messages::contains("NO_SUCH_KEY"));
    EXPECT_EQ(Messages::text("NO_SUCH_KEY"), "\"[NO_SUCH_KEY]\"");
    // An argument with quotes and commas stays one line of the shown text.
    const QString filled = Messages::fill("\"Datei %s fehlt.\",\"\"", {"C:\\a \"b\", c"});
    EXPECT_EQ(StringList::fromCommaText(filled).lines(),
              QStringList({"Datei C:\\a \"b\", c fehlt.", ""}));
    // A placeholder that stands alone as an item takes a whole message in line form: its
    // lines are appended as they are, while quotes in a plain argument stay inside its line.
    const QString nested =
        Messages::fill("\"Datei ( %s ):\",%s", {"a\"b", "\"Zeile 1:\",\"Wert \"\"x\"\" fehlt.\""});
    EXPECT_EQ(StringList::fromCommaText(nested).lines(),
              QStringList({"Datei ( a\"b ):", "Zeile 1:", "Wert \"x\" fehlt."}));
    // Every stored text must read as line form without losing quotes.
    for (const QString& key : Messages::keys()) {
        const QString t = Messages::text(key.toLatin1().constData());
        // A stored text that reads as no items would show nothing.
        EXPECT_FALSE(StringList::fromCommaText(t).isEmpty()) << key.toStdString();
    }
}

TEST(StringTable, EveryKeyTheSourcesUseIsStored) {
    // The test stops at once when the variable is unset.
    const QString root = qEnvironmentVariable("KORV_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    // Only a string literal of capitals, digits and underscores as the first argument is found, so
    // keys passed through variables go unchecked.
    const QRegularExpression use(QStringLiteral("Messages::(?:text|format)\\(\"([A-Z0-9_]+)\""));
    for (const char* dir :
         {"app", "util", "install", "db", "update", "uninstall", "platform", "tools"}) {
        QDirIterator it(root + '/' + dir, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString src = QString::fromUtf8(f.readAll());
            for (auto m = use.globalMatch(src); m.hasNext();) {
                const QString key = m.next().captured(1);
                EXPECT_TRUE(Messages::contains(key.toLatin1().constData()))
                    << key.toStdString() << " used in " << f.fileName().toStdString();
            }
        }
    }
}

}  // namespace
