// Qt's own texts (standard dialogs and buttons) in the installer's language.
#pragma once

class QLocale;
class QObject;

// Installs Qt's translations for `locale` from Qt's translation folder in the application; the
// translator lives as long as `owner`. False when that folder holds none for the language.
bool InstallQtTranslations(const QLocale& locale, QObject* owner);
