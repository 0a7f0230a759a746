#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

// Qt's own translations (file dialogs, message box buttons, the edit fields'
// context menu) for `locale`, installed in the application, so that what Qt
// draws follows the desktop's language; the window's own captions are fixed
// texts that no translation touches. Gone with the returned translator; null
// when Qt has no translation for the locale (English is Qt's own language).
std::unique_ptr<QTranslator> installQtTranslations(const QLocale& locale);
