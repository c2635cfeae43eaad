// Password fields show "*" for each character: the helper itself and the password fields of the
// install options page and the update page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>

#include "install/TframeInstallKorvana.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"
#include "ui/PageControls.h"
#include "update/TframeUpdateKorvana.h"

namespace {

TEST(PasswordEcho, EveryCharacterShowsAsAStar) {
    auto edit = std::make_unique<QLineEdit>();
    SetPasswordEcho(edit.get());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    edit->setText(QString::fromUtf8("kelpo ÄÖ!"));
    EXPECT_EQ(edit->displayText(), QString(9, QLatin1Char('*')));
    EXPECT_EQ(edit->text(), QString::fromUtf8("kelpo ÄÖ!"));  // the value itself is untouched
    edit->clear();
    EXPECT_EQ(edit->displayText(), QString());
    // A field of its own keeps the style's echo: only fields given the helper change.
    QLineEdit other;
    other.setEchoMode(QLineEdit::Password);
    other.setText(QStringLiteral("ab"));
    EXPECT_EQ(other.displayText().size(), 2);
    EXPECT_NE(other.displayText(), QStringLiteral("**"));
}

TEST(PasswordEcho, InstallAndUpdatePagesUseStars) {
    TempDir dir;
    platform::RegistryStore::setDirectory(dir.file("registry"));
    {
        TframeInstallKorvana install;
        auto* field = install.findChild<QLineEdit*>(QStringLiteral("DB_Passwort"));
        ASSERT_NE(field, nullptr);
        field->setText(QStringLiteral("plumbgate"));
        EXPECT_EQ(field->displayText(), QStringLiteral("*********"));
        TframeUpdateKorvana update;
        field = update.findChild<QLineEdit*>(QStringLiteral("edDBPasswort"));
        ASSERT_NE(field, nullptr);
        field->setText(QStringLiteral("geheim"));
        EXPECT_EQ(field->displayText(), QStringLiteral("******"));
    }
    platform::RegistryStore::setDirectory(QString());
}

}  // namespace
