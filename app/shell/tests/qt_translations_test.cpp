// Qt's own texts follow the installer's language where Qt has a translation for it.
#include "QtTranslations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString CancelText() {
    const QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

TEST(QtTranslations, StandardTextsInRussianUnderARussianLocale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "no qtbase_ru.qm in " << folder.toStdString() << " (Debian: qt6-translations-l10n)";
    const QString english = CancelText();
    {
        QObject owner;
        ASSERT_TRUE(InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia), &owner));
        EXPECT_EQ(CancelText(), QStringLiteral("Отмена"));
        // The file dialog the firmware update opens, as Qt draws it.
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }
    // The translator goes with its owner.
    EXPECT_EQ(CancelText(), english);
}

TEST(QtTranslations, ALanguageWithoutTranslationsInstallsNothing) {
    const QLocale locale(QLocale::Zulu, QLocale::SouthAfrica);
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zu.qm")))
        GTEST_SKIP() << "Qt has Zulu translations here";
    const QString before = CancelText();
    QObject owner;
    EXPECT_FALSE(InstallQtTranslations(locale, &owner));
    EXPECT_TRUE(owner.findChildren<QObject*>().isEmpty());
    EXPECT_EQ(CancelText(), before);
}

} // namespace
