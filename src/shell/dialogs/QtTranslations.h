#pragma once
// The toolkit's own texts (file dialogs, text-field context menus, standard
// buttons) in German, like the rest of the program.

class QCoreApplication;

namespace palvex {

// Installs the toolkit's German translations into app; false when they are
// not installed (the texts then stay English).
bool LoadQtTranslations(QCoreApplication& app);

}  // namespace palvex
