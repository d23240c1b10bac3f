#pragma once
// The help tab's browser. GUI thread only.

#include <string_view>

class QWidget;

namespace palvex {

// The panel the browser is made in (the main window's iePanel).
void SetHelpPanel(QWidget& panel);
// Shows a help page ("index", "menu-file", ...) in the help tab once the help
// browser exists (creating it for "index"); silent otherwise.
void ShowHelpTopic(std::string_view topic);
// Creates the browser on the contents page unless it exists.
void ShowHelpIndexOnce();
// Frees the help browser when the header/help panel is hidden.
void FreeHelpBrowser();

}  // namespace palvex
